// The window's messages, as the main loop and the waits of a run handle them. Keyboard navigation
// (Tab, the arrow keys within the option pair) goes through the dialog manager, as in a dialog box.
#pragma once

#include <windows.h>

#include <chrono>

#include "platform/services.h"

namespace pellomir::app::win32 {

// Handles every waiting message, then returns. A quit message is left for the main loop.
void handlePendingMessages(HWND window);
// The main loop: runs until the quit message, and returns its exit code.
int runMessageLoop(HWND window);

}  // namespace pellomir::app::win32
