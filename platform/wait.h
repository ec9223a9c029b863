// Running one command and waiting for its end, and the fixed pause; both keep the window's events
// flowing, so a click during a wait runs its handler to its end inside the wait.
#pragma once

#include <chrono>
#include <optional>
#include <string>

#include "platform/services.h"

namespace pellomir::platform {

inline constexpr std::chrono::seconds kFixedPauseLength{5};
// How often a process that offers no end signal is looked at; every real runner offers one.
inline constexpr std::chrono::milliseconds kRecheckWithoutEndSignal{50};

struct RunOutcome {
    // cannotStart also when the console ended before the command ran in it.
    StartError startError = StartError::none;
    std::string console;          // the console command that was tried
    std::optional<int> exitCode;  // the command's, when it was seen to end
    bool consoleClosed = false;   // its console was closed before the command ended
    bool windowGone = false;      // the wait stopped because the window was closed
};

// Starts `prefix` and `command` through `runner` and returns once that command has ended, processing
// window events all the while. Each call keeps its own process, so calls may nest.
RunOutcome RunAndWait(CommandRunner& runner, EventPump& events, const std::string& prefix, const std::string& command);

// Five seconds of elapsed time, processing window events; returns early when the window is gone.
void FixedPause(const Clock& clock, EventPump& events);

}  // namespace pellomir::platform
