#!/usr/bin/env bash
# Builds openssl.exe for 64-bit Windows from Debian's own openssl source package (bookworm's release),
# with mingw-w64, into the given folder, with deploy/win32/openssl_utf8_console.c linked in and the
# version resource of a program shipped with Pellomir (OpenSSL's own version as the file's, the
# product's as given). Does nothing when an openssl.exe built the same way is already there.
#   scripts/build-openssl-windows.sh <output folder> <product version> <publisher>
set -euo pipefail

usage="usage: $0 <output folder> <product version> <publisher>"
out="${1:?$usage}"
product_version="${2:?$usage}"
publisher="${3:?$usage}"
deploy="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)/deploy/win32"
console_input="$deploy/openssl_utf8_console.c"
version_info="$deploy/version_info.rc"
# Rebuilt when the console reading, the version resource or the way they are built in changes.
stamp="$({ cat "$console_input" "$version_info" "${BASH_SOURCE[0]}"; echo "$product_version $publisher"; } |
    sha256sum | cut -d' ' -f1)"
if [[ -s "$out/openssl.exe" && "$(cat "$out/openssl.exe.stamp" 2>/dev/null)" == "$stamp" ]]; then
    exit 0
fi

if [[ $(id -u) -eq 0 ]]; then
    as_root=()
elif command -v sudo >/dev/null; then
    as_root=(sudo)
else
    echo "Building openssl.exe needs the source package, and neither root nor sudo is available." >&2
    exit 1
fi
apt_options=(-o DPkg::Lock::Timeout=900)

# Source lines beside the binary ones, on the same mirror.
have_sources() {
    grep -qsE '^deb-src ' /etc/apt/sources.list /etc/apt/sources.list.d/*.list ||
        grep -qsE '^Types:.*deb-src' /etc/apt/sources.list.d/*.sources
}
if ! have_sources; then
    echo "Adding Debian source lines"
    if [[ -f /etc/apt/sources.list.d/debian.sources ]]; then
        sed -E 's/^Types:.*/Types: deb-src/' /etc/apt/sources.list.d/debian.sources |
            "${as_root[@]}" tee /etc/apt/sources.list.d/pellomir-deb-src.sources >/dev/null
    fi
    if [[ -f /etc/apt/sources.list ]]; then
        sed -nE 's/^deb (.*)/deb-src \1/p' /etc/apt/sources.list |
            "${as_root[@]}" tee /etc/apt/sources.list.d/pellomir-deb-src.list >/dev/null
    fi
    "${as_root[@]}" apt-get "${apt_options[@]}" update -q
fi

work="$out/source"
rm -rf "$work"
mkdir -p "$work"
echo "Fetching Debian's openssl source"
# The release's own version: the security update's source may not be on the mirror.
(cd "$work" && apt-get "${apt_options[@]}" source -q --download-only openssl/bookworm >/dev/null 2>&1 ||
    apt-get "${apt_options[@]}" source -q --download-only openssl/bookworm)
(cd "$work" && dpkg-source --no-check -x ./*.dsc tree >/dev/null)

echo "Building openssl.exe"
if ! (
    cd "$work/tree"
    ./Configure mingw64 no-shared no-tests --cross-compile-prefix=x86_64-w64-mingw32-
    make -j"$(nproc)" build_programs
    # Linked once more with the console reading (fgets and UI_process go to its wrappers) and with the
    # version resource in place of OpenSSL's own.
    x86_64-w64-mingw32-gcc -O2 -Wall -Werror -c "$console_input" -o apps/openssl_utf8_console.o
    . ./VERSION.dat
    cat >apps/openssl.rc <<RC
#define VERSION_FILE $MAJOR,$MINOR,$PATCH,0
#define VERSION_FILE_TEXT "$MAJOR.$MINOR.$PATCH"
#define VERSION_PRODUCT ${product_version//./,},0
#define VERSION_PRODUCT_TEXT "$product_version"
#define VERSION_COMPANY "$publisher"
#define VERSION_DESCRIPTION "OpenSSL 命令列工具 (Pellomir 隨附)"
#define VERSION_FILE_NAME "openssl.exe"
#include "$version_info"
RC
    rm -f apps/openssl.exe apps/openssl-bin-openssl.res.obj
    LDCMD="x86_64-w64-mingw32-gcc $PWD/apps/openssl_utf8_console.o -Wl,--wrap=fgets -Wl,--wrap=UI_process" make apps/openssl.exe
) >"$out/build.log" 2>&1; then
    tail -n 40 "$out/build.log" >&2
    echo "Building openssl.exe failed; the whole log is $out/build.log" >&2
    exit 1
fi
x86_64-w64-mingw32-strip -o "$out/openssl.exe.new" "$work/tree/apps/openssl.exe"
mv "$out/openssl.exe.new" "$out/openssl.exe"
echo "$stamp" >"$out/openssl.exe.stamp"
rm -rf "$work"
echo "Built $out/openssl.exe"
