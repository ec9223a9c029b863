#!/usr/bin/env bash
# Installs what the Windows build and its tests under Wine need on Debian 12, and prepares the build
# folder: googletest built for Windows, openssl.exe, and a Wine prefix that draws Chinese text.
# Safe to run again: it does only what is missing.
#   scripts/setup-windows.sh [build folder]
set -euo pipefail

here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${1:-$here/build-windows}"
toolchain="$here/cmake/mingw-w64-x86_64.cmake"

packages=(
    cmake ninja-build
    publicsuffix
    mingw-w64 wine wine64
    # the installer
    nsis
    fonts-noto-cjk xvfb xauth xdotool locales
    googletest
    # openssl.exe from Debian's source
    perl make dpkg-dev
)

# shellcheck source=scripts/packages.sh
source "$here/scripts/packages.sh"
install_missing_packages "${packages[@]}"

# The tests run Wine as on a Traditional Chinese Windows, whose code pages Wine takes from the locale.
make_locale_zh_tw

mkdir -p "$build"
# Wine takes only an absolute prefix.
build="$(cd "$build" && pwd)"

# googletest for Windows, built once with the same toolchain into the build folder.
gtest_prefix="$build/googletest"
if [[ ! -f "$gtest_prefix/lib/cmake/GTest/GTestConfig.cmake" ]]; then
    echo "Building googletest for Windows"
    cmake -S /usr/src/googletest -B "$build/googletest-build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
        -DCMAKE_TOOLCHAIN_FILE="$toolchain" -DCMAKE_INSTALL_PREFIX="$gtest_prefix" \
        -Dgtest_disable_pthreads=OFF >/dev/null
    cmake --build "$build/googletest-build" --target install >/dev/null
fi

# openssl.exe, from Debian's own source, with the product's version and publisher as the build has
# them; rebuilt only when missing or built another way.
version="$(sed -nE 's/^project\(Pellomir VERSION ([0-9]+\.[0-9]+\.[0-9]+).*/\1/p' "$here/CMakeLists.txt")"
publisher="$(sed -nE 's/^set\(PELLOMIR_PUBLISHER (.+)\)$/\1/p' "$here/CMakeLists.txt")"
"$here/scripts/build-openssl-windows.sh" "$build/openssl" "$version" "$publisher"

# A Wine prefix of the build folder's own. Wine's font links name the Traditional Chinese faces of
# Windows, which Wine lacks: without the substitutes every Chinese character is drawn as a box.
export WINEPREFIX="$build/wine" WINEDEBUG=-all LC_ALL=zh_TW.UTF-8
if [[ ! -f "$WINEPREFIX/.pellomir-fonts" ]]; then
    echo "Making the Wine prefix $WINEPREFIX"
    wine=/usr/lib/wine/wine64
    # Wine's own services inherit the streams of the first Wine process: give them none.
    "$wine" wineboot -i </dev/null >/dev/null 2>&1
    for face in PMingLiU MingLiU "Microsoft JhengHei" "Microsoft JhengHei UI"; do
        "$wine" reg add 'HKLM\Software\Microsoft\Windows NT\CurrentVersion\FontSubstitutes' \
            /v "$face" /d 'Noto Sans CJK TC' /f </dev/null >/dev/null 2>&1
    done
    wineserver -w </dev/null >/dev/null 2>&1
    touch "$WINEPREFIX/.pellomir-fonts"
fi
