// Runs inside the terminal emulator: runs the command, tells the program through the end channel that
// it started and how it ended, and after a failure keeps the console open until Enter, so that
// OpenSSL's error can be read.
//
//   pellomir-command-wrapper [--percent-encoded] CHANNEL FOLDER PROGRAM [ARGUMENT ...]
//
// With --percent-encoded, each later argument has its '%' and '$' written as %25 and %24, for
// emulators that would expand "$NAME" in them.
//
// The command runs in FOLDER: a terminal that hands its command to a server process runs it in the
// server's folder, not in the one it was started in. The channel is the FIFO the program opened for
// reading before it started the terminal. The wrapper
// is the only process that holds it for writing, and its own end closes it: the program's wait ends
// with the wrapper, whatever the terminal's own processes do.
#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "platform/console_texts.h"
#include "platform/posix/end_report.h"
#include "platform/posix/write_all.h"

namespace {

using pellomir::platform::posix::writeAll;

constexpr int kUsageStatus = 125;
constexpr int kCannotRunStatus = 127;

// The line a failed command leaves in its console.
std::string failureLine(int code) {
    return pellomir::platform::consoleFailureLine(code, pellomir::platform::kConsoleEnterKey);
}

void waitForEnter() {
    char c = 0;
    for (;;) {
        const ssize_t got = ::read(STDIN_FILENO, &c, 1);
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got <= 0 || c == '\n' || c == '\r') {
            return;
        }
    }
}

}  // namespace

int main(int argc, char** argv) {
    // Encoded arguments are decoded in place: a decoded one is never longer.
    if (argc > 1 && argv[1] == pellomir::platform::posix::kEncodedArguments) {
        for (int i = 2; i < argc; ++i) {
            const std::optional<std::string> decoded = pellomir::platform::posix::decodedArgument(argv[i]);
            if (!decoded) {
                std::fprintf(stderr, "%s: not an encoded argument: %s\n", argv[0], argv[i]);
                return kUsageStatus;
            }
            std::memcpy(argv[i], decoded->c_str(), decoded->size() + 1);
        }
        argv[1] = argv[0];
        ++argv;
        --argc;
    }
    if (argc < 4) {
        std::fprintf(stderr, "usage: %s channel folder program [argument ...]\n", argv[0]);
        return kUsageStatus;
    }
    // A program that has gone away leaves no reader: the open fails at once instead of blocking, and
    // the command still runs for the user who asked for it.
    const int channel = ::open(argv[1], O_WRONLY | O_NONBLOCK | O_CLOEXEC);
    ::signal(SIGPIPE, SIG_IGN);
    if (channel >= 0) {
        writeAll(channel, pellomir::platform::posix::startedLine());
    }
    if (::chdir(argv[2]) != 0) {
        std::fprintf(stderr, "%s: %s: %s\n", argv[0], argv[2], std::strerror(errno));
    }
    char** const command = argv + 3;

    // Ctrl-C typed in the console ends the command, not the wrapper, so that its end is still
    // reported. Closing the console (SIGHUP) ends both; the program then learns no exit status.
    struct sigaction ignore {};
    struct sigaction oldInterrupt {};
    struct sigaction oldQuit {};
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    ::sigaction(SIGINT, &ignore, &oldInterrupt);
    ::sigaction(SIGQUIT, &ignore, &oldQuit);

    const pid_t child = ::fork();
    if (child == 0) {
        ::sigaction(SIGINT, &oldInterrupt, nullptr);
        ::sigaction(SIGQUIT, &oldQuit, nullptr);
        ::signal(SIGPIPE, SIG_DFL);
        ::execvp(command[0], command);
        std::fprintf(stderr, "%s: %s: %s\n", argv[0], command[0], std::strerror(errno));
        ::_exit(kCannotRunStatus);
    }
    int status = 0;
    if (child < 0) {
        std::fprintf(stderr, "%s: fork: %s\n", argv[0], std::strerror(errno));
        status = kCannotRunStatus << 8;
    } else {
        while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
        }
    }
    if (channel >= 0) {
        writeAll(channel, pellomir::platform::posix::endedLine(status));
    }
    const int code = WIFSIGNALED(status) ? 128 + WTERMSIG(status) : WEXITSTATUS(status);
    if (code != 0) {
        writeAll(STDOUT_FILENO, "\n" + failureLine(code));
        waitForEnter();
    }
    return code;
}
