#include "tests/support/system_test_support.h"

#include <poll.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/wait.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "platform/host_conventions.h"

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

void ScriptedPump::processPendingEvents() {
    ++passes_;
    const auto action = actions_.find(passes_);
    if (action != actions_.end()) {
        // Taken out first: the action may run a nested wait that passes through here again.
        std::function<void()> run = std::move(action->second);
        actions_.erase(action);
        run();
    }
}

void ScriptedPump::waitForEvents(std::chrono::milliseconds bound, NativeWaitHandle wake) {
    ++waits_;
    if (wake == kNoWaitHandle) {
        std::this_thread::sleep_for(bound);
        return;
    }
    ++waitsWithWake_;
    pollfd ready{static_cast<int>(wake), POLLIN, 0};
    ::poll(&ready, 1, static_cast<int>(bound.count()));
}

}  // namespace pellomir::platform::testing
