#include "platform/win32/win32_message_pump.h"

#include <windows.h>

#include <algorithm>

namespace pellomir::platform::win32 {

void waitForMessagesOr(NativeWaitHandle wake, std::optional<std::chrono::milliseconds> limit) {
    HANDLE handle = reinterpret_cast<HANDLE>(wake);
    const DWORD count = wake == kNoWaitHandle ? 0 : 1;
    const DWORD timeout = limit ? static_cast<DWORD>(std::max<long long>(limit->count(), 0)) : INFINITE;
    // MWMO_INPUTAVAILABLE: a message already in the queue ends the sleep even when an earlier look
    // at the queue has seen it.
    ::MsgWaitForMultipleObjectsEx(count, count ? &handle : nullptr, timeout, QS_ALLINPUT, MWMO_INPUTAVAILABLE);
}

void Win32MessagePump::processPendingEvents() {
    MSG message;
    while (!gone_ && ::PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
        if (message.message == WM_QUIT) {
            gone_ = true;
            ::PostQuitMessage(static_cast<int>(message.wParam));
            break;
        }
        if (!preTranslate(&message)) {
            ::TranslateMessage(&message);
            ::DispatchMessageW(&message);
        }
    }
}

bool Win32MessagePump::preTranslate(void*) {
    return false;
}

void Win32MessagePump::waitForEvents(std::optional<std::chrono::milliseconds> limit, NativeWaitHandle wake) {
    waitForMessagesOr(wake, limit);
}

}  // namespace pellomir::platform::win32
