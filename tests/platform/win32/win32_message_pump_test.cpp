// The window's waits on Win32: asleep on the message queue and the command's process, nothing else.
#include "platform/win32/win32_message_pump.h"

#include <windows.h>

#include <gtest/gtest.h>

#include "platform/wait.h"
#include "platform/win32/win32_runner.h"
#include "tests/support/system_test_support.h"

namespace pellomir::platform::win32 {
namespace {

// A message-only window that counts what reaches it.
class CountingWindow {
public:
    CountingWindow() {
        WNDCLASSW windowClass{};
        windowClass.lpfnWndProc = &CountingWindow::procedure;
        windowClass.hInstance = ::GetModuleHandleW(nullptr);
        windowClass.lpszClassName = L"PellomirCountingWindow";
        ::RegisterClassW(&windowClass);
        handle = ::CreateWindowExW(0, windowClass.lpszClassName, L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr,
                                   windowClass.hInstance, nullptr);
        ::SetWindowLongPtrW(handle, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
    }
    ~CountingWindow() { ::DestroyWindow(handle); }

    HWND handle = nullptr;
    int posted = 0;
    int ticks = 0;

private:
    static LRESULT CALLBACK procedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
        auto* self = reinterpret_cast<CountingWindow*>(::GetWindowLongPtrW(window, GWLP_USERDATA));
        if (self != nullptr && message == WM_APP) {
            ++self->posted;
            return 0;
        }
        if (self != nullptr && message == WM_TIMER) {
            ++self->ticks;
            return 0;
        }
        return ::DefWindowProcW(window, message, wParam, lParam);
    }
};

TEST(Win32MessagePump, AWaitWithoutALimitEndsOnAMessageOrTheProcessEnd) {
    CountingWindow window;
    Win32MessagePump pump;
    // A message that came before the sleep ends it; the next pass hands it to its window.
    ::PostMessageW(window.handle, WM_APP, 0, 0);
    waitForMessagesOr(kNoWaitHandle, std::nullopt);
    pump.processPendingEvents();
    EXPECT_EQ(window.posted, 1);

    testing::TempFolder folder;
    Win32Runner runner(folder.path());
    StartResult started = runner.start("cmd.exe /c", "exit 0");
    ASSERT_TRUE(started.process);
    waitForMessagesOr(started.process->endSignal(), std::nullopt);
    EXPECT_TRUE(started.process->hasEnded()) << "woken by the end of the process, not before";
    EXPECT_EQ(started.process->exitCode(), 0);
}

TEST(Win32MessagePump, TheWindowKeepsItsMessagesWhileACommandRuns) {
    CountingWindow window;
    Win32MessagePump pump;
    testing::TempFolder folder;
    Win32Runner runner(folder.path());
    ::SetTimer(window.handle, 1, 100, nullptr);
    const RunOutcome outcome = RunAndWait(runner, pump, "cmd.exe /c", "ping -n 3 127.0.0.1 >nul");
    ::KillTimer(window.handle, 1);
    EXPECT_EQ(outcome.exitCode, 0);
    EXPECT_FALSE(outcome.windowGone);
    EXPECT_GE(window.ticks, 5) << "two seconds of a 100 ms timer, handled inside the wait";
}

TEST(Win32MessagePump, AQuitInsideAWaitStopsItAndReachesTheProgramsOwnLoop) {
    Win32MessagePump pump;
    testing::TempFolder folder;
    Win32Runner runner(folder.path());
    ::PostQuitMessage(3);
    const RunOutcome outcome = RunAndWait(runner, pump, "cmd.exe /c", "ping -n 2 127.0.0.1 >nul");
    EXPECT_TRUE(outcome.windowGone);
    EXPECT_TRUE(pump.windowGone());
    MSG message;
    ASSERT_TRUE(::PeekMessageW(&message, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE));
    EXPECT_EQ(message.wParam, 3u);
}

}  // namespace
}  // namespace pellomir::platform::win32
