// Runs a command in a terminal emulator, the console window the user types into.
#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

#include "platform/services.h"

namespace pellomir::platform::posix {

// One started terminal process. Each keeps its own id and exit code, so waits on different
// processes never disturb each other.
class PosixProcess : public RunningProcess {
public:
    explicit PosixProcess(pid_t pid);
    ~PosixProcess() override;
    PosixProcess(const PosixProcess&) = delete;
    PosixProcess& operator=(const PosixProcess&) = delete;

    bool hasEnded() override;
    std::optional<int> exitCode() const override { return exitCode_; }
    NativeWaitHandle endSignal() const override { return endSignal_; }

private:
    pid_t pid_;
    bool ended_ = false;
    std::optional<int> exitCode_;
    NativeWaitHandle endSignal_ = kNoWaitHandle;
};

class PosixRunner : public CommandRunner {
public:
    // Commands start in `programFolder`, with this program's environment.
    explicit PosixRunner(std::string programFolder) : programFolder_(std::move(programFolder)) {}

    // The terminal words, the words of `prefix`, then `command` as one argument, so that no other
    // shell reads the command first.
    StartResult start(const std::string& prefix, const std::string& command) override;

    // The argv that `start` runs, or nothing when no terminal can be found.
    static std::optional<std::vector<std::string>> commandLine(const std::string& prefix, const std::string& command);

private:
    std::string programFolder_;
};

}  // namespace pellomir::platform::posix
