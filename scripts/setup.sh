#!/usr/bin/env bash
# Installs what building and running Pellomir needs on Debian 12, then configures and builds.
# Safe to run again: it installs only what is missing, configures only when the options changed, and
# rebuilds only what changed.
#   scripts/setup.sh [--tests] [--target T]... [build folder] [extra CMake options...]
#   scripts/setup.sh [--tests] --list-packages
# Without --tests only the program and what lies beside it are set up; with it, also what the tests,
# the benchmarks and CI's checks need, and they are built too. Without --target everything configured
# is built. --list-packages prints the packages it would see to, one a line, and does nothing else.
set -euo pipefail

here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
with_tests=OFF
list_only=false
targets=()
while [[ "${1:-}" == --* ]]; do
    case "$1" in
    --tests) with_tests=ON; shift ;;
    --target) targets+=(--target "$2"); shift 2 ;;
    --list-packages) list_only=true; shift ;;
    *) echo "usage: $0 [--tests] [--target T]... [build folder] [CMake options...]" >&2; exit 2 ;;
    esac
done
build="${1:-$here/build}"
shift || true

# What the program needs to build and to run.
program_packages=(
    cmake ninja-build g++ pkg-config
    publicsuffix
    qt6-base-dev libgl-dev libidn2-dev libfontconfig-dev
    openssl xterm fonts-noto-cjk fonts-dejavu-core xdg-utils qt6-translations-l10n
)
# What the tests and benchmarks need besides: test frameworks, a virtual display with a window
# manager, the emulators the whole jobs run in (every one Debian offers as x-terminal-emulator that
# the terminal table knows), a Wayland compositor, the accessibility bus, the tools that check the
# results, and what the set-up scripts' own test and the package check use (git, the Debian packaging
# tools, appstream).
test_packages=(
    libgtest-dev libgmock-dev libbenchmark-dev
    xvfb xauth x11-utils imagemagick curl openbox xdotool libxcb1-dev libxcb-damage0-dev
    lxterminal xfce4-terminal dbus-daemon faketime
    gnome-terminal konsole mate-terminal terminator tilix kitty rxvt-unicode stterm qterminal sakura foot alacritty
    weston qt6-wayland at-spi2-core gir1.2-atspi-2.0 python3-gi libglib2.0-bin locales
    libnss3-tools gnutls-bin chromium firefox-esr python3
    git appstream dpkg-dev lintian dpkg-repack
)

# shellcheck source=scripts/packages.sh
source "$here/scripts/packages.sh"
# shellcheck source=scripts/configure.sh
source "$here/scripts/configure.sh"
packages=("${program_packages[@]}")
if [[ "$with_tests" == ON ]]; then
    packages+=("${test_packages[@]}")
fi
if [[ "$list_only" == true ]]; then
    printf '%s\n' "${packages[@]}"
    exit 0
fi
# A terminal emulator installed here must not become the user's default terminal.
keeping_alternative x-terminal-emulator install_missing_packages "${packages[@]}"
if [[ "$with_tests" == ON ]]; then
    # The consoles are tested in a Traditional Chinese session too.
    make_locale_zh_tw
fi

configure_build "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DPELLOMIR_BUILD_TESTS="$with_tests" \
    -DPELLOMIR_BUILD_BENCH="$with_tests" "$@"
cmake --build "$build" "${targets[@]}"
