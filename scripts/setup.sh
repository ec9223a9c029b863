#!/usr/bin/env bash
# Installs what building, running and testing Pellomir needs on Debian 12, then configures and builds.
# Safe to run again: it installs only what is missing and rebuilds only what changed.
#   scripts/setup.sh [--target T]... [build folder] [extra CMake options...]
# Without --target everything is built, the tests and benchmarks included.
set -euo pipefail

here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
targets=()
while [[ "${1:-}" == "--target" ]]; do
    targets+=(--target "$2")
    shift 2
done
build="${1:-$here/build}"
shift || true

packages=(
    cmake ninja-build g++ pkg-config
    qt6-base-dev libgl-dev
    libgtest-dev libgmock-dev libbenchmark-dev libidn2-dev
    openssl xterm fonts-noto-cjk xdg-utils qt6-translations-l10n
    xvfb xauth x11-utils imagemagick curl openbox xdotool libxcb1-dev
    lxterminal xfce4-terminal dbus-daemon
    dpkg-dev appstream lintian
)

missing=()
for package in "${packages[@]}"; do
    if ! dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed"; then
        missing+=("$package")
    fi
done

if ((${#missing[@]})); then
    echo "Installing: ${missing[*]}"
    if [[ $(id -u) -eq 0 ]]; then
        as_root=()
    elif command -v sudo >/dev/null; then
        as_root=(sudo)
    else
        echo "These Debian packages are missing and neither root nor sudo is available: ${missing[*]}" >&2
        exit 1
    fi
    export DEBIAN_FRONTEND=noninteractive
    # Another install may hold the package lock for a while: wait for it rather than fail.
    apt_options=(-o DPkg::Lock::Timeout=900)
    "${as_root[@]}" apt-get "${apt_options[@]}" update -q
    "${as_root[@]}" apt-get "${apt_options[@]}" install -y -q --no-install-recommends "${missing[@]}"
fi

if [[ ! -f "$build/build.ninja" ]]; then
    cmake -S "$here" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo "$@"
fi
cmake --build "$build" "${targets[@]}"
