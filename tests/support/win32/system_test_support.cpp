// The helpers for tests against real processes and files, on Win32: paths are UTF-8 and reach the
// system through the wide APIs, shell commands run with cmd.exe.
#include "tests/support/system_test_support.h"

#include <windows.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <thread>

#include "platform/win32/wide_text.h"

namespace pellomir::platform::testing {
using win32::narrowed;
using win32::widened;

namespace {

std::filesystem::path nativePath(const std::string& utf8) {
    return std::filesystem::path(widened(utf8));
}

}  // namespace

TempFolder::TempFolder() {
    wchar_t base[MAX_PATH + 1];
    const DWORD length = ::GetTempPathW(MAX_PATH + 1, base);
    if (length == 0 || length > MAX_PATH) {
        throw std::runtime_error("no temporary folder");
    }
    static std::atomic<unsigned> counter{0};
    for (int attempt = 0; attempt < 100; ++attempt) {
        const std::wstring candidate = std::wstring(base, length) + L"pellomir-test-" +
                                       std::to_wstring(::GetCurrentProcessId()) + L"-" + std::to_wstring(counter++);
        if (::CreateDirectoryW(candidate.c_str(), nullptr)) {
            path_ = narrowed(candidate);
            return;
        }
    }
    throw std::runtime_error("cannot make a temporary folder");
}

TempFolder::~TempFolder() {
    std::error_code error;
    std::filesystem::remove_all(nativePath(path_), error);
}

ScopedEnvironment::ScopedEnvironment(std::string name, const std::optional<std::string>& value)
    : name_(std::move(name)) {
    const std::wstring wideName = widened(name_);
    if (const wchar_t* old = ::_wgetenv(wideName.c_str())) {
        previous_ = narrowed(old);
    }
    // _wputenv_s changes both the C runtime's copy and the one that child processes inherit.
    ::_wputenv_s(wideName.c_str(), value ? widened(*value).c_str() : L"");
}

ScopedEnvironment::~ScopedEnvironment() {
    ::_wputenv_s(widened(name_).c_str(), previous_ ? widened(*previous_).c_str() : L"");
}

ShellResult runShell(const std::string& command, const std::string& folder) {
    ShellResult result;
    SECURITY_ATTRIBUTES inheritable{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
    HANDLE readEnd = nullptr;
    HANDLE writeEnd = nullptr;
    if (!::CreatePipe(&readEnd, &writeEnd, &inheritable, 0)) {
        return result;
    }
    ::SetHandleInformation(readEnd, HANDLE_FLAG_INHERIT, 0);
    HANDLE input = ::CreateFileW(L"NUL", GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, &inheritable, OPEN_EXISTING,
                                 0, nullptr);

    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = input;
    startup.hStdOutput = writeEnd;
    startup.hStdError = writeEnd;
    PROCESS_INFORMATION process{};
    // cmd /c keeps the quotes inside an outer pair.
    std::wstring line = L"cmd.exe /c \"" + widened(command) + L"\"";
    const std::wstring where = widened(folder);
    const BOOL started = ::CreateProcessW(nullptr, line.data(), nullptr, nullptr, TRUE, CREATE_NO_WINDOW, nullptr,
                                          where.empty() ? nullptr : where.c_str(), &startup, &process);
    ::CloseHandle(writeEnd);
    if (input != INVALID_HANDLE_VALUE) {
        ::CloseHandle(input);
    }
    if (!started) {
        ::CloseHandle(readEnd);
        return result;
    }
    char buffer[4096];
    DWORD got = 0;
    while (::ReadFile(readEnd, buffer, sizeof buffer, &got, nullptr) && got > 0) {
        result.output.append(buffer, got);
    }
    ::CloseHandle(readEnd);
    ::WaitForSingleObject(process.hProcess, INFINITE);
    DWORD code = 0;
    if (::GetExitCodeProcess(process.hProcess, &code)) {
        result.status = static_cast<int>(code);
    }
    ::CloseHandle(process.hThread);
    ::CloseHandle(process.hProcess);
    return result;
}

std::string readText(const std::string& path) {
    std::ifstream in(nativePath(path), std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

void writeText(const std::string& path, const std::string& text) {
    std::ofstream out(nativePath(path), std::ios::binary | std::ios::trunc);
    out << text;
}

void sleepOnWakeHandle(NativeWaitHandle wake, std::optional<std::chrono::milliseconds> limit) {
    ::WaitForSingleObject(reinterpret_cast<HANDLE>(wake), limit ? static_cast<DWORD>(limit->count()) : INFINITE);
}

}  // namespace pellomir::platform::testing
