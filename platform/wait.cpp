#include "platform/wait.h"

#include <algorithm>

namespace pellomir::platform {

RunOutcome RunAndWait(CommandRunner& runner, EventPump& events, const std::string& prefix, const std::string& command) {
    RunOutcome outcome;
    StartResult started = runner.start(prefix, command);
    outcome.startError = started.error;
    // Every call processes events at least once, even when nothing could be started.
    for (;;) {
        const bool ended = !started.process || started.process->hasEnded();
        events.processPendingEvents();
        if (events.windowGone()) {
            outcome.windowGone = true;
            break;
        }
        if (ended) {
            break;
        }
        events.waitForEvents(kWaitCycleBound, started.process->endSignal());
    }
    if (started.process && started.process->hasEnded()) {
        outcome.exitCode = started.process->exitCode();
    }
    return outcome;
}

void FixedPause(const Clock& clock, EventPump& events) {
    const auto start = clock.now();
    for (;;) {
        const auto elapsed = clock.now() - start;
        if (elapsed >= kFixedPauseLength || events.windowGone()) {
            return;
        }
        events.processPendingEvents();
        if (events.windowGone()) {
            return;
        }
        const auto remaining = std::chrono::ceil<std::chrono::milliseconds>(kFixedPauseLength - elapsed);
        events.waitForEvents(std::clamp(remaining, std::chrono::milliseconds(1), kWaitCycleBound), kNoWaitHandle);
    }
}

}  // namespace pellomir::platform
