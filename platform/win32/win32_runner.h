// Runs a command line in a new console window, the one the user types into.
#pragma once

#include <string>

#include "platform/services.h"

namespace pellomir::platform::win32 {

// One started command. Each keeps its own handles and exit code, so waits on different processes
// never disturb each other. The process handle is the end signal.
//
// A failing command's console stays open until a key is pressed, so that OpenSSL's error can be read.
// The command line is left exactly as given: instead, a second process ("cmd.exe /c pause"), the
// holder, is started suspended in the same console, which keeps the console alive. Once the command
// has ended, the holder is ended after a success; after a failure it runs and waits for the key, and
// the command counts as ended when the holder has ended too (a key, or the console closed).
class Win32Process : public RunningProcess {
public:
    // Takes the handles; `holder` may be null where the console could not be held, and the console's
    // window null where it could not be found.
    Win32Process(void* process, void* holderProcess, void* holderThread, void* consoleWindow);
    ~Win32Process() override;
    Win32Process(const Win32Process&) = delete;
    Win32Process& operator=(const Win32Process&) = delete;

    bool hasEnded() override;
    std::optional<int> exitCode() const override { return exitCode_; }
    // The console was closed while the command ran: its window went with the command.
    bool consoleClosed() const override { return consoleClosed_; }
    NativeWaitHandle endSignal() const override;

private:
    void releaseHolder();

    void* process_;
    void* holderProcess_;
    void* holderThread_;
    void* consoleWindow_;
    bool commandEnded_ = false;
    bool ended_ = false;
    bool consoleClosed_ = false;
    std::optional<int> exitCode_;
};

class Win32Runner : public CommandRunner {
public:
    // Commands start in `programFolder`.
    explicit Win32Runner(std::string programFolder) : programFolder_(std::move(programFolder)) {}

    // The prefix, one blank and the command, as one command line, in a new console. The openssl.exe
    // laid beside the program reads the subject answers and pass phrases typed there as UTF-16, whatever
    // the console's code page, and hands them on as UTF-8.
    StartResult start(const std::string& prefix, const std::string& command) override;

private:
    std::string programFolder_;
};

}  // namespace pellomir::platform::win32
