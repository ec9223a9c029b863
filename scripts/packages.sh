# Installing Debian packages for the project's scripts; sourced, not run.
#   install_missing_packages PACKAGE...   installs those that are not installed yet, and nothing else

# The command prefix that runs a command as root: nothing as root, sudo where it is there.
as_root=()
if [[ $(id -u) -ne 0 ]] && command -v sudo >/dev/null; then
    as_root=(sudo)
fi
# Another install may hold the package lock for a while: wait for it rather than fail.
apt_options=(-o DPkg::Lock::Timeout=900)

install_missing_packages() {
    local missing=() package
    for package in "$@"; do
        if ! dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed"; then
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
