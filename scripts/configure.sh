# Configuring a build folder for the project's scripts; sourced, not run.
#   configure_build BUILD_FOLDER [CMake options...]
# Configures when the folder has never been configured or when the options differ from the last
# successful configuration, so that an option given reaches the cache; otherwise does nothing.

configure_build() {
    local build="$1"
    shift
    local here
    here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
    local wanted stamp="$build/.pellomir-configured-with"
    wanted="$(printf '%s\n' -S "$here" -G Ninja "$@")"
    if [[ -f "$build/build.ninja" && -f "$stamp" && "$(cat "$stamp")" == "$wanted" ]]; then
        return 0
    fi
    cmake -S "$here" -B "$build" -G Ninja "$@"
    printf '%s\n' "$wanted" >"$stamp"
}
