# Installing Debian packages for the project's scripts; sourced, not run.
#   install_missing_packages PACKAGE...   installs those that are not installed yet, and nothing else
#   keeping_alternative NAME COMMAND...   runs the command, then takes out of the alternative NAME
#                                         every choice that the command added to it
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
