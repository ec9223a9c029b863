#include <poll.h>

#include <chrono>
#include <filesystem>
#include <thread>

#include <gtest/gtest.h>

#include "platform/posix/posix_clock.h"
#include "platform/posix/posix_runner.h"
#include "platform/posix/terminal_choice.h"
#include "platform/wait.h"
#include "tests/support/system_test_support.h"

namespace pellomir::platform::posix {
namespace {

using testing::readText;
using testing::ScopedEnvironment;
using testing::ScriptedPump;
using testing::TempFolder;

constexpr const char* kPrefix = "/bin/sh -c";

// A terminal that shows nothing and runs the command as it is: env passes its arguments on.
class RealRuns : public ::testing::Test {
protected:
    TempFolder programFolder;
    ScopedEnvironment terminal{kTerminalSetting, std::string("env")};
    PosixRunner runner{programFolder.path()};
    ScriptedPump pump;
};

TEST_F(RealRuns, ReturnsWithTheCommandsExitCode) {
    for (int code : {0, 1, 3}) {
        SCOPED_TRACE(code);
        const RunOutcome outcome = RunAndWait(runner, pump, kPrefix, "exit " + std::to_string(code));
        EXPECT_EQ(outcome.startError, StartError::none);
        EXPECT_EQ(outcome.exitCode, code);
        EXPECT_FALSE(outcome.windowGone);
    }
}

TEST_F(RealRuns, ACommandKilledBySignalEndsTheWaitToo) {
    const RunOutcome outcome = RunAndWait(runner, pump, kPrefix, "kill -9 $$");
    EXPECT_EQ(outcome.exitCode, 128 + 9);
}

TEST_F(RealRuns, ACommandThatCannotStartReturnsAfterOneEventPass) {
    ScopedEnvironment missing{kTerminalSetting, programFolder.file("no-such-terminal") + " -e"};
    const RunOutcome outcome = RunAndWait(runner, pump, kPrefix, "exit 0");
    EXPECT_EQ(outcome.startError, StartError::cannotStart);
    EXPECT_EQ(outcome.exitCode, std::nullopt);
    EXPECT_EQ(pump.passes(), 1);
    EXPECT_EQ(pump.waits(), 0);
}

TEST_F(RealRuns, AMissingProgramFolderIsAStartThatFails) {
    PosixRunner nowhere(programFolder.file("missing"));
    const RunOutcome outcome = RunAndWait(nowhere, pump, kPrefix, "exit 0");
    EXPECT_EQ(outcome.startError, StartError::cannotStart);
    EXPECT_EQ(pump.passes(), 1);
}

TEST_F(RealRuns, NoTerminalAnywhereIsNoConsole) {
    ScopedEnvironment noSetting{kTerminalSetting, std::nullopt};
    ScopedEnvironment emptyPath{"PATH", std::string("")};
    const RunOutcome outcome = RunAndWait(runner, pump, kPrefix, "exit 0");
    EXPECT_EQ(outcome.startError, StartError::noConsole);
    EXPECT_EQ(outcome.exitCode, std::nullopt);
    EXPECT_EQ(pump.passes(), 1);
}

TEST_F(RealRuns, TheCommandReachesTheInterpreterAsOneArgument) {
    // Parsed once, by the interpreter: another shell on the way would have split or expanded it.
    const RunOutcome outcome =
        RunAndWait(runner, pump, kPrefix, "printf '%s|' \"a  b\" 'c$HOME' \"d'e\" > arguments.txt");
    EXPECT_EQ(outcome.exitCode, 0);
    EXPECT_EQ(readText(programFolder.file("arguments.txt")), "a  b|c$HOME|d'e|");
}

TEST_F(RealRuns, TheCommandStartsInTheProgramFolderWithThisProgramsEnvironment) {
    ScopedEnvironment mark{"PELLOMIR_TEST_MARK", std::string("seen by the child")};
    const RunOutcome outcome =
        RunAndWait(runner, pump, kPrefix, "pwd -P > where.txt; printf %s \"$PELLOMIR_TEST_MARK\" > mark.txt");
    EXPECT_EQ(outcome.exitCode, 0);
    EXPECT_EQ(readText(programFolder.file("where.txt")),
              std::filesystem::canonical(programFolder.path()).string() + "\n");
    EXPECT_EQ(readText(programFolder.file("mark.txt")), "seen by the child");
}

TEST_F(RealRuns, TheSettingIsReadAtEachStart) {
    EXPECT_EQ(RunAndWait(runner, pump, kPrefix, "exit 4").exitCode, 4);
    {
        ScopedEnvironment missing{kTerminalSetting, std::string("/no/such/terminal")};
        EXPECT_EQ(RunAndWait(runner, pump, kPrefix, "exit 4").startError, StartError::cannotStart);
    }
    EXPECT_EQ(RunAndWait(runner, pump, kPrefix, "exit 5").exitCode, 5);
}

TEST_F(RealRuns, AClickDuringALongCommandRunsItsHandlerToItsEndInsideTheWait) {
    bool handlerEnded = false;
    bool commandRanDuringHandler = false;
    int passesWhenHandlerEnded = 0;
    pump.inPass(2, [&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        commandRanDuringHandler = !std::filesystem::exists(programFolder.file("done"));
        handlerEnded = true;
        passesWhenHandlerEnded = pump.passes();
    });
    const RunOutcome outcome = RunAndWait(runner, pump, kPrefix, "sleep 1; touch done");
    EXPECT_EQ(outcome.exitCode, 0);
    EXPECT_TRUE(handlerEnded);
    EXPECT_TRUE(commandRanDuringHandler);
    EXPECT_TRUE(std::filesystem::exists(programFolder.file("done")));
    // The wait went on with its cycles after the handler, and slept on the process between them.
    EXPECT_GT(pump.passes(), passesWhenHandlerEnded);
    EXPECT_GT(pump.waitsWithWakeHandle(), 0);
}

TEST_F(RealRuns, NestedWaitsEachEndOnTheirOwnProcess) {
    struct Case {
        const char* name;
        const char* outer;
        const char* inner;
    };
    const Case cases[] = {
        {"outer ends first", "sleep 0.3; exit 3", "sleep 1; exit 5"},
        {"inner ends first", "sleep 1; exit 3", "sleep 0.2; exit 5"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScriptedPump nestingPump;
        std::optional<RunOutcome> inner;
        nestingPump.inPass(2, [&] { inner = RunAndWait(runner, nestingPump, kPrefix, c.inner); });
        const RunOutcome outer = RunAndWait(runner, nestingPump, kPrefix, c.outer);
        ASSERT_TRUE(inner);
        EXPECT_EQ(inner->exitCode, 5);
        EXPECT_EQ(outer.exitCode, 3);
    }
}

TEST_F(RealRuns, AFixedPauseInsideAWaitEndsOnItsOwnTime) {
    PosixClock clock;
    std::chrono::steady_clock::duration pauseLength{};
    pump.inPass(1, [&] {
        const auto start = std::chrono::steady_clock::now();
        FixedPause(clock, pump);
        pauseLength = std::chrono::steady_clock::now() - start;
    });
    // The command ends during the pause; the wait sees that once the pause is over.
    const RunOutcome outcome = RunAndWait(runner, pump, kPrefix, "sleep 0.2; exit 6");
    EXPECT_GE(pauseLength, kFixedPauseLength);
    EXPECT_EQ(outcome.exitCode, 6);
}

TEST_F(RealRuns, AClosedWindowStopsTheWait) {
    pump.windowGoneFromPass(2);
    const RunOutcome outcome = RunAndWait(runner, pump, kPrefix, "sleep 0.5");
    EXPECT_TRUE(outcome.windowGone);
    EXPECT_EQ(pump.passes(), 2);
}

TEST_F(RealRuns, TheEndSignalBecomesReadableWhenTheProcessEnds) {
    StartResult started = runner.start(kPrefix, "sleep 0.2; exit 2");
    ASSERT_TRUE(started.process);
    const NativeWaitHandle signal = started.process->endSignal();
    ASSERT_NE(signal, kNoWaitHandle);
    EXPECT_FALSE(started.process->hasEnded());
    pollfd ready{static_cast<int>(signal), POLLIN, 0};
    ASSERT_EQ(::poll(&ready, 1, 30000), 1);
    EXPECT_TRUE(started.process->hasEnded());
    EXPECT_EQ(started.process->exitCode(), 2);
    // Asking again changes nothing.
    EXPECT_TRUE(started.process->hasEnded());
    EXPECT_EQ(started.process->exitCode(), 2);
}

TEST(FixedPause, WithARealClockLastsAtLeastFiveSeconds) {
    PosixClock clock;
    ScriptedPump pump;
    const auto start = std::chrono::steady_clock::now();
    FixedPause(clock, pump);
    EXPECT_GE(std::chrono::steady_clock::now() - start, kFixedPauseLength);
    EXPECT_GT(pump.passes(), 0);
}

TEST(FixedPause, ReturnsAtOnceWhenTheWindowIsGone) {
    PosixClock clock;
    ScriptedPump pump;
    pump.windowGoneFromPass(3);
    const auto start = std::chrono::steady_clock::now();
    FixedPause(clock, pump);
    EXPECT_EQ(pump.passes(), 3);
    EXPECT_LT(std::chrono::steady_clock::now() - start, kFixedPauseLength);
}

// A program that stands in for a terminal emulator.
void makeProgram(const std::string& path) {
    testing::writeText(path, "#!/bin/sh\n");
    std::filesystem::permissions(path, std::filesystem::perms(0755));
}

// Terminal emulators on a PATH of their own.
class TerminalChoice : public ::testing::Test {
protected:
    void program(const std::string& name) { makeProgram(bin.file(name)); }
    void link(const std::string& name, const std::string& target) {
        std::filesystem::create_symlink(target, bin.file(name));
    }
    std::optional<std::vector<std::string>> found() { return terminalCommand(nullptr, bin.path().c_str()); }

    TempFolder bin;
};

TEST_F(TerminalChoice, TheSettingIsSplitIntoWords) {
    using Words = std::vector<std::string>;
    EXPECT_EQ(terminalCommand("xterm -e", ""), (Words{"xterm", "-e"}));
    EXPECT_EQ(terminalCommand("  gnome-terminal\t--wait  -- ", ""), (Words{"gnome-terminal", "--wait", "--"}));
    // A blank setting counts as none.
    program("konsole");
    EXPECT_EQ(terminalCommand(" ", bin.path().c_str()), (Words{bin.file("konsole"), "--nofork", "-e"}));
}

TEST_F(TerminalChoice, KnownEmulatorsComeWithTheFlagsThatKeepThemWaiting) {
    using Words = std::vector<std::string>;
    struct Case {
        const char* name;
        Words flags;
    };
    const Case cases[] = {
        {"xterm", {"-e"}},
        {"konsole", {"--nofork", "-e"}},
        {"gnome-terminal", {"--wait", "--"}},
        {"xfce4-terminal", {"--disable-server", "-x"}},
        {"mate-terminal", {"--disable-factory", "-x"}},
        {"lxterminal", {"-e"}},
        {"qterminal", {"-e"}},
        {"terminator", {"-x"}},
        {"kitty", {}},
        {"alacritty", {"-e"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempFolder alone;
        const std::string path = alone.file(c.name);
        makeProgram(path);
        Words expected{path};
        expected.insert(expected.end(), c.flags.begin(), c.flags.end());
        EXPECT_EQ(terminalCommand(nullptr, alone.path().c_str()), expected);
    }
}

TEST_F(TerminalChoice, TheFirstKnownOneOnThePathIsTaken) {
    TempFolder second;
    program("konsole");
    const std::string xterm = second.file("xterm");
    makeProgram(xterm);
    // xterm comes before konsole in preference, whichever folder holds it.
    const std::string path = bin.path() + ":" + second.path();
    EXPECT_EQ(terminalCommand(nullptr, path.c_str()), (std::vector<std::string>{xterm, "-e"}));
}

TEST_F(TerminalChoice, ProgramsThatCannotRunAndEmptyPathsAreSkipped) {
    testing::writeText(bin.file("xterm"), "not a program");
    std::filesystem::permissions(bin.file("xterm"), std::filesystem::perms(0644));
    std::filesystem::create_directory(bin.file("konsole"));
    EXPECT_EQ(found(), std::nullopt);
    EXPECT_EQ(terminalCommand(nullptr, ""), std::nullopt);
    EXPECT_EQ(terminalCommand(nullptr, nullptr), std::nullopt);
    EXPECT_EQ(terminalCommand(nullptr, "::"), std::nullopt);
}

TEST_F(TerminalChoice, TheDebianAlternativeTakesTheFlagsOfItsTarget) {
    using Words = std::vector<std::string>;
    {
        SCOPED_TRACE("gnome-terminal behind its wrapper");
        TempFolder folder;
        for (const char* name : {"gnome-terminal", "gnome-terminal.wrapper"}) {
            makeProgram(folder.file(name));
        }
        std::filesystem::create_symlink(folder.file("gnome-terminal.wrapper"), folder.file("alternative"));
        std::filesystem::create_symlink(folder.file("alternative"), folder.file("x-terminal-emulator"));
        EXPECT_EQ(terminalCommand(nullptr, folder.path().c_str()),
                  (Words{folder.file("gnome-terminal"), "--wait", "--"}));
    }
    {
        SCOPED_TRACE("an xterm wrapper, preferred over another emulator on the path");
        TempFolder folder;
        for (const char* name : {"lxterm", "konsole"}) {
            makeProgram(folder.file(name));
        }
        std::filesystem::create_symlink(folder.file("lxterm"), folder.file("x-terminal-emulator"));
        EXPECT_EQ(terminalCommand(nullptr, folder.path().c_str()), (Words{folder.file("lxterm"), "-e"}));
    }
    {
        SCOPED_TRACE("an unknown target gives way to a known emulator");
        program("foot");
        link("x-terminal-emulator", bin.file("foot"));
        program("konsole");
        EXPECT_EQ(found(), (Words{bin.file("konsole"), "--nofork", "-e"}));
        std::filesystem::remove(bin.file("konsole"));
        EXPECT_EQ(found(), (Words{bin.file("x-terminal-emulator"), "-e"}));
    }
}

TEST(RunnerCommandLine, IsTerminalWordsPrefixWordsAndTheCommandAsOneArgument) {
    ScopedEnvironment terminal{kTerminalSetting, std::string("xterm -e")};
    EXPECT_EQ(
        PosixRunner::commandLine("/bin/sh -c", "'/a b/openssl' genrsa -out '/a b/ca.key' 2048"),
        (std::vector<std::string>{"xterm", "-e", "/bin/sh", "-c", "'/a b/openssl' genrsa -out '/a b/ca.key' 2048"}));
}

}  // namespace
}  // namespace pellomir::platform::posix
