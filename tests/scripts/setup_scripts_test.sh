#!/usr/bin/env bash
# The set-up scripts leave a user's machine as they found it, and take the options they are given:
# - run.sh installs what the program needs and none of the test or packaging tools;
# - setup.sh passes a new CMake option on to a configured build, and configures nothing when
#   nothing is new;
# - check_package.sh (as root, with a build folder) puts back a pellomir that was installed before,
#   and removes the checking tools it installed; a pellomir of the user's is put aside and back.
#   tests/scripts/setup_scripts_test.sh [build folder for the package check]
set -uo pipefail

here="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
package_build="${1:-}"
work="$(mktemp -d /tmp/pellomir-setup-test-XXXXXX)"
# A pellomir of the user's, put aside by a check: it comes back, also when this script is stopped.
users_pellomir=""
users_pellomir_mark=""
put_back_users_pellomir() {
    [[ -n "$users_pellomir" ]] || return 0
    DEBIAN_FRONTEND=noninteractive apt-get -o DPkg::Lock::Timeout=900 -q -y install --allow-downgrades \
        "$users_pellomir" >/dev/null || { echo "  the user's pellomir did not come back: $users_pellomir"; return 1; }
    [[ -n "$users_pellomir_mark" ]] || apt-mark auto pellomir >/dev/null
    users_pellomir=""
}
trap 'put_back_users_pellomir; rm -rf "$work"' EXIT
passed=0
failed=0
check() {
    local name="$1"
    shift
    if "$@"; then
        echo "ok: $name"
        passed=$((passed + 1))
    else
        echo "FAILED: $name"
        failed=$((failed + 1))
    fi
}

