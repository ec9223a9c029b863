# Installing Debian packages for the project's scripts; sourced, not run.
#   install_missing_packages PACKAGE...   installs those that are not installed yet, and nothing else
#   keeping_alternative NAME COMMAND...   runs the command, then takes out of the alternative NAME
#                                         every choice that the command added to it
#   packages_brought_by PACKAGE|FILE...   prints the packages that installing these would add, one a
#                                         line: those not installed yet, dependencies included
#   remove_packages LIST_FILE             purges the packages listed, unless that would also remove a
#                                         package not listed (something installed since needs them):
#                                         then it keeps them all and says so
#   make_locale_zh_tw                     makes the locale zh_TW.UTF-8 when it is not there (needs locales)

# The command prefix that runs a command as root: nothing as root, sudo where it is there.
as_root=()
if [[ $(id -u) -ne 0 ]] && command -v sudo >/dev/null; then
    as_root=(sudo)
fi
# Another install may hold the package lock for a while: wait for it rather than fail.
apt_options=(-o DPkg::Lock::Timeout=900)

package_installed() {
    dpkg-query -W -f='${Status}' "$1" 2>/dev/null | grep -q "install ok installed"
}

install_missing_packages() {
    local missing=() package
    for package in "$@"; do
        if ! package_installed "$package"; then
            missing+=("$package")
        fi
    done
    ((${#missing[@]})) || return 0
    echo "Installing: ${missing[*]}"
    if [[ $(id -u) -ne 0 && ${#as_root[@]} -eq 0 ]]; then
        echo "These Debian packages are missing and neither root nor sudo is available: ${missing[*]}" >&2
        return 1
    fi
    DEBIAN_FRONTEND=noninteractive "${as_root[@]}" apt-get "${apt_options[@]}" update -q
    DEBIAN_FRONTEND=noninteractive "${as_root[@]}" apt-get "${apt_options[@]}" install -y -q \
        --no-install-recommends "${missing[@]}"
}

packages_brought_by() {
    local installed
    installed="$(dpkg-query -W -f='${db:Status-Status} ${Package}\n' | awk '$1 == "installed" { print $2 }' | sort)"
    DEBIAN_FRONTEND=noninteractive apt-get "${apt_options[@]}" install -s -q --reinstall --allow-downgrades \
        --no-install-recommends "$@" | awk '/^Inst / { print $2 }' | sort | comm -23 - <(echo "$installed")
}

remove_packages() {
    local list="$1" listed removing others
    listed="$(sort -u "$list")"
    [[ -n "$listed" ]] || return 0
    # shellcheck disable=SC2086
    removing="$(apt-get "${apt_options[@]}" purge -s -q $listed | awk '/^(Purg|Remv) / { print $2 }' | sort -u)"
    others="$(comm -23 <(echo "$removing") <(echo "$listed"))"
    if [[ -n "$others" ]]; then
        echo "Keeping $(tr '\n' ' ' <<<"$listed"): removing them would also remove $(tr '\n' ' ' <<<"$others")"
        return 0
    fi
    # shellcheck disable=SC2086
    DEBIAN_FRONTEND=noninteractive "${as_root[@]}" apt-get "${apt_options[@]}" -q -y purge $listed >/dev/null
}

# The choices an alternative offers, one path a line; nothing when there is no such alternative.
alternative_choices() {
    update-alternatives --list "$1" 2>/dev/null || true
}

keeping_alternative() {
    local name="$1" before choice
    shift
    before="$(alternative_choices "$name")"
    "$@"
    while IFS= read -r choice; do
        if [[ -n "$choice" ]] && ! grep -qxF -- "$choice" <<<"$before"; then
            echo "Leaving $name as it was: taking out $choice"
            "${as_root[@]}" update-alternatives --remove "$name" "$choice" >/dev/null
        fi
    done <<<"$(alternative_choices "$name")"
}

make_locale_zh_tw() {
    if ! locale -a 2>/dev/null | grep -qix 'zh_TW.utf8'; then
        echo "Making the locale zh_TW.UTF-8"
        "${as_root[@]}" localedef -i zh_TW -f UTF-8 zh_TW.UTF-8
    fi
}
