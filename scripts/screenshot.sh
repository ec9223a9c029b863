#!/usr/bin/env bash
# Remakes docs/screenshot.png: builds the program if needed, starts it under a virtual X display and
# captures its window once it is mapped and fully painted.
#   scripts/screenshot.sh [build folder]
set -euo pipefail

# Inside the virtual display: start the program, wait for its window, capture it.
capture() {
    local program="$1" output="$2"
    work="$(mktemp -d)"
    "$program" >"$work/program.log" 2>&1 &
    pid=$!
    trap 'kill "$pid" 2>/dev/null || true; wait "$pid" 2>/dev/null || true; rm -rf "$work"' EXIT

    local id="" tries=0
    until [[ -n "$id" ]] && xwininfo -id "$id" 2>/dev/null | grep -q "Map State: IsViewable"; do
        if ((++tries > 300)) || ! kill -0 "$pid" 2>/dev/null; then
            echo "The Pellomir window did not appear." >&2
            cat "$work/program.log" >&2
            return 1
        fi
        sleep 0.05
        id="$(xwininfo -root -tree | awk '/"Pellomir": \("pellomir"/ { print $1; exit }')"
    done

    # Painting follows the mapping: take pictures until two in a row agree.
    local previous="" current
    tries=0
    while :; do
        import -window "$id" "$work/shot.png"
        current="$(convert "$work/shot.png" rgb:- | md5sum)"
        if [[ "$current" == "$previous" ]] && (($(identify -format %k "$work/shot.png") > 8)); then
            break
        fi
        if ((++tries > 100)); then
            echo "The Pellomir window did not settle." >&2
            return 1
        fi
        previous="$current"
        sleep 0.1
    done
    cp "$work/shot.png" "$output"
    echo "Saved $output ($(identify -format '%wx%h' "$output"))"
}

if [[ "${1:-}" == "--capture" ]]; then
    capture "$2" "$3"
    exit
fi

here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${1:-$here/build}"
output="$here/docs/screenshot.png"

if [[ ! -f "$build/build.ninja" ]]; then
    cmake -S "$here" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
fi
cmake --build "$build" --target pellomir pellomir_program_folder

mkdir -p "$(dirname "$output")"
env -u WAYLAND_DISPLAY QT_QPA_PLATFORM=xcb \
    xvfb-run -a -s "-screen 0 1024x768x24 -dpi 96" "$0" --capture "$build/bin/pellomir" "$output"
