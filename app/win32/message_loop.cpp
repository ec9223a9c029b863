#include "app/win32/message_loop.h"

namespace pellomir::app::win32 {
namespace {

bool isDialogKey(HWND window, MSG& message) {
    return window != nullptr && IsWindow(window) && IsDialogMessageW(window, &message);
}

}  // namespace

bool WindowMessagePump::preTranslate(void* message) {
    return isDialogKey(window_, *static_cast<MSG*>(message));
}

int runMessageLoop(HWND window) {
    MSG message;
    while (GetMessageW(&message, nullptr, 0, 0) > 0) {
        if (!isDialogKey(window, message)) {
            TranslateMessage(&message);
            DispatchMessageW(&message);
        }
    }
    return static_cast<int>(message.wParam);
}

}  // namespace pellomir::app::win32
