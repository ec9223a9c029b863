#include "platform/posix/posix_runner.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/epoll.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/timerfd.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <system_error>
#include <thread>

#include "platform/posix/terminal_choice.h"

extern char** environ;

namespace pellomir::platform::posix {
namespace {

int openProcessSignal(pid_t pid) {
#ifdef SYS_pidfd_open
    // Readable once the process has ended; close-on-exec from the start.
    return static_cast<int>(::syscall(SYS_pidfd_open, pid, 0));
#else
    (void)pid;
    return -1;
#endif
}

void watch(int events, int descriptor) {
    if (events >= 0 && descriptor >= 0) {
        epoll_event event{};
        event.events = EPOLLIN;
        event.data.fd = descriptor;
        ::epoll_ctl(events, EPOLL_CTL_ADD, descriptor, &event);
    }
}

void closeAndForget(int events, int& descriptor) {
    if (descriptor >= 0) {
        if (events >= 0) {
            ::epoll_ctl(events, EPOLL_CTL_DEL, descriptor, nullptr);
        }
        ::close(descriptor);
        descriptor = -1;
    }
}

bool hungUp(int descriptor) {
    pollfd state{descriptor, POLLIN, 0};
    return ::poll(&state, 1, 0) == 1 && (state.revents & POLLHUP) != 0;
}

std::string joined(const std::vector<std::string>& words) {
    std::string text;
    for (const std::string& word : words) {
        text += text.empty() ? "" : " ";
        text += word;
    }
    return text;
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

std::unique_ptr<EndChannel> EndChannel::open() {
    std::error_code error;
    std::string folder = (std::filesystem::temp_directory_path(error) / "pellomir-XXXXXX").string();
    if (error || ::mkdtemp(folder.data()) == nullptr) {
        return nullptr;
    }
    std::string path = folder + "/end";
    // Opened for reading before any writer exists; without O_NONBLOCK the open would wait for one.
    if (::mkfifo(path.c_str(), 0600) != 0) {
        ::rmdir(folder.c_str());
        return nullptr;
    }
    const int descriptor = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (descriptor < 0) {
        ::unlink(path.c_str());
        ::rmdir(folder.c_str());
        return nullptr;
    }
    return std::unique_ptr<EndChannel>(new EndChannel(std::move(folder), std::move(path), descriptor));
}

EndChannel::~EndChannel() {
    ::close(descriptor_);
    ::unlink(path_.c_str());
    ::rmdir(folder_.c_str());
}

PosixProcess::PosixProcess(pid_t terminal, std::unique_ptr<EndChannel> channel)
    : terminal_(terminal),
      channel_(std::move(channel)),
      events_(::epoll_create1(EPOLL_CLOEXEC)),
      terminalSignal_(openProcessSignal(terminal)) {
    watch(events_, channel_->descriptor());
    watch(events_, terminalSignal_);
    watchesTerminal_ = events_ >= 0 && terminalSignal_ >= 0;
}

PosixProcess::~PosixProcess() {
    reapTerminal();
    if (!terminalStatus_) {
        // The terminal outlives the wait (the user may still be typing in it, or it is closing just
        // now): it is reaped when it ends, so that it never lingers as a zombie of this program.
        try {
            std::thread([pid = terminal_] {
                int status = 0;
                while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
                }
            }).detach();
        } catch (const std::system_error&) {
            // No thread to be had: the terminal is left to be reaped when this program ends.
        }
    }
    closeAndForget(events_, terminalSignal_);
    closeAndForget(events_, handOverTimer_);
    if (events_ >= 0) {
        ::close(events_);
    }
}

// Each source is taken in as far as it has news; a source that stays readable after that (the
// closed channel) is taken out of the set, so that a sleep on the set only wakes for news.
bool PosixProcess::hasEnded() {
    if (ended_) {
        return true;
    }
    readChannel();
    reapTerminal();
    // After a zero exit the wrapper closes the console at once: no need to wait for it to go.
    if (channelClosed_ || report_.exitCode() == 0) {
        ended_ = true;
    } else if (!report_.started() && terminalStatus_) {
        const bool handedOver = WIFEXITED(*terminalStatus_) && WEXITSTATUS(*terminalStatus_) == 0;
        if (!handedOver || handOverTimeIsUp()) {
            neverStarted_ = true;
            ended_ = true;
        } else {
            startHandOverTimer();
        }
    }
    return ended_;
}

bool PosixProcess::consoleClosed() const {
    if (!ended_ || neverStarted_ || !report_.started()) {
        return false;
    }
    const std::optional<int> code = report_.exitCode();
    return !code || *code == 128 + SIGHUP;
}

void PosixProcess::readChannel() {
    char buffer[256];
    for (;;) {
        const ssize_t got = ::read(channel_->descriptor(), buffer, sizeof buffer);
        if (got > 0) {
            report_.take(std::string_view(buffer, static_cast<std::size_t>(got)));
            continue;
        }
        if (got < 0 && errno == EINTR) {
            continue;
        }
        // End of file also before any writer has opened the FIFO; it means that the wrapper has ended
        // only after its start report, or with a hang-up, which comes only once a writer has gone.
        if (got == 0 && (report_.started() || hungUp(channel_->descriptor()))) {
            channelClosed_ = true;
            ::epoll_ctl(events_, EPOLL_CTL_DEL, channel_->descriptor(), nullptr);
        }
        return;
    }
}

void PosixProcess::reapTerminal() {
    if (terminalStatus_) {
        return;
    }
    int status = 0;
    pid_t reaped;
    do {
        reaped = ::waitpid(terminal_, &status, WNOHANG);
    } while (reaped < 0 && errno == EINTR);
    if (reaped == 0) {
        return;
    }
    // ECHILD (reaped elsewhere) also means the terminal is gone; it counts as a failed one.
    terminalStatus_ = reaped == terminal_ ? status : (1 << 8);
    closeAndForget(events_, terminalSignal_);
}

void PosixProcess::startHandOverTimer() {
    if (handOverTimer_ >= 0) {
        return;
    }
    handOverTimer_ = ::timerfd_create(CLOCK_MONOTONIC, TFD_NONBLOCK | TFD_CLOEXEC);
    itimerspec due{};
    due.it_value.tv_sec = kHandOverLimit.count();
    if (handOverTimer_ < 0 || ::timerfd_settime(handOverTimer_, 0, &due, nullptr) != 0) {
        // Without a timer there is nothing to wait for the hand-over with.
        neverStarted_ = true;
        ended_ = true;
        return;
    }
    watch(events_, handOverTimer_);
}

bool PosixProcess::handOverTimeIsUp() {
    std::uint64_t expirations = 0;
    return handOverTimer_ >= 0 && ::read(handOverTimer_, &expirations, sizeof expirations) > 0;
}

std::vector<std::string> PosixRunner::commandLine(const Terminal& terminal, const std::string& wrapper,
                                                  const std::string& channel, const std::string& folder,
                                                  const std::string& prefix, const std::string& command) {
    std::vector<std::string> arguments{channel, folder};
    for (std::string& word : shellWords(prefix).value_or(std::vector<std::string>{})) {
        arguments.push_back(std::move(word));
    }
    arguments.push_back(command);
    std::vector<std::string> inside{wrapper};
    if (terminal.handover == Handover::expandingWords) {
        inside.emplace_back(kEncodedArguments);
        for (std::string& argument : arguments) {
            argument = encodedArgument(argument);
        }
    }
    inside.insert(inside.end(), arguments.begin(), arguments.end());
    return withCommand(terminal, inside);
}

std::string PosixRunner::wrapperBesideThisProgram() {
    std::error_code error;
    const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", error);
    return (self.parent_path() / kCommandWrapperName).string();
}

StartResult PosixRunner::start(const std::string& prefix, const std::string& command) {
    const TerminalChoice choice = terminalFromEnvironment();
    if (!choice.settingProblem.empty()) {
        return {nullptr, StartError::cannotStart, choice.settingProblem};
    }
    if (!choice.terminal) {
        return {nullptr, StartError::noConsole};
    }
    const Terminal& terminal = *choice.terminal;
    const std::string console = joined(terminal.words);
    if (::access(wrapper_.c_str(), X_OK) != 0) {
        return {nullptr, StartError::cannotStart, console + " " + wrapper_};
    }
    std::unique_ptr<EndChannel> channel = EndChannel::open();
    SpawnSettings settings(programFolder_);
    if (!channel || !settings.ok()) {
        return {nullptr, StartError::cannotStart, console};
    }
    const std::vector<std::string> words =
        commandLine(terminal, wrapper_, channel->path(), programFolder_, prefix, command);
    std::vector<char*> argv;
    for (const std::string& word : words) {
        argv.push_back(const_cast<char*>(word.c_str()));
    }
    argv.push_back(nullptr);

    pid_t pid = 0;
    // spawnp: a terminal named by the setting is looked up on PATH; a found one is already a full path.
    if (::posix_spawnp(&pid, argv[0], settings.actions(), settings.attributes(), argv.data(), environ) != 0) {
        return {nullptr, StartError::cannotStart, console};
    }
    return {std::make_unique<PosixProcess>(pid, std::move(channel)), StartError::none, console};
}

}  // namespace pellomir::platform::posix
