// The Qt event loop as the waits use it: pending events are handled, and a wait sleeps in the event
// dispatcher until an event, the wake handle (a file descriptor) or the limit.
#pragma once

#include "platform/services.h"

namespace pellomir::app {

class QtEventPump : public platform::EventPump {
public:
    void processPendingEvents() override;
    void waitForEvents(std::optional<std::chrono::milliseconds> limit, platform::NativeWaitHandle wake) override;
    bool windowGone() const override { return false; }
};

}  // namespace pellomir::app
