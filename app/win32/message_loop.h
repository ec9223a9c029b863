// The window's messages, as the main loop and the waits of a run handle them. Keyboard navigation
// (Tab, the arrow keys within the option pair) goes through the dialog manager, as in a dialog box.
#pragma once

#include <windows.h>

#include "platform/win32/win32_message_pump.h"

namespace pellomir::app::win32 {

// The waits' event pump over the window's messages.
class WindowMessagePump : public platform::win32::Win32MessagePump {
public:
    void setWindow(HWND window) { window_ = window; }

protected:
    bool preTranslate(void* message) override;

private:
    HWND window_ = nullptr;
};

// The main loop: runs until the quit message, and returns its exit code.
int runMessageLoop(HWND window);

}  // namespace pellomir::app::win32
