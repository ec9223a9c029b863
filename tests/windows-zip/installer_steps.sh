#!/bin/sh
# The installer as a user or a deployment script runs it, silently, in a Wine prefix of its own that
# is made fresh: no earlier install, no registry entries.
#   installer_steps.sh WINE WINESERVER INSTALLER ZIP_FOLDER STEP
# with WINEPREFIX set. The steps, in this order:
#   prefix     a fresh prefix and its wineserver
#   unused     installed into a folder named in Chinese and removed at once: nothing is left
#   install    the silent install into %LOCALAPPDATA%\Programs\Pellomir, for this user alone
#   running    while the installed program runs, neither the installer nor the uninstaller changes a thing
#   upgrade    two installs over it: an openssl.cnf as an earlier version laid it is replaced; then the
#              CA database with an entry, an edited openssl.cnf, a kept- folder and a job's file are kept
#              while the program files are replaced
#   uninstall  the silent uninstall: the program files, the Start-menu entry and the uninstall entry go,
#              what the jobs made stays
set -eu
wine="$1" wineserver="$2" installer="$3" zip_folder="$4" step="$5"
quiet() { "$@" </dev/null >/dev/null 2>&1; }
fail() {
    printf "%s\n" "$*"
    exit 1
}

windows_folder() { "$wine" cmd /c "echo $1" </dev/null 2>/dev/null | tr -d '\r'; }
linux_path() { "$wine" winepath -u "$1" </dev/null 2>/dev/null; }
uninstall_key='HKCU\Software\Microsoft\Windows\CurrentVersion\Uninstall\Pellomir'
has_uninstall_entry() { "$wine" reg query "$uninstall_key" </dev/null >/dev/null 2>&1; }
start_menu_entry() { printf "%s/Microsoft/Windows/Start Menu/Programs/Pellomir.lnk" "$(linux_path "$(windows_folder %APPDATA%)")"; }
program_files="pellomir.exe openssl.exe 讀我.txt uninstall.exe .openssl.cnf.laid"

# The uninstaller hands itself over to a copy that removes the folder's one: done when that one is gone.
uninstall() {
    "$wine" "$1\\uninstall.exe" /S </dev/null >/dev/null 2>&1
    tries=0
    while [ -e "$(linux_path "$1")/uninstall.exe" ]; do
        tries=$((tries + 1))
        [ "$tries" -le 600 ] || fail "the uninstaller did not finish"
        sleep 0.1
    done
    # Its copy ends after the last file.
    "$wineserver" -w
}

case "$step" in
prefix) ;;
*) default_folder="$(windows_folder %LOCALAPPDATA%)\\Programs\\Pellomir" ;;
esac
case "$step" in
prefix)
    "$wineserver" -k 2>/dev/null || true
    rm -rf "$WINEPREFIX"
    quiet "$wineserver" -p || true
    quiet "$wine" wineboot -i
    ;;
unused)
    # /D= takes the rest of the command line, so the name has no blank that would quote it.
    folder="$(windows_folder %LOCALAPPDATA%)\\別的資料夾\\Pellomir"
    quiet "$wine" "$installer" /S "/D=$folder" || fail "the install failed"
    [ -f "$(linux_path "$folder")/pellomir.exe" ] || fail "nothing was installed into $folder"
    uninstall "$folder"
    [ ! -e "$(linux_path "$folder")" ] || fail "an unused install left $(ls -A "$(linux_path "$folder")")"
    ! has_uninstall_entry || fail "the uninstall entry stayed"
    ;;
install)
    # Asks for no administrator: the manifest runs it as the user who starts it.
    grep -aq 'level="asInvoker"' "$installer" || fail "the installer asks for other rights than the user's"
    quiet "$wine" "$installer" /S || fail "the install failed"
    installed="$(linux_path "$default_folder")"
    for name in $program_files openssl.cnf ca.db.index ca.db.serial; do
        [ -f "$installed/$name" ] || fail "$name is missing from $installed"
    done
    for name in pellomir.exe openssl.exe openssl.cnf 讀我.txt; do
        cmp -s "$zip_folder/$name" "$installed/$name" || fail "$name is not the shipped one"
    done
    [ ! -s "$installed/ca.db.index" ] || fail "the CA database does not start empty"
    [ -f "$(start_menu_entry)" ] || fail "no Start-menu entry"
    has_uninstall_entry || fail "no uninstall entry"
    ;;
