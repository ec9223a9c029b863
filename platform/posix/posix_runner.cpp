#include "platform/posix/posix_runner.h"

#include <signal.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>

#include "platform/posix/terminal_choice.h"

extern char** environ;

namespace pellomir::platform::posix {
namespace {

NativeWaitHandle openEndSignal(pid_t pid) {
#ifdef SYS_pidfd_open
    // Readable once the process has ended; close-on-exec from the start.
    const long descriptor = ::syscall(SYS_pidfd_open, pid, 0);
    if (descriptor >= 0) {
        return static_cast<NativeWaitHandle>(descriptor);
    }
#else
    (void)pid;
#endif
    return kNoWaitHandle;
}

class SpawnSettings {
public:
    explicit SpawnSettings(const std::string& folder) {
        ok_ = ::posix_spawn_file_actions_init(&actions_) == 0 && ::posix_spawnattr_init(&attributes_) == 0;
        if (!ok_) {
            return;
        }
        ok_ = ::posix_spawn_file_actions_addchdir_np(&actions_, folder.c_str()) == 0;
        // The terminal starts with no signal blocked or ignored, whatever this program did to its own.
        sigset_t none;
        sigset_t all;
        sigemptyset(&none);
        sigfillset(&all);
        ok_ = ok_ && ::posix_spawnattr_setsigmask(&attributes_, &none) == 0 &&
              ::posix_spawnattr_setsigdefault(&attributes_, &all) == 0 &&
              ::posix_spawnattr_setflags(&attributes_, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF) == 0;
    }
    ~SpawnSettings() {
        ::posix_spawn_file_actions_destroy(&actions_);
        ::posix_spawnattr_destroy(&attributes_);
    }
    SpawnSettings(const SpawnSettings&) = delete;
    SpawnSettings& operator=(const SpawnSettings&) = delete;

    bool ok() const { return ok_; }
    const posix_spawn_file_actions_t* actions() const { return &actions_; }
    const posix_spawnattr_t* attributes() const { return &attributes_; }

private:
    posix_spawn_file_actions_t actions_{};
    posix_spawnattr_t attributes_{};
    bool ok_ = false;
};

}  // namespace

PosixProcess::PosixProcess(pid_t pid) : pid_(pid), endSignal_(openEndSignal(pid)) {}

PosixProcess::~PosixProcess() {
    // A last look, so that a process that has just ended is reaped rather than left a zombie.
    hasEnded();
    if (endSignal_ != kNoWaitHandle) {
        ::close(static_cast<int>(endSignal_));
    }
}

bool PosixProcess::hasEnded() {
    if (ended_) {
        return true;
    }
    int status = 0;
    pid_t reaped;
    do {
        reaped = ::waitpid(pid_, &status, WNOHANG);
    } while (reaped < 0 && errno == EINTR);
    if (reaped == 0) {
        return false;
    }
    ended_ = true;
    if (reaped == pid_) {
        if (WIFEXITED(status)) {
            exitCode_ = WEXITSTATUS(status);
        } else if (WIFSIGNALED(status)) {
            exitCode_ = 128 + WTERMSIG(status);
        }
    }
    // Any other answer (ECHILD: reaped elsewhere) still means the process is gone; its code is unknown.
    return true;
}

std::optional<std::vector<std::string>> PosixRunner::commandLine(const std::string& prefix,
                                                                 const std::string& command) {
    std::optional<std::vector<std::string>> words = terminalFromEnvironment();
    if (!words) {
        return std::nullopt;
    }
    for (std::string& word : splitWords(prefix)) {
        words->push_back(std::move(word));
    }
    words->push_back(command);
    return words;
}

StartResult PosixRunner::start(const std::string& prefix, const std::string& command) {
    const std::optional<std::vector<std::string>> words = commandLine(prefix, command);
    if (!words) {
        return {nullptr, StartError::noConsole};
    }
    std::vector<char*> argv;
    for (const std::string& word : *words) {
        argv.push_back(const_cast<char*>(word.c_str()));
    }
    argv.push_back(nullptr);

    SpawnSettings settings(programFolder_);
    if (!settings.ok()) {
        return {nullptr, StartError::cannotStart};
    }
    pid_t pid = 0;
    // spawnp: a terminal named by the setting is looked up on PATH; a found one is already a full path.
    if (::posix_spawnp(&pid, argv[0], settings.actions(), settings.attributes(), argv.data(), environ) != 0) {
        return {nullptr, StartError::cannotStart};
    }
    return {std::make_unique<PosixProcess>(pid), StartError::none};
}

}  // namespace pellomir::platform::posix
