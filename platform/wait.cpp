#include "platform/wait.h"

#include <algorithm>

namespace pellomir::platform {

// Why a wait that sleeps with no timer cannot hang on a missed wake-up: every cycle looks at the
// process (hasEnded) before it sleeps, and the sleep is on a level, not an edge. The end signal stays
// readable from the moment the process has something to report until hasEnded() has taken it in, so
// an end that comes between the look and the sleep, or while a nested wait slept on its own handle,
// ends the next sleep at once. Window events wake the sleep the same way: events posted before it
// leave the event queue non-empty, and the dispatcher does not block on a non-empty queue.
RunOutcome RunAndWait(CommandRunner& runner, EventPump& events, const std::string& prefix, const std::string& command) {
    RunOutcome outcome;
    StartResult started = runner.start(prefix, command);
    outcome.startError = started.error;
    outcome.console = std::move(started.console);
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
        const NativeWaitHandle signal = started.process->endSignal();
        events.waitForEvents(signal == kNoWaitHandle ? std::optional(kRecheckWithoutEndSignal) : std::nullopt, signal);
    }
    if (started.process && started.process->hasEnded()) {
        outcome.exitCode = started.process->exitCode();
        outcome.consoleClosed = started.process->consoleClosed();
        if (started.process->neverStarted()) {
            outcome.startError = StartError::cannotStart;
        }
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
        // One timer for what is left: a window event that wakes the sleep earlier leads to a new
        // timer for the rest.
        const auto remaining = std::chrono::ceil<std::chrono::milliseconds>(kFixedPauseLength - elapsed);
        events.waitForEvents(std::max(remaining, std::chrono::milliseconds(1)), kNoWaitHandle);
    }
}

}  // namespace pellomir::platform