# A machine on which nothing is installed: apt-get and cmake only write down what they are asked.
fake="$work/fake-bin"
mkdir -p "$fake"
cat >"$fake/dpkg-query" <<'FAKE'
#!/bin/sh
exit 1
FAKE
cat >"$fake/apt-get" <<'FAKE'
#!/bin/sh
echo "$*" >>"$FAKE_LOG/apt-get"
FAKE
cat >"$fake/cmake" <<'FAKE'
#!/bin/sh
echo "$*" >>"$FAKE_LOG/cmake"
[ "$1" = --build ] || { mkdir -p "$4" && touch "$4/build.ninja"; }
FAKE
cat >"$fake/update-alternatives" <<'FAKE'
#!/bin/sh
exit 2
FAKE
cat >"$fake/sudo" <<'FAKE'
#!/bin/sh
exec "$@"
FAKE
chmod +x "$fake"/*

run_sh_installs_only_the_programs_needs() {
    # A copy of the scripts, so that the fake build lands beside them and not in the checkout.
    local log="$work/run-log"
    mkdir -p "$log" "$work/tree"
    cp -r "$here/scripts" "$work/tree/"
    env -u DISPLAY -u WAYLAND_DISPLAY PATH="$fake:$PATH" FAKE_LOG="$log" "$work/tree/scripts/run.sh" \
        >"$log/output" 2>&1 </dev/null
    local installed
    installed="$(grep -h '^-o .* install ' "$log/apt-get" 2>/dev/null)"
    [[ -n "$installed" ]] || { echo "  run.sh installed nothing: $(cat "$log/output")"; return 1; }
    local package fine=0
    for package in qt6-base-dev openssl xterm; do
        grep -qw -- "$package" <<<"$installed" || { echo "  run.sh does not install $package"; fine=1; }
    done
    for package in lintian appstream googletest libgtest-dev libgmock-dev libbenchmark-dev lxterminal \
        xfce4-terminal dpkg-repack; do
        if grep -qw -- "$package" <<<"$installed"; then
            echo "  run.sh installs $package"
            fine=1
        fi
    done
    return "$fine"
}
check "run.sh installs what the program needs and no test or packaging tool" run_sh_installs_only_the_programs_needs

setup_sh_takes_new_options() {
    local build="$work/build" output
    "$here/scripts/setup.sh" --target pellomir_layers "$build" >/dev/null || return 1
    grep -q '^PELLOMIR_MAKER_URL:STRING=https://quillmar.example/$' "$build/CMakeCache.txt" || {
        echo "  the first set-up has no default maker address"
        return 1
    }
    "$here/scripts/setup.sh" --target pellomir_layers "$build" -DPELLOMIR_MAKER_URL=https://other.example/ \
        >/dev/null || return 1
    grep -q '^PELLOMIR_MAKER_URL:STRING=https://other.example/$' "$build/CMakeCache.txt" || {
        echo "  the option given did not reach the cache"
        return 1
    }
    output="$("$here/scripts/setup.sh" --target pellomir_layers "$build" -DPELLOMIR_MAKER_URL=https://other.example/)" ||
        return 1
    if grep -q 'Configuring done' <<<"$output"; then
        echo "  the same options configured the build again"
        return 1
    fi
}
check "setup.sh passes a new option to a configured build and configures nothing when nothing is new" \
    setup_sh_takes_new_options

# The tracked files of the checkout as they are now, in a folder of their own.
copy_of_checkout() {
    mkdir -p "$1"
    git -C "$here" ls-files -z | (cd "$here" && tar --null -T - -cf -) | tar -C "$1" -xf -
}

package_builds_after_run_sh_alone() {
    local tree="$work/checkout"
    copy_of_checkout "$tree" || return 1
    env -u DISPLAY -u WAYLAND_DISPLAY "$tree/scripts/run.sh" >"$work/run-output" 2>&1 </dev/null
    [[ -x "$tree/build/bin/pellomir" ]] || { echo "  run.sh built no program:"; tail -n 20 "$work/run-output"; return 1; }
    (cd "$tree/build" && cpack -G DEB >"$work/cpack-output" 2>&1) || {
        echo "  cpack failed:"
        tail -n 20 "$work/cpack-output"
        return 1
    }
    ls "$tree"/build/pellomir_*_amd64.deb >/dev/null
}
check "cpack -G DEB makes the package in a build that run.sh alone made" package_builds_after_run_sh_alone

# A pellomir of another version, installed before the check, with a file of its own. A pellomir the
# user installed is put aside first, and back afterwards, whatever its version.
check_package_puts_back_an_earlier_pellomir() {
    local tree="$work/earlier"
    apt_get() { DEBIAN_FRONTEND=noninteractive apt-get -o DPkg::Lock::Timeout=900 -q -y "$@"; }
    if dpkg-query -W -f='${Status}' pellomir 2>/dev/null | grep -q "install ok installed"; then
        mkdir -p "$work/users"
        users_pellomir_mark="$(apt-mark showmanual pellomir)"
        (cd "$work/users" && dpkg-repack pellomir >/dev/null) || { echo "  cannot put the user's pellomir aside"; return 1; }
        users_pellomir="$(ls "$work"/users/pellomir_*.deb)"
    fi
    mkdir -p "$tree/DEBIAN" "$tree/usr/share/doc/pellomir"
    printf 'Package: pellomir\nVersion: 0.0.1~earlier\nArchitecture: all\nMaintainer: Test <test@example.invalid>\nDescription: an earlier pellomir\n' \
        >"$tree/DEBIAN/control"
    echo "installed before the check" >"$tree/usr/share/doc/pellomir/earlier-marker"
    dpkg-deb --build --root-owner-group "$tree" "$work/earlier.deb" >/dev/null || return 1
    local fine=0
    if apt_get install --allow-downgrades "$work/earlier.deb" >"$work/earlier-output" 2>&1; then
        "$here/scripts/check_package.sh" "$package_build" >"$work/check-output" 2>&1 || {
            echo "  check_package.sh failed:"
            sed 's/^/    /' "$work/check-output"
            fine=1
        }
        [[ "$(dpkg-query -W -f='${Version}' pellomir 2>/dev/null)" == "0.0.1~earlier" ]] || {
            echo "  the earlier pellomir is gone: $(dpkg-query -W pellomir 2>&1)"
            fine=1
        }
        [[ -f /usr/share/doc/pellomir/earlier-marker ]] || { echo "  the earlier pellomir's file is gone"; fine=1; }
        # The checking tools it installed went again, unless it said that it keeps them.
        local tool
        for tool in $(sed -n 's/^Installing the checking tools, to be removed afterwards: //p' "$work/check-output"); do
            if dpkg-query -W -f='${Status}' "$tool" 2>/dev/null | grep -q "install ok installed" &&
                ! grep -q "^Keeping .*\b$tool\b" "$work/check-output"; then
                echo "  check_package.sh left $tool installed"
                fine=1
            fi
        done
    else
        echo "  the earlier pellomir does not install:"
        sed 's/^/    /' "$work/earlier-output"
        fine=1
    fi
    if [[ -n "$users_pellomir" ]]; then
        put_back_users_pellomir || fine=1
    else
        apt_get purge pellomir >/dev/null
    fi
    return "$fine"
}
if [[ -n "$package_build" && $(id -u) -eq 0 ]]; then
    check "check_package.sh puts back a pellomir installed before it" check_package_puts_back_an_earlier_pellomir
else
    echo "skipped: check_package.sh with an earlier pellomir (needs root and a build folder)"
fi

echo "$passed passed, $failed failed"
((failed == 0))
