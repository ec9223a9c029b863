#include "platform/win32/win32_runner.h"

#include <windows.h>

#include "platform/console_texts.h"
#include "platform/win32/wide_text.h"
#include "platform/windows_name.h"

namespace pellomir::platform::win32 {
namespace {

constexpr DWORD kConsoleWaitMilliseconds = 2000;
// STATUS_CONTROL_C_EXIT: how a console's close (or Ctrl+C) ends the processes in it.
constexpr DWORD kClosedConsoleExitCode = 0xC000013A;

HANDLE handleOf(void* handle) {
    return static_cast<HANDLE>(handle);
}

struct Holder {
    HANDLE process = nullptr;
    HANDLE thread = nullptr;
    HWND consoleWindow = nullptr;
};

// Attaches this process to the console of a running process, trying until the process has one, has
// ended, or kConsoleWaitMilliseconds have passed.
bool attachToConsoleOfRunning(HANDLE process) {
    ::FreeConsole();
    const DWORD id = ::GetProcessId(process);
    const DWORD giveUpAt = ::GetTickCount() + kConsoleWaitMilliseconds;
    do {
        if (::AttachConsole(id)) {
            return true;
        }
    } while (::WaitForSingleObject(process, 1) == WAIT_TIMEOUT && static_cast<LONG>(::GetTickCount() - giveUpAt) < 0);
    return false;
}

// Attaches this process to the console of the new process. Windows gives a process created with
// CREATE_NEW_CONSOLE its console at once, so the command has not run yet. Wine makes the console
// only as the process starts: there the process is let run, and the console is there long before
// cmd.exe has started the command in it.
bool attachToConsoleOf(const PROCESS_INFORMATION& started, bool& resumed) {
    ::FreeConsole();
    if (::AttachConsole(started.dwProcessId)) {
        return true;
    }
    ::ResumeThread(started.hThread);
    resumed = true;
    return attachToConsoleOfRunning(started.hProcess);
}

// In the new console, before the command reads from it: a holder that keeps the console open after the
// command. This process stays attached only for this moment: a console's close button ends every
// process attached to it. The console keeps the system's code pages: the openssl.exe beside the
// program reads the subject answers as UTF-16, and under Wine a console whose code page was changed
// ends each command some 60 ms late.
Holder prepareConsole(const PROCESS_INFORMATION& started, bool& resumed) {
    Holder holder;
    if (!attachToConsoleOf(started, resumed)) {
        return holder;
    }
    holder.consoleWindow = ::GetConsoleWindow();
    // Started from this process while it is attached, the holder shares the console.
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION holderStarted{};
    // Quiet: the console's own line, in Chinese, stands in for pause's prompt.
    std::wstring line = L"cmd.exe /d /c pause>nul";
    if (::CreateProcessW(nullptr, line.data(), nullptr, nullptr, FALSE, CREATE_SUSPENDED, nullptr, nullptr, &startup,
                         &holderStarted)) {
        holder.process = holderStarted.hProcess;
        holder.thread = holderStarted.hThread;
    }
    ::FreeConsole();
    return holder;
}

// The line that tells the user of a failed command's console what happened and how to close it, where
// the holder waits for the key without a prompt of its own. It is written as UTF-16, so that it shows
// whatever the console's code page. This process is attached to the console only while it writes.
void tellTheFailure(HANDLE holder, int code) {
    const std::wstring line = widened("\r\n" + consoleFailureLine(code, kConsoleAnyKey));
    if (!attachToConsoleOfRunning(holder)) {
        return;
    }
    HANDLE output = ::CreateFileW(L"CONOUT$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                  OPEN_EXISTING, 0, nullptr);
    if (output != INVALID_HANDLE_VALUE) {
        DWORD written = 0;
        ::WriteConsoleW(output, line.data(), static_cast<DWORD>(line.size()), &written, nullptr);
        ::CloseHandle(output);
    }
    ::FreeConsole();
}

}  // namespace

Win32Process::Win32Process(void* process, void* holderProcess, void* holderThread, void* consoleWindow)
    : process_(process), holderProcess_(holderProcess), holderThread_(holderThread), consoleWindow_(consoleWindow) {}

Win32Process::~Win32Process() {
    // Left before its end (the window was closed): the console closes with the command.
    releaseHolder();
    ::CloseHandle(handleOf(process_));
}

NativeWaitHandle Win32Process::endSignal() const {
    return reinterpret_cast<NativeWaitHandle>(commandEnded_ && holderProcess_ != nullptr ? holderProcess_ : process_);
}

bool Win32Process::hasEnded() {
    if (ended_) {
        return true;
    }
    if (!commandEnded_) {
        // The handle tells an ended process from a running one; the exit code alone cannot, since a
        // command may end with STILL_ACTIVE's 259.
        const DWORD state = ::WaitForSingleObject(handleOf(process_), 0);
        if (state == WAIT_TIMEOUT) {
            return false;
        }
        commandEnded_ = true;
        DWORD code = 0;
        if (state == WAIT_OBJECT_0 && ::GetExitCodeProcess(handleOf(process_), &code)) {
            exitCode_ = static_cast<int>(code);
        }
        // The holder keeps the console and its window there after the command's own end. Windows
        // ends the processes of a closed console with STATUS_CONTROL_C_EXIT; Wine with 0, but its
        // window is gone by then.
        consoleClosed_ = code == kClosedConsoleExitCode ||
                         (consoleWindow_ != nullptr && !::IsWindow(static_cast<HWND>(consoleWindow_)));
        if (exitCode_ == 0 || consoleClosed_ || holderProcess_ == nullptr ||
            ::ResumeThread(handleOf(holderThread_)) == DWORD(-1)) {
            releaseHolder();
            ended_ = true;
            return true;
        }
        tellTheFailure(handleOf(holderProcess_), exitCode_.value_or(-1));
    }
    if (::WaitForSingleObject(handleOf(holderProcess_), 0) == WAIT_TIMEOUT) {
        return false;
    }
    releaseHolder();
    ended_ = true;
    return true;
}

void Win32Process::releaseHolder() {
    if (holderProcess_ == nullptr) {
        return;
    }
    ::TerminateProcess(handleOf(holderProcess_), 0);
    ::CloseHandle(handleOf(holderThread_));
    ::CloseHandle(handleOf(holderProcess_));
    holderProcess_ = nullptr;
    holderThread_ = nullptr;
}

StartResult Win32Runner::start(const std::string& prefix, const std::string& command) {
    std::wstring line = widened(windowsCommandLine(prefix, command));
    const std::wstring folder = widened(programFolder_);
    if (line.empty()) {
        return {nullptr, StartError::cannotStart};
    }
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    // Window style 1: shown at its normal size and place, and given the focus.
    startup.dwFlags = STARTF_USESHOWWINDOW;
    startup.wShowWindow = SW_SHOWNORMAL;
    PROCESS_INFORMATION started{};
    // Suspended, so that the console is set up before the command reads from it.
    if (!::CreateProcessW(nullptr, line.data(), nullptr, nullptr, FALSE, CREATE_NEW_CONSOLE | CREATE_SUSPENDED, nullptr,
                          folder.empty() ? nullptr : folder.c_str(), &startup, &started)) {
        return {nullptr, StartError::cannotStart};
    }
    bool resumed = false;
    const Holder holder = prepareConsole(started, resumed);
    if (!resumed) {
        ::ResumeThread(started.hThread);
    }
    ::CloseHandle(started.hThread);
    return {std::make_unique<Win32Process>(started.hProcess, holder.process, holder.thread, holder.consoleWindow),
            StartError::none};
}

}  // namespace pellomir::platform::win32
