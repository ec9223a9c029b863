#!/usr/bin/env bash
# Sets up what is missing, builds, and starts Pellomir.
set -euo pipefail

here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
# Only the program and what lies beside it; the tests are built by scripts/test.sh.
"$here/scripts/setup.sh" --target pellomir --target pellomir_program_folder "$here/build"

if [[ -z "${DISPLAY:-}" && -z "${WAYLAND_DISPLAY:-}" ]]; then
    echo "No display: start Pellomir from a desktop session, or under a virtual one: xvfb-run $0" >&2
    exit 1
fi
exec "$here/build/bin/pellomir" "$@"
