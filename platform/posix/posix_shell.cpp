#include "platform/posix/posix_shell.h"

#include <spawn.h>
#include <sys/wait.h>

#include <cerrno>

extern char** environ;

namespace pellomir::platform::posix {

bool PosixShell::openUrl(const std::string& address) {
    // A short-lived shell starts xdg-open in the background and ends at once, so xdg-open is
    // adopted by init and no zombie is left behind. The address stays one argument ("$1").
    static const char* const kScript = "xdg-open \"$1\" </dev/null >/dev/null 2>&1 &";
    const char* argv[] = {"/bin/sh", "-c", kScript, "xdg-open", address.c_str(), nullptr};
    pid_t pid = 0;
    if (::posix_spawn(&pid, "/bin/sh", nullptr, nullptr, const_cast<char* const*>(argv), environ) != 0) {
        return false;
    }
    int status = 0;
    pid_t reaped;
    do {
        reaped = ::waitpid(pid, &status, 0);
    } while (reaped < 0 && errno == EINTR);
    return reaped == pid && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

}  // namespace pellomir::platform::posix
