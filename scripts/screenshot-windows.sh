#!/usr/bin/env bash
# Remakes docs/screenshot-windows.png: cross-builds pellomir.exe if needed, starts it under Wine on a
# virtual X display, in a Wine desktop that draws the window's frame, and captures the window once it
# is fully painted. The Wine prefix of the Windows build draws Chinese with the CJK font substitutes.
#   scripts/screenshot-windows.sh [Windows build folder]
set -euo pipefail

# The Wine desktop is just larger than the window, which the program centres in it.
desktop_width=420
desktop_height=390
window_width=382
window_height=355

# Inside the virtual display: start the program, wait for its desktop, capture the window.
capture() {
    local program="$1" output="$2"
    work="$(mktemp -d)"
    "$wine" explorer "/desktop=pellomir,${desktop_width}x${desktop_height}" "$program" \
        </dev/null >"$work/program.log" 2>&1 &
    trap 'wineserver -k >/dev/null 2>&1 || true; rm -rf "$work"' EXIT

    local id="" tries=0
    until [[ -n "$id" ]] && xwininfo -id "$id" 2>/dev/null | grep -q "Map State: IsViewable"; do
        if ((++tries > 600)); then
            echo "The Wine desktop with the Pellomir window did not appear." >&2
            cat "$work/program.log" >&2
            return 1
        fi
        sleep 0.05
        id="$(xwininfo -root -tree | awk '/"pellomir - Wine desktop"/ { print $1; exit }')"
    done

    # Painting follows the mapping: take pictures until two in a row agree and show the window.
    local previous="" current
    tries=0
    while :; do
        import -window "$id" "$work/desktop.png"
        convert "$work/desktop.png" -crop "${window_width}x${window_height}+$(((desktop_width - window_width) / 2))+$(((desktop_height - window_height) / 2))" +repage "$work/shot.png"
        current="$(convert "$work/shot.png" rgb:- | md5sum)"
        if [[ "$current" == "$previous" ]] && (($(identify -format %k "$work/shot.png") > 8)); then
            break
        fi
        if ((++tries > 200)); then
            echo "The Pellomir window did not settle." >&2
            return 1
        fi
        previous="$current"
        sleep 0.2
    done
    cp "$work/shot.png" "$output"
    echo "Saved $output ($(identify -format '%wx%h' "$output"))"
}

wine=/usr/lib/wine/wine64
if [[ "${1:-}" == "--capture" ]]; then
    capture "$2" "$3"
    exit
fi

here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="$(realpath -m "${1:-$here/build-windows}")"
output="$here/docs/screenshot-windows.png"

"$here/scripts/setup-windows.sh" "$build"
# The title bar's buttons are drawn with Wine's Marlett font.
# shellcheck source=scripts/packages.sh
source "$here/scripts/packages.sh"
install_missing_packages fonts-wine imagemagick x11-utils
export WINEPREFIX="$build/wine" WINEDEBUG=-all
cp -u /usr/share/wine/fonts/marlett.ttf "$WINEPREFIX/drive_c/windows/Fonts/"

if [[ ! -f "$build/build.ninja" ]]; then
    cmake -S "$here" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
        -DCMAKE_TOOLCHAIN_FILE="$here/cmake/mingw-w64-x86_64.cmake"
fi
cmake --build "$build" --target pellomir

mkdir -p "$(dirname "$output")"
xvfb-run -a -s "-screen 0 1024x768x24 -dpi 96" "$0" --capture "$build/bin/pellomir.exe" "$output"
