#!/usr/bin/env bash
# Sets up what is missing, builds, and starts Pellomir. Only what the program needs is installed;
# the tests are set up by scripts/test.sh.
set -euo pipefail

here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
"$here/scripts/setup.sh" "$here/build"

if [[ -z "${DISPLAY:-}" && -z "${WAYLAND_DISPLAY:-}" ]]; then
    # A virtual display is named only where one is installed: this script installs none.
    if command -v xvfb-run >/dev/null; then
        echo "No display: start Pellomir from a desktop session, or under a virtual one: xvfb-run $0" >&2
    else
        echo "No display: start Pellomir from a desktop session." >&2
    fi
    exit 1
fi
exec "$here/build/bin/pellomir" "$@"
