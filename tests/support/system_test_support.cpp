#include "tests/support/system_test_support.h"

#include <poll.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/wait.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <thread>

#include "platform/host_conventions.h"
#include "platform/posix/terminal_choice.h"

namespace pellomir::platform::testing {

TempFolder::TempFolder() {
    std::string pattern = (std::filesystem::temp_directory_path() / "pellomir-test-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) {
        throw std::runtime_error("cannot make a temporary folder");
    }
    path_ = pattern;
}

TempFolder::~TempFolder() {
    std::error_code error;
    std::filesystem::remove_all(path_, error);
}

ScopedEnvironment::ScopedEnvironment(std::string name, const std::optional<std::string>& value)
    : name_(std::move(name)) {
    if (const char* old = ::getenv(name_.c_str())) {
        previous_ = old;
    }
    if (value) {
        ::setenv(name_.c_str(), value->c_str(), 1);
    } else {
        ::unsetenv(name_.c_str());
    }
}

ScopedEnvironment::~ScopedEnvironment() {
    if (previous_) {
        ::setenv(name_.c_str(), previous_->c_str(), 1);
    } else {
        ::unsetenv(name_.c_str());
    }
}

QuietTerminal::QuietTerminal() {
    const std::string program = folder_.file("quiet-terminal");
    writeText(program, "#!/bin/sh\nexec \"$@\" </dev/null >/dev/null 2>&1\n");
    std::filesystem::permissions(program, std::filesystem::perms(0755));
    setting_.emplace(posix::kTerminalSetting, program);
}

ShellResult runShell(const std::string& command, const std::string& folder) {
    const std::string line =
        "cd " + HostConventions::posix().quotedPath(folder) + " && { " + command + "\n} 2>&1 </dev/null";
    ShellResult result;
    FILE* pipe = ::popen(line.c_str(), "r");
    if (pipe == nullptr) {
        return result;
    }
    char buffer[4096];
    std::size_t got;
    while ((got = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) {
        result.output.append(buffer, got);
    }
    const int status = ::pclose(pipe);
    result.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return result;
}

std::string readText(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

void writeText(const std::string& path, const std::string& text) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << text;
}

void sleepOnWakeHandle(NativeWaitHandle wake, std::optional<std::chrono::milliseconds> limit) {
    pollfd ready{static_cast<int>(wake), POLLIN, 0};
    ::poll(&ready, 1, limit ? static_cast<int>(limit->count()) : -1);
}

}  // namespace pellomir::platform::testing
