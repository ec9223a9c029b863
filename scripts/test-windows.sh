#!/usr/bin/env bash
# Sets up what is missing, cross-builds Pellomir for Windows with -Werror and runs its test suite
# under Wine. The tests that type into consoles need a display: without one they run under Xvfb.
#   scripts/test-windows.sh [build folder] [extra CMake options...]
set -euo pipefail

here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${1:-$here/build-windows}"
shift || true
jobs="$(nproc)"

"$here/scripts/setup-windows.sh" "$build"
# shellcheck source=scripts/configure.sh
source "$here/scripts/configure.sh"
configure_build "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DCMAKE_TOOLCHAIN_FILE="$here/cmake/mingw-w64-x86_64.cmake" -DPELLOMIR_WERROR=ON "$@"
cmake --build "$build"

# Now and then a loaded machine makes Wine fail to start a test program at all (seen: a test that
# failed in 0.01 s with no output): a failed test is run once more.
tests=(ctest --test-dir "$build" --output-on-failure -j "$jobs" --repeat until-pass:2)
if [[ -n "${DISPLAY:-}" ]]; then
    "${tests[@]}"
else
    xvfb-run -a -s "-screen 0 1280x1024x24 -noreset" "${tests[@]}"
fi
