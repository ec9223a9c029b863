// Runs a command in a terminal emulator, the console window the user types into, and follows the
// command's own end through a private channel rather than the terminal's process.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/posix/end_report.h"
#include "platform/posix/terminal_choice.h"
#include "platform/services.h"

namespace pellomir::platform::posix {

// A FIFO in a folder of its own (mode 0700), open for reading without blocking. Removed with the
// object; the wrapper may still hold it then, and its later writes go nowhere.
class EndChannel {
public:
    static std::unique_ptr<EndChannel> open();
    ~EndChannel();
    EndChannel(const EndChannel&) = delete;
    EndChannel& operator=(const EndChannel&) = delete;

    const std::string& path() const { return path_; }
    const std::string& folder() const { return folder_; }
    int descriptor() const { return descriptor_; }

private:
    EndChannel(std::string folder, std::string path, int descriptor)
        : folder_(std::move(folder)), path_(std::move(path)), descriptor_(descriptor) {}

    std::string folder_;
    std::string path_;
    int descriptor_;
};

// How long a terminal that handed its command to another process and ended at once (status 0) is given
// for the command to start, before the console counts as one that could not run it.
inline constexpr std::chrono::seconds kHandOverLimit{10};

// One command in its terminal. Each keeps its own channel, terminal and exit code, so waits on
// different commands never disturb each other.
class PosixProcess : public RunningProcess {
public:
    PosixProcess(pid_t terminal, std::unique_ptr<EndChannel> channel);
    ~PosixProcess() override;
    PosixProcess(const PosixProcess&) = delete;
    PosixProcess& operator=(const PosixProcess&) = delete;

    // Ended once the wrapper has reported a zero exit or closed the channel (after a failure, once the
    // user has pressed Enter), or when the terminal ended without the command ever starting.
    bool hasEnded() override;
    std::optional<int> exitCode() const override { return report_.exitCode(); }
    bool neverStarted() const override { return neverStarted_; }
    // The wrapper ends before its command only when its console goes: closing a terminal hangs up its
    // processes, the wrapper first, so the channel closes without an end line, or (when the command
    // was hung up first) with the command's end by SIGHUP.
    bool consoleClosed() const override;
    // Readable while the channel, the terminal or the hand-over timer has news. Without a pidfd the
    // terminal's end would wake nothing, so there is then no end signal and the wait looks again
    // from time to time.
    NativeWaitHandle endSignal() const override { return watchesTerminal_ ? events_ : kNoWaitHandle; }

private:
    void readChannel();
    void reapTerminal();
    void startHandOverTimer();
    bool handOverTimeIsUp();

    pid_t terminal_;
    std::unique_ptr<EndChannel> channel_;
    EndReport report_;
    int events_ = -1;          // epoll set of the channel, the terminal's pidfd and the timer
    int terminalSignal_ = -1;  // pidfd: readable once the terminal has ended
    int handOverTimer_ = -1;
    std::optional<int> terminalStatus_;  // wait status, once reaped
    bool watchesTerminal_ = false;
    bool channelClosed_ = false;
    bool ended_ = false;
    bool neverStarted_ = false;
};

class PosixRunner : public CommandRunner {
public:
    // Commands start in `programFolder`, with this program's environment, through `wrapper`.
    explicit PosixRunner(std::string programFolder, std::string wrapper = wrapperBesideThisProgram())
        : programFolder_(std::move(programFolder)), wrapper_(std::move(wrapper)) {}

    // The terminal words, the wrapper with the channel and the program folder, the words of `prefix`,
    // then `command` as one argument, so that no other shell reads the command first.
    StartResult start(const std::string& prefix, const std::string& command) override;

    // The argv that `start` runs.
    static std::vector<std::string> commandLine(const Terminal& terminal, const std::string& wrapper,
                                                const std::string& channel, const std::string& folder,
                                                const std::string& prefix, const std::string& command);
    // The wrapper in the folder of the running program.
    static std::string wrapperBesideThisProgram();

private:
    std::string programFolder_;
    std::string wrapper_;
};

}  // namespace pellomir::platform::posix
