#include "app/win32/message_loop.h"

namespace pellomir::app::win32 {
namespace {

void dispatch(HWND window, MSG& message) {
    if (window != nullptr && IsWindow(window) && IsDialogMessageW(window, &message)) {
        return;
    }
    TranslateMessage(&message);
    DispatchMessageW(&message);
}

}  // namespace

void handlePendingMessages(HWND window) {
    MSG message;
    while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
        if (message.message == WM_QUIT) {
            // The main loop ends the program once the handler that waits here has returned.
            PostQuitMessage(static_cast<int>(message.wParam));
            return;
        }
        dispatch(window, message);
    }
}

int runMessageLoop(HWND window) {
    MSG message;
    while (GetMessageW(&message, nullptr, 0, 0) > 0) {
        dispatch(window, message);
    }
    return static_cast<int>(message.wParam);
}

}  // namespace pellomir::app::win32
