#!/bin/sh
# The download as a user gets it: pellomir-windows-x64.zip unpacked into a fresh folder named with a
# blank and Chinese characters. Its openssl.exe runs with nothing installed beside it, and its
# pellomir.exe starts and shows the window "Pellomir" with its controls.
#   start_unpacked.sh ZIP FOLDER WINE
set -eu
zip="$1" folder="$2" wine="$3"

rm -rf "$folder"
mkdir -p "$folder"
(cd "$folder" && LC_ALL=C.UTF-8 cmake -E tar xf "$zip")
program="$folder/pellomir"
for name in pellomir.exe openssl.exe openssl.cnf ca.db.index ca.db.serial 讀我.txt; do
    test -f "$program/$name" || { echo "$name is missing from the zip"; exit 1; }
done
test ! -s "$program/ca.db.index" || { echo "the CA database does not start empty"; exit 1; }

"$wine" "$program/openssl.exe" version </dev/null

"$wine" "$program/pellomir.exe" </dev/null >/dev/null 2>&1 &
started=$!
trap 'kill $started 2>/dev/null || true' EXIT
# Without a window manager Wine's top-level windows are X windows of their own, named by their title.
window=""
tries=0
while [ -z "$window" ]; do
    tries=$((tries + 1))
    if [ "$tries" -gt 300 ] || ! kill -0 "$started" 2>/dev/null; then
        echo "The Pellomir window did not appear"
        exit 1
    fi
    sleep 0.1
    window=$(xdotool search --name '^Pellomir$' 2>/dev/null | head -n 1 || true)
done
echo "The window Pellomir is shown: $(xwininfo -id "$window" | grep -E 'Width|Height' | tr -s ' ' | tr '\n' ' ')"
# Closing the window, as its close box does, ends the program without a question.
"$wine" taskkill /im pellomir.exe </dev/null >/dev/null 2>&1
tries=0
while kill -0 "$started" 2>/dev/null; do
    tries=$((tries + 1))
    if [ "$tries" -gt 100 ]; then
        echo "pellomir.exe did not end when its window was closed"
        exit 1
    fi
    sleep 0.1
done
trap - EXIT
wait "$started"
