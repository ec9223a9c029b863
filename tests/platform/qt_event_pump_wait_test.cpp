// The waits over the window's real event loop: timers fire inside them and a finished process ends
// them, also when one wait runs inside another.
#ifdef PELLOMIR_TEST_WITH_QT

#include <QCoreApplication>
#include <QTimer>
#include <filesystem>

#include <gtest/gtest.h>

#include "app/qt/qt_event_pump.h"
#include "platform/posix/posix_clock.h"
#include "platform/posix/posix_runner.h"
#include "platform/posix/terminal_choice.h"
#include "platform/wait.h"
#include "tests/support/system_test_support.h"

namespace pellomir::platform::posix {
namespace {

using testing::TempFolder;

constexpr const char* kPrefix = "/bin/sh -c";

class QtWaits : public ::testing::Test {
protected:
    int argc = 1;
    char name[16] = "platform-tests";
    char* argv[2] = {name, nullptr};
    QCoreApplication application{argc, argv};
    TempFolder programFolder;
    testing::QuietTerminal terminal;
    PosixRunner runner{programFolder.path(), PELLOMIR_TEST_COMMAND_WRAPPER};
    app::QtEventPump pump;
};

TEST_F(QtWaits, ATimerDuringALongCommandRunsItsHandlerInsideTheWait) {
    bool handlerRan = false;
    bool commandStillRan = false;
    QTimer::singleShot(200, [&] {
        commandStillRan = !std::filesystem::exists(programFolder.file("done"));
        handlerRan = true;
    });
    const RunOutcome outcome = RunAndWait(runner, pump, kPrefix, "sleep 1; touch done; exit 9");
    EXPECT_TRUE(handlerRan);
    EXPECT_TRUE(commandStillRan);
    EXPECT_EQ(outcome.exitCode, 9);
}

// The window's pump, its sleeps counted.
class CountingPump : public EventPump {
public:
    void processPendingEvents() override { pump.processPendingEvents(); }
    void waitForEvents(std::optional<std::chrono::milliseconds> limit, NativeWaitHandle wake) override {
        ++sleeps;
        pump.waitForEvents(limit, wake);
    }
    bool windowGone() const override { return false; }

    app::QtEventPump pump;
    int sleeps = 0;
};

TEST_F(QtWaits, WithNothingHappeningTheWaitsSleepUntilTheirEnd) {
    CountingPump counting;
    const RunOutcome outcome = RunAndWait(runner, counting, kPrefix, "sleep 1; exit 3");
    EXPECT_EQ(outcome.exitCode, 3);
    // Woken by the command's start, its end and its terminal's end, nothing else.
    EXPECT_LE(counting.sleeps, 4);

    PosixClock clock;
    CountingPump pausing;
    FixedPause(clock, pausing);
    EXPECT_LE(pausing.sleeps, 2);
}

TEST_F(QtWaits, AWaitAndAPauseInsideAWaitEachEndOnTheirOwn) {
    std::optional<RunOutcome> inner;
    bool pauseEnded = false;
    PosixClock clock;
    QTimer::singleShot(100, [&] { inner = RunAndWait(runner, pump, kPrefix, "sleep 0.5; exit 4"); });
    QTimer::singleShot(150, [&] {
        FixedPause(clock, pump);
        pauseEnded = true;
    });
    const RunOutcome outer = RunAndWait(runner, pump, kPrefix, "sleep 0.3; exit 2");
    ASSERT_TRUE(inner);
    EXPECT_EQ(inner->exitCode, 4);
    EXPECT_EQ(outer.exitCode, 2);
    EXPECT_TRUE(pauseEnded);
}

}  // namespace
}  // namespace pellomir::platform::posix

#endif