running)
    # While the program runs, the installer and the uninstaller refuse and change nothing.
    installed="$(linux_path "$default_folder")"
    "$wine" "$default_folder\\pellomir.exe" </dev/null >/dev/null 2>&1 &
    started=$!
    trap 'kill $started 2>/dev/null || true' EXIT
    tries=0
    # A process of this prefix's own, whatever other windows the display shows.
    until "$wine" wmic process get name </dev/null 2>/dev/null | tr -d '\000' | grep -qi '^pellomir.exe'; do
        tries=$((tries + 1))
        [ "$tries" -le 300 ] && kill -0 "$started" 2>/dev/null || fail "the installed program did not start"
        sleep 0.1
    done
    before="$(cd "$installed" && find . -type f -exec sha256sum {} + | sort)"
    ! quiet "$wine" "$installer" /S || fail "the installer went on while the program ran"
    # Run in place (_?=), the uninstaller's exit status is its own.
    ! quiet "$wine" "$default_folder\\uninstall.exe" /S "_?=$default_folder" || fail "the uninstaller went on"
    has_uninstall_entry || fail "the uninstall entry went while the program ran"
    [ "$before" = "$(cd "$installed" && find . -type f -exec sha256sum {} + | sort)" ] ||
        fail "the program folder changed while the program ran"
    quiet "$wine" taskkill /im pellomir.exe || true
    wait "$started" || true
    trap - EXIT
    ;;
upgrade)
    installed="$(linux_path "$default_folder")"
    # An openssl.cnf as an earlier version laid it, unchanged since: replaced by the new one.
    printf '# an earlier version\n' >"$installed/openssl.cnf"
    cp "$installed/openssl.cnf" "$installed/.openssl.cnf.laid"
    quiet "$wine" "$installer" /S || fail "the first upgrade failed"
    cmp -s "$zip_folder/openssl.cnf" "$installed/openssl.cnf" || fail "an unchanged earlier openssl.cnf was kept"

    printf 'V\t291231235959Z\t\t5A3F09C1D2E4B6A8\tunknown\t/C=TW/CN=www.pellomir.test\n' >"$installed/ca.db.index"
    printf '5A3F09C1D2E4B6A9\n' >"$installed/ca.db.serial"
    printf '\n# 我們自己的設定\n' >>"$installed/openssl.cnf"
    mkdir -p "$installed/kept-20270101-093005"
    printf 'a key of an earlier job\n' >"$installed/kept-20270101-093005/ca.key"
    printf '@echo off\r\n' >"$installed/UserSign.bat"
    saved="$(mktemp -d)"
    trap 'rm -rf "$saved"' EXIT
    for name in ca.db.index ca.db.serial openssl.cnf kept-20270101-093005/ca.key UserSign.bat; do
        mkdir -p "$saved/$(dirname "$name")"
        cp "$installed/$name" "$saved/$name"
    done
    # A damaged program is replaced.
    printf 'damaged' >"$installed/pellomir.exe"
    quiet "$wine" "$installer" /S || fail "the second upgrade failed"
    for name in ca.db.index ca.db.serial openssl.cnf kept-20270101-093005/ca.key UserSign.bat; do
        cmp -s "$saved/$name" "$installed/$name" || fail "the upgrade changed $name"
    done
    cmp -s "$zip_folder/pellomir.exe" "$installed/pellomir.exe" || fail "the upgrade did not replace pellomir.exe"
    cmp -s "$zip_folder/openssl.cnf" "$installed/.openssl.cnf.laid" || fail "the new openssl.cnf is not laid beside"
    echo "The upgrade kept the CA database, the edited openssl.cnf, the kept- folder and the job's file"
    ;;
uninstall)
    installed="$(linux_path "$default_folder")"
    before="$(cd "$installed" && find . -type f ! -name uninstall.exe ! -name pellomir.exe ! -name openssl.exe \
        ! -name 讀我.txt ! -name .openssl.cnf.laid ! -name .pellomir.lock -exec sha256sum {} + | sort)"
    uninstall "$default_folder"
    for name in $program_files .pellomir.lock; do
        [ ! -e "$installed/$name" ] || fail "the uninstall left $name"
    done
    [ ! -e "$(start_menu_entry)" ] || fail "the uninstall left the Start-menu entry"
    ! has_uninstall_entry || fail "the uninstall left its entry"
    after="$(cd "$installed" && find . -type f -exec sha256sum {} + | sort)"
    [ "$before" = "$after" ] || fail "the uninstall changed what the jobs made: $before / $after"
    echo "The uninstall kept: $(cd "$installed" && find . -type f | sort | tr '\n' ' ')"
    ;;
*)
    fail "no step $step"
    ;;
esac
