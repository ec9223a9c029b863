// The host-neutral part of the scripted pump: passes, actions and the counting of waits. The sleep
// itself is each host's own (sleepOnWakeHandle).
#include <stdexcept>
#include <thread>

#include "tests/support/system_test_support.h"

namespace pellomir::platform::testing {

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

void ScriptedPump::waitForEvents(std::optional<std::chrono::milliseconds> limit, NativeWaitHandle wake) {
    ++waits_;
    waitsWithLimit_ += limit ? 1 : 0;
    if (wake == kNoWaitHandle) {
        if (!limit) {
            throw std::logic_error("a wait with neither a wake handle nor a limit sleeps for ever");
        }
        std::this_thread::sleep_for(*limit);
        return;
    }
    ++waitsWithWake_;
    sleepOnWakeHandle(wake, limit);
}

}  // namespace pellomir::platform::testing
