// A command in the terminal emulator that a user without PELLOMIR_TERMINAL gets, on a real X server:
// the terminal opens, runs the command in the program folder, and the wait ends with it while the
// Qt event loop keeps running.
#include <gtest/gtest.h>

#include <QApplication>
#include <QTimer>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "app/qt/qt_event_pump.h"
#include "platform/posix/posix_runner.h"
#include "platform/posix/terminal_choice.h"
#include "platform/wait.h"

namespace pellomir::e2e {
namespace {

namespace fs = std::filesystem;

TEST(RealTerminal, CommandRunsInTheFoundTerminalAndTheWaitEndsWithIt) {
    ASSERT_NE(std::getenv("DISPLAY"), nullptr) << "runs under xvfb-run";
    unsetenv("PELLOMIR_TERMINAL");
    const auto argv = platform::posix::terminalFromEnvironment();
    ASSERT_TRUE(argv) << "a terminal emulator is installed";

    const fs::path folder = fs::temp_directory_path() / ("pellomir-terminal-" + std::to_string(::getpid()));
    fs::create_directories(folder);
    platform::posix::PosixRunner runner(folder.string(), PELLOMIR_TEST_COMMAND_WRAPPER);
    app::QtEventPump pump;

    int ticks = 0;
    QTimer ticker;
    QObject::connect(&ticker, &QTimer::timeout, [&ticks] { ++ticks; });
    ticker.start(100);

    const auto started = std::chrono::steady_clock::now();
    const platform::RunOutcome outcome =
        platform::RunAndWait(runner, pump, "/bin/sh -c", "sleep 1; pwd > ran.txt; echo \"$HOME\" >> ran.txt");
    const auto waited = std::chrono::steady_clock::now() - started;

    EXPECT_EQ(outcome.startError, platform::StartError::none) << (*argv)[0];
    std::ifstream ran(folder / "ran.txt");
    std::stringstream text;
    text << ran.rdbuf();
    EXPECT_EQ(text.str(), folder.string() + "\n" + std::getenv("HOME") + "\n") << "terminal: " << (*argv)[0];
    EXPECT_GE(waited, std::chrono::seconds(1)) << "the wait lasted as long as the command";
    EXPECT_GE(ticks, 5) << "the event loop ran during the wait";
    fs::remove_all(folder);
}

}  // namespace
}  // namespace pellomir::e2e

int main(int argc, char* argv[]) {
    QApplication application(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
