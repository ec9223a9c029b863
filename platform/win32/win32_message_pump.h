// The waits of a Win32 window: its messages are the window events, and a wait sleeps in
// MsgWaitForMultipleObjectsEx on them and on one handle, such as the process of a running command.
#pragma once

#include <chrono>
#include <optional>

#include "platform/services.h"

namespace pellomir::platform::win32 {

// Sleeps until a message for this thread is waiting, `wake` is signalled, or `limit` has passed.
// With no limit there is no timer at all.
void waitForMessagesOr(NativeWaitHandle wake, std::optional<std::chrono::milliseconds> limit);

// The event pump over this thread's message queue. A WM_QUIT taken from the queue inside a wait
// means the window is gone; it is posted again, so that the program's own message loop ends too.
class Win32MessagePump : public EventPump {
public:
    void processPendingEvents() override;
    void waitForEvents(std::optional<std::chrono::milliseconds> limit, NativeWaitHandle wake) override;
    bool windowGone() const override { return gone_; }
    // For a window closed by other means than WM_QUIT.
    void markWindowGone() { gone_ = true; }

protected:
    // A window may take a message (a MSG) for itself first, dialog keys for one: true when it did.
    virtual bool preTranslate(void* message);

private:
    bool gone_ = false;
};

}  // namespace pellomir::platform::win32
