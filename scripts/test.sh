#!/usr/bin/env bash
# Sets up what is missing, builds, and runs the whole test suite. With CI=true it also builds with
# -Werror and with AddressSanitizer and UndefinedBehaviorSanitizer, and runs the suite there too, and
# between the two checks the Debian package of the -Werror build (lintian, apt-get install, a start).
set -euo pipefail

here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
# Most tests wait (for openssl's key generation, consoles, a virtual display) rather than compute:
# three jobs a core keep the cores busy (on 2 cores, 6 jobs take a third of the time of 2).
jobs="${PELLOMIR_TEST_JOBS:-$(($(nproc) * 3))}"

run_suite() {
    local build="$1"
    shift
    "$here/scripts/setup.sh" --tests "$build" "$@"
    # The tests start their own offscreen Qt and their own consoles; they need no display.
    env -u DISPLAY -u WAYLAND_DISPLAY ctest --test-dir "$build" --output-on-failure -j "$jobs"
}

if [[ "${CI:-}" == "true" ]]; then
    run_suite "$here/build-ci" -DPELLOMIR_WERROR=ON
    "$here/scripts/check_package.sh" "$here/build-ci"
    ASAN_OPTIONS="abort_on_error=1" UBSAN_OPTIONS="print_stacktrace=1" \
        LSAN_OPTIONS="suppressions=$here/tests/lsan.supp:print_suppressions=0" \
        run_suite "$here/build-sanitize" -DCMAKE_BUILD_TYPE=Debug -DPELLOMIR_WERROR=ON -DPELLOMIR_SANITIZE=ON \
        -DPELLOMIR_BUILD_BENCH=OFF
else
    run_suite "$here/build"
fi
