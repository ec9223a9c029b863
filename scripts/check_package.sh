#!/usr/bin/env bash
# Builds the Debian package from a build folder, has lintian check it, installs it with apt-get as a
# user would, starts `pellomir` from the PATH on a virtual display until its window shows, and then
# leaves the machine's packages as they were: it removes what it installed, and a `pellomir` that
# was installed before comes back as it was. Needs root (apt-get); safe to run again.
#   scripts/check_package.sh [build folder]
set -euo pipefail

here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="$(realpath "${1:-$here/build}")"
if [[ $(id -u) -ne 0 ]]; then
    echo "check_package.sh installs a package and needs root" >&2
    exit 1
fi

# shellcheck source=scripts/packages.sh
source "$here/scripts/packages.sh"
export DEBIAN_FRONTEND=noninteractive
work="$(mktemp -d /tmp/pellomir-package-XXXXXX)"
# The checking tools, and what keeps an earlier pellomir to put back: what installing them brings
# goes again at the end (scripts/setup.sh --tests installs them for good, and then nothing is brought).
tools=(dpkg-dev lintian appstream dpkg-repack xvfb xauth x11-utils)
packages_brought_by "${tools[@]}" >"$work/tools-brought"
if [[ -s "$work/tools-brought" ]]; then
    echo "Installing the checking tools, to be removed afterwards: $(tr '\n' ' ' <"$work/tools-brought")"
fi
cleanup_tools() {
    remove_packages "$work/tools-brought"
    rm -rf "$work"
}
trap cleanup_tools EXIT
install_missing_packages "${tools[@]}"

cmake --build "$build"
rm -f "$build"/pellomir_*.deb
(cd "$build" && cpack -G DEB >/dev/null)
package="$(ls "$build"/pellomir_*_amd64.deb)"
echo "Package: $package"
dpkg-deb --field "$package" Depends

# Errors fail the check; warnings are shown.
lintian --fail-on error "$package"

apt_options+=(-q -y)
# A pellomir that someone installed before: repacked from its installed files, to be put back.
earlier=""
if package_installed pellomir; then
    earlier_mark="$(apt-mark showmanual pellomir)"
    (cd "$work" && dpkg-repack pellomir >/dev/null)
    earlier="$(ls "$work"/pellomir_*.deb)"
    echo "Keeping the installed $(basename "$earlier") to put back"
fi
# What installing the package brings in that was not there: pellomir itself (unless it was) and the
# dependencies it pulls; only these go again.
packages_brought_by "$package" >"$work/brought"
cleanup() {
    remove_packages "$work/brought"
    if [[ -n "$earlier" ]]; then
        apt-get "${apt_options[@]}" install --allow-downgrades "$earlier" >/dev/null
        [[ -n "$earlier_mark" ]] || apt-mark auto pellomir >/dev/null
    fi
    cleanup_tools
}
trap cleanup EXIT
apt-get "${apt_options[@]}" install --reinstall --allow-downgrades "$package" >/dev/null

[[ "$(command -v pellomir)" == /usr/bin/pellomir ]] || { echo "pellomir is not on the PATH" >&2; exit 1; }
mkdir -p "$work/home" "$work/runtime"
chmod 755 "$work"
chmod 700 "$work/runtime"
chown nobody:nogroup "$work/home" "$work/runtime"

# Started as a user would start it: by name, as someone who cannot write the installed folder.
cat >"$work/start.sh" <<'START'
set -eu
env -i PATH=/usr/bin:/bin DISPLAY="$DISPLAY" HOME="$1/home" XDG_RUNTIME_DIR="$1/runtime" LANG=C.UTF-8 \
    setpriv --reuid=nobody --regid=nogroup --clear-groups -- pellomir &
pid=$!
for _ in $(seq 300); do
    if xwininfo -name Pellomir 2>/dev/null | grep -q IsViewable; then
        kill "$pid"
        wait "$pid" 2>/dev/null || true
        exit 0
    fi
    kill -0 "$pid" 2>/dev/null || exit 1
    sleep 0.1
done
kill "$pid"
exit 1
START
if ! xvfb-run -a -s "-screen 0 1024x768x24 -ac" bash "$work/start.sh" "$work"; then
    echo "pellomir did not show its window" >&2
    exit 1
fi
[[ -f "$work/home/.local/share/pellomir/openssl.cnf" ]] || { echo "no working folder in the user's data folder" >&2; exit 1; }
echo "The package installs, lintian reports no error, and pellomir starts from the PATH."
