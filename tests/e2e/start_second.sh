#!/bin/sh
# Starts PROGRAM on the X server of xvfb-run, as a second click on the menu entry would, and presses
# Enter in the first window it shows; prints "ended N" with its exit status once it has ended, or
# "still running" when it goes on after that. Its standard error goes to ERRORS.
#   xvfb-run -a start_second.sh PROGRAM ERRORS
program="$1" errors="$2"

QT_QPA_PLATFORM=xcb "$program" 2>"$errors" &
started=$!
window=$(timeout 60 xdotool search --sync --pid "$started" --name '^Pellomir$' 2>/dev/null | head -n 1)
if [ -z "$window" ]; then
    kill "$started" 2>/dev/null
    echo "no window"
    exit 0
fi
xdotool windowfocus --sync "$window" key Return
tries=0
while kill -0 "$started" 2>/dev/null; do
    tries=$((tries + 1))
    if [ "$tries" -gt 100 ]; then
        kill "$started"
        echo "still running"
        exit 0
    fi
    sleep 0.1
done
wait "$started"
echo "ended $?"
