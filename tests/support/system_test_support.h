// Helpers for tests against real processes and files: a temporary folder, an environment variable set
// for one test, a shell command's output, and an event pump that can run a scripted action.
#pragma once

#include <chrono>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>

#include "platform/services.h"

namespace pellomir::platform::testing {

// A fresh folder under the system's temporary folder, removed with everything in it.
class TempFolder {
public:
    TempFolder();
    ~TempFolder();
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;

    const std::string& path() const { return path_; }
    std::string file(const std::string& name) const { return path_ + "/" + name; }

private:
    std::string path_;
};

// Sets (or, with nothing, unsets) an environment variable and restores it at the end of the scope.
class ScopedEnvironment {
public:
    ScopedEnvironment(std::string name, const std::optional<std::string>& value);
    ~ScopedEnvironment();
    ScopedEnvironment(const ScopedEnvironment&) = delete;
    ScopedEnvironment& operator=(const ScopedEnvironment&) = delete;

private:
    std::string name_;
    std::optional<std::string> previous_;
};

// A terminal that shows nothing: it runs its arguments with no input and its output thrown away, so
// that the question after a failed command is answered at once. It is the terminal setting while it
// lives.
class QuietTerminal {
public:
    QuietTerminal();

private:
    TempFolder folder_;
    std::optional<ScopedEnvironment> setting_;
};

struct ShellResult {
    int status = -1;     // exit status, or -1 when it did not exit normally
    std::string output;  // standard output and error together
};
// Runs `command` with /bin/sh (with cmd.exe /c on Windows) in `folder`.
ShellResult runShell(const std::string& command, const std::string& folder = ".");

// A path as the services take it: UTF-8, with '/' between the parts on every host (Windows takes it too).
inline std::string utf8Of(const std::filesystem::path& path) {
    const std::u8string text = path.generic_u8string();
    return std::string(text.begin(), text.end());
}

std::string readText(const std::string& path);
void writeText(const std::string& path, const std::string& text);

// An event pump whose passes are counted and can run an action in a chosen pass; its waits really
// sleep, on the wake handle and the limit, as the window's own pump does. It has no window events of
// its own, so a wait with neither would never end: that fails the test instead.
// Sleeps until `wake` is signalled or `limit` has passed; each host has its own.
void sleepOnWakeHandle(NativeWaitHandle wake, std::optional<std::chrono::milliseconds> limit);

class ScriptedPump : public EventPump {
public:
    // Runs in the given pass (counted from 1 over every pass, nested ones included), once.
    void inPass(int pass, std::function<void()> action) { actions_[pass] = std::move(action); }
    // From the given pass on, the window is gone.
    void windowGoneFromPass(int pass) { goneFromPass_ = pass; }

    int passes() const { return passes_; }
    int waits() const { return waits_; }
    // How many waits were given a wake handle, and how many a time limit.
    int waitsWithWakeHandle() const { return waitsWithWake_; }
    int waitsWithLimit() const { return waitsWithLimit_; }

    void processPendingEvents() override;
    void waitForEvents(std::optional<std::chrono::milliseconds> limit, NativeWaitHandle wake) override;
    bool windowGone() const override { return goneFromPass_ && passes_ >= *goneFromPass_; }

private:
    std::map<int, std::function<void()>> actions_;
    std::optional<int> goneFromPass_;
    int passes_ = 0;
    int waits_ = 0;
    int waitsWithWake_ = 0;
    int waitsWithLimit_ = 0;
};

}  // namespace pellomir::platform::testing
