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
    libgtest-dev libgmock-dev libbenchmark-dev libidn2-dev libfontconfig-dev
    libnss3-tools gnutls-bin chromium
    openssl xterm fonts-noto-cjk xdg-utils qt6-translations-l10n
    xvfb xauth x11-utils imagemagick curl openbox xdotool libxcb1-dev libxcb-damage0-dev
    lxterminal xfce4-terminal dbus-daemon
    dpkg-dev appstream lintian
)

# shellcheck source=scripts/packages.sh
source "$here/scripts/packages.sh"
install_missing_packages "${packages[@]}"

if [[ ! -f "$build/build.ninja" ]]; then
    cmake -S "$here" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo "$@"
fi
cmake --build "$build" "${targets[@]}"
