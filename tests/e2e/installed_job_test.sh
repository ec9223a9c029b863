#!/usr/bin/env bash
# An installed Pellomir, used as a user would on a fresh machine: installed with `cmake --install` into
# a fresh prefix whose program folder the user cannot write, started with its own HOME and
# XDG_DATA_HOME, and driven with the keyboard under a real window manager on a real X server through a
# whole client-only job, OpenSSL answered by the scripted console. The client files must land in the
# output folder, every working file in XDG_DATA_HOME/pellomir, and the installed folder stay untouched.
# Started again with an XDG_DATA_HOME it cannot write, the program must say so in a message box, and
# again at a click, which must then make no output folder and start no terminal.
#   installed_job_test.sh BUILD_FOLDER SCRIPTED_CONSOLE
# Run under xvfb-run; as root, the program runs as the user nobody, since root may write anywhere.
set -euo pipefail

build="$1"
console="$2"
host="www.pellomir.test"
pass="correct horse battery"

work="$(mktemp -d /tmp/pellomir-installed-XXXXXX)"
program_pid=""
wm_pid=""
cleanup() {
    [[ -n "$program_pid" ]] && kill "$program_pid" 2>/dev/null || true
    [[ -n "$wm_pid" ]] && kill "$wm_pid" 2>/dev/null || true
    chmod -R u+w "$work" 2>/dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT
fail() {
    echo "FAILED: $*" >&2
    if [[ -f "$work/scratch/console.log" ]]; then
        echo "--- console log" >&2
        cat "$work/scratch/console.log" >&2
    fi
    exit 1
}

prefix="$work/prefix"
cmake --install "$build" --prefix "$prefix" >/dev/null
[[ -x "$prefix/bin/pellomir" ]] || fail "no bin/pellomir after the install"
mkdir -p "$work/home" "$work/data" "$work/save" "$work/scratch" "$work/runtime"
chmod 700 "$work/runtime"
cp "$console" "$work/scratch/console"
cat >"$work/scratch/console.script" <<SCRIPT
pass phrase => $pass
Country Name => TW
State or Province Name => 
Locality Name => 
Organization Name => Pellomir Test
Organizational Unit Name => 
Common Name => $host
Email Address => 
Export Password => export pfx 2026
SCRIPT
chmod 755 "$work"

as_user=()
if [[ $(id -u) -eq 0 ]]; then
    chown -R nobody:nogroup "$work/home" "$work/data" "$work/save" "$work/scratch" "$work/runtime"
    as_user=(setpriv --reuid=nobody --regid=nogroup --clear-groups --)
else
    chmod -R a-w "$prefix"
fi
# What the user cannot change: the installed program folder, as the user sees it.
"${as_user[@]}" touch "$prefix/lib/pellomir/probe" 2>/dev/null && fail "the installed program folder is writable"
snapshot() { (cd "$prefix" && find . -printf '%p %y %s %m %T@\n' | sort); }
installed_before="$(snapshot)"

openbox --sm-disable >"$work/openbox.log" 2>&1 &
wm_pid=$!
# openbox announces itself before it has finished starting, and a window mapped in between is never
# managed: it is ready once it frames a probe window. A probe still unframed two seconds after its
# map is mapped again; on a loaded machine framing a window may take longer than a moment, so the
# probe is never mapped again sooner.
framed() {
    local tree
    tree="$(xwininfo -tree -id "$1" 2>/dev/null)" || return 1
    [[ "$(sed -n 's/.*Root window id: \(0x[0-9a-f]*\).*/\1/p' <<<"$tree")" != \
        "$(sed -n 's/.*Parent window id: \(0x[0-9a-f]*\).*/\1/p' <<<"$tree")" ]]
}
xmessage -title pellomir-wm-probe probe >/dev/null 2>&1 &
probe_pid=$!
ready=""
since_map=0
for _ in $(seq 600); do
    kill -0 "$wm_pid" 2>/dev/null || fail "openbox ended: $(cat "$work/openbox.log")"
    probe="$(xdotool search --name '^pellomir-wm-probe$' 2>/dev/null | head -n 1 || true)"
    if [[ -n "$probe" ]] && framed "$probe"; then
        ready=yes
        break
    fi
    sleep 0.2
    since_map=$((since_map + 1))
    if [[ -n "$probe" ]] && ((since_map >= 10)) && ! framed "$probe"; then
        xdotool windowunmap "$probe" windowmap "$probe" 2>/dev/null || true
        since_map=0
    fi
done
kill "$probe_pid" 2>/dev/null || true
[[ -n "$ready" ]] || fail "openbox frames no window: $(cat "$work/openbox.log")"

# Starts the installed program as the user, with the given XDG_DATA_HOME.
start_program() {
    env -i PATH=/usr/bin:/bin DISPLAY="$DISPLAY" HOME="$work/home" XDG_DATA_HOME="$1" \
        XDG_RUNTIME_DIR="$work/runtime" LANG=C.UTF-8 QT_QPA_PLATFORM=xcb \
        PELLOMIR_TERMINAL="$work/scratch/console" PELLOMIR_CONSOLE_SCRIPT="$work/scratch/console.script" \
        PELLOMIR_CONSOLE_LOG="$work/scratch/console.log" \
        ASAN_OPTIONS="${ASAN_OPTIONS:-}" UBSAN_OPTIONS="${UBSAN_OPTIONS:-}" \
        "${as_user[@]}" "$prefix/bin/pellomir" 2>"$work/program.stderr" &
    program_pid=$!
}
start_program "$work/data"

visible_windows() { xdotool search --onlyvisible --name '^Pellomir$' 2>/dev/null || true; }
# Gives the window the keyboard, and waits until it has it.
focus_window() {
    xdotool windowactivate --sync "$1"
    for _ in $(seq 100); do
        [[ "$(xdotool getwindowfocus)" == "$1" ]] && break
        sleep 0.1
    done
}
window=""
for _ in $(seq 300); do
    window="$(visible_windows | head -n 1)"
    [[ -n "$window" ]] && break
    sleep 0.1
done
[[ -n "$window" ]] || fail "the window never showed"
focus_window "$window"

# The keyboard starts in the key length; Tab walks the entries, then the type option, to the button.
xdotool key --clearmodifiers ctrl+a
xdotool type --delay 20 "2048"
xdotool key Tab Tab
xdotool type --delay 20 "$host"
xdotool key Tab
xdotool type --delay 20 "$work/save"
xdotool key Tab Tab space

# The run ends with its message box, a second window of that title.
box=""
for _ in $(seq 1200); do
    box="$(visible_windows | grep -vx "$window" | head -n 1 || true)"
    [[ -n "$box" ]] && break
    kill -0 "$program_pid" 2>/dev/null || fail "the program ended during the run"
    sleep 0.1
done
[[ -n "$box" ]] || fail "no message box at the end of the run"
xdotool windowactivate --sync "$box" key Return

out="$work/save/$host"
listing="$(cd "$out" 2>/dev/null && ls -A | tr '\n' ' ')"
[[ "$listing" == "client.cer client.crt client.key client.pfx " ]] || fail "output folder holds: $listing"
openssl rsa -in "$out/client.key" -passin "pass:$pass" -check -noout >/dev/null || fail "client.key does not open"
openssl x509 -in "$out/client.crt" -noout -subject | grep -q "CN = $host" || fail "client.crt names another host"

laid="$work/data/pellomir"
[[ -L "$laid/openssl" && -f "$laid/openssl.cnf" && -f "$laid/ca.db.index" && -f "$laid/ca.db.serial" ]] ||
    fail "the working folder was not laid: $(ls -A "$laid" 2>&1 | tr '\n' ' ')"
cmp -s "$laid/openssl.cnf" "$prefix/share/pellomir/openssl.cnf" || fail "the laid openssl.cnf is not the shipped one"
# The job's working files were made in the working folder, where the commands ran and whence the export
# took them; the prompts name them alone.
grep -q "Enter pass phrase for ca.key:" "$work/scratch/console.log" || fail "the prompts did not name ca.key alone"
[[ ! -e "$laid/ca.key" && ! -e "$laid/ca.crt" && ! -e "$laid/client.pfx" ]] || fail "working files left after the export"
# Nothing of the job anywhere else the user can write.
stray="$(find "$work/home" "$work/data" "$work/save" \( -name '*.key' -o -name '*.crt' -o -name '*.cer' -o -name '*.csr' \
    -o -name 'ca.db.*' -o -name 'openssl.cnf' -o -name 'UserSign.sh' \) -not -path "$laid/*" -not -path "$out/*")"
[[ -z "$stray" ]] || fail "job files outside the working and output folders: $stray"
[[ "$(snapshot)" == "$installed_before" ]] || fail "the installed folder changed"

kill "$program_pid"
wait "$program_pid" 2>/dev/null || true
program_pid=""

# A working folder that cannot be made: the window opens and a message box over it says so at once.
mkdir "$work/locked"
chmod 555 "$work/locked"
start_program "$work/locked"
for _ in $(seq 300); do
    [[ "$(visible_windows | wc -l)" -ge 2 ]] && break
    kill -0 "$program_pid" 2>/dev/null || fail "the program ended without its working folder"
    sleep 0.1
done
[[ "$(visible_windows | wc -l)" -ge 2 ]] || fail "no message box at the start without a working folder"
grep -q "cannot make the folder $work/locked/pellomir" "$work/program.stderr" ||
    fail "stderr does not name the folder: $(cat "$work/program.stderr")"

# The box has the keyboard: Enter closes it, and the window is left.
xdotool key Return
for _ in $(seq 100); do
    [[ "$(visible_windows | wc -l)" -eq 1 ]] && break
    sleep 0.1
done
window="$(visible_windows | head -n 1)"
[[ "$(visible_windows | wc -l)" -eq 1 ]] || fail "the message box at the start did not close"
# A click then says the same again, instead of looking for a terminal, and makes no output folder.
console_before="$(cat "$work/scratch/console.log" 2>/dev/null || true)"
focus_window "$window"
xdotool key --clearmodifiers ctrl+a
xdotool type --delay 20 "2048"
xdotool key Tab Tab
xdotool type --delay 20 "b.pellomir.test"
xdotool key Tab
xdotool type --delay 20 "$work/save"
xdotool key Tab Tab space
for _ in $(seq 300); do
    [[ "$(visible_windows | wc -l)" -ge 2 ]] && break
    kill -0 "$program_pid" 2>/dev/null || fail "the program ended at the click"
    sleep 0.1
done
[[ "$(visible_windows | wc -l)" -ge 2 ]] || fail "no message box at the click without a working folder"
[[ ! -e "$work/save/b.pellomir.test" ]] || fail "the click made the output folder"
[[ "$(cat "$work/scratch/console.log" 2>/dev/null || true)" == "$console_before" ]] || fail "the click started a terminal"
kill "$program_pid"
wait "$program_pid" 2>/dev/null || true
program_pid=""

echo "Installed job: client files in the output folder, working files in $laid only, installed folder untouched;"
echo "without a working folder the user is told at the start and at the click, which makes no output folder."
echo "2 passed, 0 failed"
