#include <poll.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <sstream>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "platform/posix/posix_clock.h"
#include "platform/posix/posix_runner.h"
#include "platform/posix/terminal_choice.h"
#include "platform/wait.h"
#include "tests/support/system_test_support.h"
#include "tests/support/window_texts.h"

namespace pellomir::platform::posix {
namespace {

using testing::readText;
using testing::ScopedEnvironment;
using testing::ScriptedPump;
using testing::TempFolder;

constexpr const char* kPrefix = "/bin/sh -c";
const std::string kWrapper = PELLOMIR_TEST_COMMAND_WRAPPER;

// A program that stands in for a terminal emulator: `body` runs with the terminal's arguments.
void makeProgram(const std::string& path, const std::string& body = "") {
    testing::writeText(path, "#!/bin/sh\n" + body + "\n");
    std::filesystem::permissions(path, std::filesystem::perms(0755));
}

// Processes of this program that have ended and were never reaped.
std::vector<std::string> zombieChildren() {
    std::vector<std::string> zombies;
    for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
        const std::string stat = readText(entry.path().string() + "/stat");
        const auto close = stat.rfind(')');
        if (close == std::string::npos) {
            continue;
        }
        std::istringstream fields(stat.substr(close + 2));
        char state = 0;
        pid_t parent = 0;
        fields >> state >> parent;
        if (state == 'Z' && parent == ::getpid()) {
            zombies.push_back(stat);
        }
    }
    return zombies;
}

// Real commands through the real wrapper, in a terminal that shows nothing and runs its arguments
// with no input, or in one given by a test. The private channels land in a folder of their own.
class RealRuns : public ::testing::Test {
protected:
    void TearDown() override {
        EXPECT_TRUE(std::filesystem::is_empty(channels.path())) << "a private channel was left behind";
    }
    // Installs a terminal whose script is `body`.
    void terminal(const std::string& body) {
        makeProgram(bin.file("terminal"), body);
        terminalSetting.emplace(kTerminalSetting, bin.file("terminal"));
    }

    TempFolder programFolder;
    TempFolder bin;
    TempFolder channels;
    ScopedEnvironment temporaryFolder{"TMPDIR", channels.path()};
    std::optional<ScopedEnvironment> terminalSetting;
    PosixRunner runner{programFolder.path(), kWrapper};
    ScriptedPump pump;

    void SetUp() override { terminal(R"(exec "$@" </dev/null >/dev/null)"); }
};

TEST_F(RealRuns, ReturnsWithTheCommandsExitCode) {
    struct Case {
        const char* name;
        const char* command;
        std::optional<int> code;
    };
    const Case cases[] = {
        {"success", "exit 0", 0},
        {"failure", "exit 1", 1},
        {"another code", "exit 3", 3},
        {"ended by a signal", "kill -9 $$", 128 + 9},
        {"a program that cannot run", "exec /no/such/program", 127},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const RunOutcome outcome = RunAndWait(runner, pump, kPrefix, c.command);
        EXPECT_EQ(outcome.startError, StartError::none);
        EXPECT_EQ(outcome.exitCode, c.code);
        EXPECT_FALSE(outcome.windowGone);
        EXPECT_TRUE(std::filesystem::is_empty(channels.path()));
    }
}

TEST_F(RealRuns, AFailedCommandKeepsItsConsoleUntilEnter) {
    // Enter comes a second after the console opens; the output is what the console showed.
    terminal(R"((sleep 1; echo) | "$@" >console.txt 2>&1)");
    struct Case {
        const char* name;
        const char* command;
        int code;
        std::string shown;  // what the window's texts give the console
        bool waitsForEnter;
    };
    const Case cases[] = {
        {"success closes at once", "exit 0", 0, "", false},
        {"failure waits", "exit 1", 1,
         "\n" + pellomir::testing::filledIn(pellomir::testing::windowText("failed command"), "1"), true},
        {"a signal is a failure", "kill -15 $$", 128 + 15,
         "\n" + pellomir::testing::filledIn(pellomir::testing::windowText("failed command"), "143"), true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto start = std::chrono::steady_clock::now();
        const RunOutcome outcome = RunAndWait(runner, pump, kPrefix, c.command);
        const auto waited = std::chrono::steady_clock::now() - start;
        EXPECT_EQ(outcome.exitCode, c.code);
        EXPECT_EQ(readText(programFolder.file("console.txt")), c.shown);
        if (c.waitsForEnter) {
            EXPECT_GE(waited, std::chrono::milliseconds(900));
        } else {
            EXPECT_LT(waited, std::chrono::milliseconds(900));
        }
    }
}

TEST_F(RealRuns, ATerminalThatHandsTheCommandOnAndEndsAtOnceStillWaitsForTheCommand) {
    // Forked twice, out of the terminal's process group and session, and in another folder, as a
    // terminal server would.
    terminal(R"(cd /; (setsid "$@" </dev/null >/dev/null 2>&1 &); exit 0)");
    const auto start = std::chrono::steady_clock::now();
    const RunOutcome outcome = RunAndWait(runner, pump, kPrefix, "sleep 1; touch done; exit 7");
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::seconds(1));
    EXPECT_EQ(outcome.startError, StartError::none);
    EXPECT_EQ(outcome.exitCode, 7);
    EXPECT_TRUE(std::filesystem::exists(programFolder.file("done")));
    // It slept on the end signal alone, with no timer.
    EXPECT_GT(pump.waitsWithWakeHandle(), 0);
    EXPECT_EQ(pump.waitsWithLimit(), 0);
}

TEST_F(RealRuns, ATerminalThatEndsBeforeTheCommandStartsIsAConsoleThatCannotStart) {
    struct Case {
        const char* name;
        const char* body;
    };
    const Case cases[] = {
        {"killed", "kill -9 $$"},
        {"ends with an error", "echo 'cannot open display' >&2; exit 1"},
        {"killed while it starts", "sleep 0.3; kill -9 $$; exec \"$@\""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        terminal(c.body);
        const RunOutcome outcome = RunAndWait(runner, pump, kPrefix, "touch ran");
        EXPECT_EQ(outcome.startError, StartError::cannotStart);
        EXPECT_EQ(outcome.console, bin.file("terminal"));
        EXPECT_EQ(outcome.exitCode, std::nullopt);
        EXPECT_FALSE(std::filesystem::exists(programFolder.file("ran")));
    }
}

TEST_F(RealRuns, AHandOverThatNeverStartsTheCommandEndsAfterItsLimit) {
    terminal("exit 0");
    const auto start = std::chrono::steady_clock::now();
    const RunOutcome outcome = RunAndWait(runner, pump, kPrefix, "touch ran");
    EXPECT_GE(std::chrono::steady_clock::now() - start, kHandOverLimit);
    EXPECT_EQ(outcome.startError, StartError::cannotStart);
    EXPECT_EQ(outcome.exitCode, std::nullopt);
    // The limit is the one timer, and it lives in the end signal.
    EXPECT_EQ(pump.waitsWithLimit(), 0);
}

TEST_F(RealRuns, ACommandThatCannotStartReturnsAfterOneEventPass) {
    struct Case {
        const char* name;
        std::string setting;
        std::string wrapper;
        std::string console;
    };
    const Case cases[] = {
        {"missing terminal", programFolder.file("no-such-terminal") + " -e", kWrapper,
         programFolder.file("no-such-terminal") + " -e"},
        {"terminal not executable", programFolder.file("plain-file"), kWrapper, programFolder.file("plain-file")},
        {"missing wrapper", bin.file("terminal"), programFolder.file("no-wrapper"),
         bin.file("terminal") + " " + programFolder.file("no-wrapper")},
    };
    testing::writeText(programFolder.file("plain-file"), "#!/bin/sh\n");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScopedEnvironment setting{kTerminalSetting, c.setting};
        PosixRunner aside(programFolder.path(), c.wrapper);
        ScriptedPump onePass;
        const RunOutcome outcome = RunAndWait(aside, onePass, kPrefix, "exit 0");
        EXPECT_EQ(outcome.startError, StartError::cannotStart);
        EXPECT_EQ(outcome.console, c.console);
        EXPECT_EQ(outcome.exitCode, std::nullopt);
        EXPECT_EQ(onePass.passes(), 1);
        EXPECT_EQ(onePass.waits(), 0);
    }
}

TEST_F(RealRuns, AMissingProgramFolderIsAStartThatFails) {
    PosixRunner nowhere(programFolder.file("missing"), kWrapper);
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
    // The command runs until the handler lets it end, however fast or slow the terminal starts; it
    // gives up after 30 s, so that a handler that never runs fails the test instead of hanging it.
    pump.inPass(1, [&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        commandRanDuringHandler = !std::filesystem::exists(programFolder.file("done"));
        handlerEnded = true;
        passesWhenHandlerEnded = pump.passes();
        testing::writeText(programFolder.file("released"), "");
    });
    const RunOutcome outcome =
        RunAndWait(runner, pump, kPrefix,
                   "i=0; while [ ! -e released ] && [ $i -lt 600 ]; do sleep 0.05; i=$((i+1)); done; touch done");
    EXPECT_EQ(outcome.exitCode, 0);
    EXPECT_TRUE(handlerEnded);
    EXPECT_TRUE(commandRanDuringHandler);
    EXPECT_TRUE(std::filesystem::exists(programFolder.file("done")));
    // The wait went on with its cycles after the handler, and slept on the command between them:
    // woken by its start, its end and the terminal's end, never by a timer.
    EXPECT_GT(pump.passes(), passesWhenHandlerEnded);
    EXPECT_GT(pump.waitsWithWakeHandle(), 0);
    EXPECT_LE(pump.waits(), 6);
    EXPECT_EQ(pump.waitsWithLimit(), 0);
}

TEST_F(RealRuns, NestedWaitsEachEndOnTheirOwnCommand) {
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

TEST_F(RealRuns, AClosedWindowStopsTheWaitAndLeavesTheCommandToTheUser) {
    pump.windowGoneFromPass(2);
    const RunOutcome outcome = RunAndWait(runner, pump, kPrefix, "sleep 0.5; touch done");
    EXPECT_TRUE(outcome.windowGone);
    EXPECT_EQ(pump.passes(), 2);
    // Nothing of the channel is left, and the command goes on to its end.
    EXPECT_TRUE(std::filesystem::is_empty(channels.path()));
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (!std::filesystem::exists(programFolder.file("done")) && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    EXPECT_TRUE(std::filesystem::exists(programFolder.file("done")));
    // Once its terminal has ended, it is reaped without another wait.
    std::vector<std::string> zombies;
    for (int tries = 0; tries < 100; ++tries) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        zombies = zombieChildren();
        if (zombies.empty()) {
            break;
        }
    }
    EXPECT_TRUE(zombies.empty()) << zombies.front();
}

TEST_F(RealRuns, TheEndSignalWakesOnlyForNews) {
    StartResult started = runner.start(kPrefix, "sleep 0.3; exit 2");
    ASSERT_TRUE(started.process);
    const NativeWaitHandle signal = started.process->endSignal();
    ASSERT_NE(signal, kNoWaitHandle);
    int wakes = 0;
    while (!started.process->hasEnded()) {
        pollfd ready{static_cast<int>(signal), POLLIN, 0};
        ASSERT_EQ(::poll(&ready, 1, 30000), 1);
        ++wakes;
    }
    EXPECT_EQ(started.process->exitCode(), 2);
    EXPECT_FALSE(started.process->neverStarted());
    // The start report, the end report, the closed channel and the terminal's end, in some grouping.
    EXPECT_LE(wakes, 4);
    // Asking again changes nothing.
    EXPECT_TRUE(started.process->hasEnded());
    EXPECT_EQ(started.process->exitCode(), 2);
}

TEST(FixedPause, WithARealClockLastsAtLeastFiveSecondsOnOneTimer) {
    PosixClock clock;
    ScriptedPump pump;
    const auto start = std::chrono::steady_clock::now();
    FixedPause(clock, pump);
    EXPECT_GE(std::chrono::steady_clock::now() - start, kFixedPauseLength);
    EXPECT_GT(pump.passes(), 0);
    // With no window events, one sleep for the whole pause (two where the clock's rounding leaves a
    // last millisecond).
    EXPECT_LE(pump.waits(), 2);
    EXPECT_EQ(pump.waitsWithLimit(), pump.waits());
}

TEST(FixedPause, ReturnsAtOnceWhenTheWindowIsGone) {
    PosixClock clock;
    ScriptedPump pump;
    pump.windowGoneFromPass(1);
    const auto start = std::chrono::steady_clock::now();
    FixedPause(clock, pump);
    EXPECT_EQ(pump.passes(), 1);
    EXPECT_EQ(pump.waits(), 0);
    EXPECT_LT(std::chrono::steady_clock::now() - start, kFixedPauseLength);
}

// Terminal emulators on a PATH of their own.
class TerminalChoiceTest : public ::testing::Test {
protected:
    using Words = std::vector<std::string>;
    void program(const std::string& name) { makeProgram(bin.file(name)); }
    void link(const std::string& name, const std::string& target) {
        std::filesystem::create_symlink(target, bin.file(name));
    }
    // What is chosen on this PATH with both displays, or with those given.
    std::optional<Terminal> found(bool x = true, bool wayland = true) {
        return chooseTerminal({nullptr, bin.path().c_str(), x, wayland}).terminal;
    }
    static Terminal words(Words words) { return {std::move(words), Handover::separateWords}; }

    TempFolder bin;
};

TEST(ShellWords, QuotesAndBackslashesAsAShellReadsThemWithoutExpansion) {
    using Words = std::vector<std::string>;
    struct Case {
        const char* text;
        std::optional<Words> words;
    };
    const Case cases[] = {
        {"xterm -e", Words{"xterm", "-e"}},
        {"  gnome-terminal\t--wait  -- ", Words{"gnome-terminal", "--wait", "--"}},
        {"xterm -fa 'DejaVu Sans Mono' -e", Words{"xterm", "-fa", "DejaVu Sans Mono", "-e"}},
        {R"(a\ b "c \"d\" \\ \$HOME \x" '$(id)' ~ * `id` $HOME)",
         Words{"a b", R"(c "d" \ $HOME \x)", "$(id)", "~", "*", "`id`", "$HOME"}},
        {R"("a"'b'c '' "")", Words{"abc", "", ""}},
        {"'it'\\''s'", Words{"it's"}},
        {"one\\\ntwo \\\n three", Words{"onetwo", "three"}},
        {"", Words{}},
        {"\"unclosed", std::nullopt},
        {"'unclosed", std::nullopt},
        {"trailing\\", std::nullopt},
        {"\"escaped at the end\\\"", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(shellWords(c.text), c.words);
    }
}

TEST_F(TerminalChoiceTest, TheSettingComesFirstReadWithItsQuotes) {
    program("konsole");
    link("x-terminal-emulator", bin.file("konsole"));
    const auto chosen = [this](const char* setting) {
        return chooseTerminal({setting, bin.path().c_str(), true, true});
    };
    EXPECT_EQ(chosen("xterm -fa 'DejaVu Sans Mono' -e").terminal, words({"xterm", "-fa", "DejaVu Sans Mono", "-e"}));
    EXPECT_EQ(chosen("/opt/my\\ term/bin/term -e").terminal, words({"/opt/my term/bin/term", "-e"}));
    // sakura splits its one string again: the command goes over as one shell-quoted string.
    EXPECT_EQ(chosen("sakura -e").terminal, (Terminal{{"sakura", "-e"}, Handover::oneString}));
    EXPECT_EQ(chosen("/usr/bin/sakura --font 'Noto Sans Mono 12' -e").terminal,
              (Terminal{{"/usr/bin/sakura", "--font", "Noto Sans Mono 12", "-e"}, Handover::oneString}));
    // A blank setting counts as none.
    EXPECT_EQ(chosen(" \t").terminal, (Terminal{{bin.file("konsole"), "--nofork", "-e"}, Handover::expandingWords}));
    EXPECT_EQ(chosen("qterminal -e").terminal, (Terminal{{"qterminal", "-e"}, Handover::expandingWords}));
    EXPECT_EQ(chosen(" \t").settingProblem, "");
}

TEST_F(TerminalChoiceTest, ASettingThatWouldRunAnotherCommandIsAProblemThatNamesIt) {
    program("konsole");
    for (const char* setting :
         {"xterm -fa 'DejaVu Sans Mono -e", "xterm -e\\", "sakura", "sakura -x", "sakura -e -x"}) {
        SCOPED_TRACE(setting);
        const TerminalChoice choice = chooseTerminal({setting, bin.path().c_str(), true, true});
        EXPECT_EQ(choice.terminal, std::nullopt) << "no other terminal instead";
        EXPECT_NE(choice.settingProblem.find("PELLOMIR_TERMINAL"), std::string::npos) << choice.settingProblem;
        EXPECT_NE(choice.settingProblem.find(setting), std::string::npos) << choice.settingProblem;
    }
}

TEST_F(TerminalChoiceTest, KnownEmulatorsComeWithTheirOwnFlags) {
    struct Case {
        const char* name;
        Words flags;
        Handover handover = Handover::separateWords;
    };
    const Case cases[] = {
        {"xterm", {"-fa", "DejaVu Sans Mono", "-xrm", "*locale:false", "-u8", "-e"}},
        {"konsole", {"--nofork", "-e"}, Handover::expandingWords},
        {"gnome-terminal", {"--wait", "--"}},
        {"xfce4-terminal", {"--disable-server", "-x"}},
        {"mate-terminal", {"--disable-factory", "-x"}},
        {"lxterminal", {"--no-remote", "-e"}},
        {"qterminal", {"-e"}, Handover::expandingWords},
        {"terminator", {"-x"}},
        {"tilix", {"-e"}},
        {"sakura", {"-e"}, Handover::oneString},
        {"kitty", {}},
        {"alacritty", {"-e"}},
        {"foot", {}},
        {"urxvt", {"-fn", "xft:DejaVu Sans Mono:pixelsize=15,xft:Noto Sans Mono CJK TC:pixelsize=15", "-e"}},
        {"st", {"-e"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempFolder alone;
        const std::string path = alone.file(c.name);
        makeProgram(path);
        Terminal expected{{path}, c.handover};
        expected.words.insert(expected.words.end(), c.flags.begin(), c.flags.end());
        EXPECT_EQ(chooseTerminal({nullptr, alone.path().c_str(), true, true}).terminal, expected);
    }
}

TEST_F(TerminalChoiceTest, WithoutASystemChoiceTheFirstKnownOneOnThePathIsTaken) {
    TempFolder second;
    program("konsole");
    const std::string xterm = second.file("xterm");
    makeProgram(xterm);
    // xterm comes before konsole in preference, whichever folder holds it.
    const std::string path = bin.path() + ":" + second.path();
    EXPECT_EQ(chooseTerminal({nullptr, path.c_str(), true, false}).terminal.value().words.front(), xterm);
}

TEST_F(TerminalChoiceTest, ProgramsThatCannotRunAndEmptyPathsAreSkipped) {
    testing::writeText(bin.file("xterm"), "not a program");
    std::filesystem::permissions(bin.file("xterm"), std::filesystem::perms(0644));
    std::filesystem::create_directory(bin.file("konsole"));
    EXPECT_EQ(found(), std::nullopt);
    for (const char* path : {"", "::"}) {
        EXPECT_EQ(chooseTerminal({nullptr, path, true, true}).terminal, std::nullopt);
    }
    EXPECT_EQ(chooseTerminal({nullptr, nullptr, true, true}).terminal, std::nullopt);
}

// x-terminal-emulator on a PATH of the test's own, as /etc/alternatives would point it: the machine's
// own alternative stays as it is.
TEST_F(TerminalChoiceTest, TheSystemChoiceComesBeforeTheTableWithItsOwnRow) {
    program("xterm");
    struct Case {
        const char* trace;
        Words programs;
        const char* alternative;
        Terminal expected;
    };
    const Case cases[] = {
        {"sakura, with xterm also there", {"sakura"}, "sakura", {{"sakura", "-e"}, Handover::oneString}},
        {"gnome-terminal behind its wrapper",
         {"gnome-terminal", "gnome-terminal.wrapper"},
         "gnome-terminal.wrapper",
         words({"gnome-terminal", "--wait", "--"})},
        {"tilix behind its wrapper", {"tilix", "tilix.wrapper"}, "tilix.wrapper", words({"tilix", "-e"})},
        {"urxvt",
         {"urxvt"},
         "urxvt",
         words({"urxvt", "-fn", "xft:DejaVu Sans Mono:pixelsize=15,xft:Noto Sans Mono CJK TC:pixelsize=15", "-e"})},
        {"st by its Debian name", {"stterm"}, "stterm", words({"stterm", "-e"})},
        {"an xterm wrapper",
         {"lxterm"},
         "lxterm",
         words({"lxterm", "-fa", "DejaVu Sans Mono", "-xrm", "*locale:false", "-u8", "-e"})},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.trace);
        TempFolder chosen;
        for (const std::string& name : c.programs) {
            makeProgram(chosen.file(name));
        }
        // Two links, as Debian lays them: the command, then the alternative.
        std::filesystem::create_symlink(chosen.file(c.alternative), chosen.file("alternative"));
        std::filesystem::create_symlink(chosen.file("alternative"), chosen.file("x-terminal-emulator"));
        const std::string path = chosen.path() + ":" + bin.path();
        Terminal expected = c.expected;
        expected.words.front() = chosen.file(expected.words.front());
        EXPECT_EQ(chooseTerminal({nullptr, path.c_str(), true, true}).terminal, expected);
    }
}

TEST_F(TerminalChoiceTest, ASystemChoiceOutsideTheTableRunsByTheAlternativesContract) {
    program("myterm");
    program("xterm");
    link("x-terminal-emulator", bin.file("myterm"));
    EXPECT_EQ(found(), words({bin.file("x-terminal-emulator"), "-e"}));
    // An alternative that leads nowhere is no choice.
    std::filesystem::remove(bin.file("myterm"));
    EXPECT_EQ(found().value().words.front(), bin.file("xterm"));
}

TEST_F(TerminalChoiceTest, EmulatorsThatNeedAMissingDisplayArePassedOver) {
    program("xterm");
    program("urxvt");
    program("foot");
    link("x-terminal-emulator", bin.file("urxvt"));
    // Wayland alone: urxvt, the system's choice, and xterm need X; foot is Wayland's own.
    EXPECT_EQ(found(false, true), words({bin.file("foot")}));
    // X alone: foot needs Wayland.
    std::filesystem::remove(bin.file("x-terminal-emulator"));
    std::filesystem::remove(bin.file("xterm"));
    std::filesystem::remove(bin.file("urxvt"));
    EXPECT_EQ(found(true, false), std::nullopt);
    program("kitty");
    EXPECT_EQ(found(false, false), words({bin.file("kitty")}));
}

TEST(RunnerCommandLine, IsTerminalWordsWrapperPrefixWordsAndTheCommandAsOneArgument) {
    EXPECT_EQ(PosixRunner::commandLine({{"xterm", "-e"}}, "/bin/wrapper", "/tmp/p/end", "/a b", "/bin/sh -c",
                                       "'/a b/openssl' genrsa -out '/a b/ca.key' 2048"),
              (std::vector<std::string>{"xterm", "-e", "/bin/wrapper", "/tmp/p/end", "/a b", "/bin/sh", "-c",
                                        "'/a b/openssl' genrsa -out '/a b/ca.key' 2048"}));
}

TEST(RunnerCommandLine, ForATerminalThatExpandsVariablesHasTheWrappersArgumentsEncoded) {
    const std::string command = "'/a $HOME/openssl' req -passout 'pass:100%$x'";
    const std::vector<std::string> line = PosixRunner::commandLine(
        {{"konsole", "-e"}, Handover::expandingWords}, "/bin/wrapper", "/tmp/p/end", "/a $HOME", "/bin/sh -c", command);
    ASSERT_EQ(line.size(), 9u);
    EXPECT_EQ(line[3], kEncodedArguments);
    std::vector<std::string> decoded;
    for (std::size_t i = 4; i < line.size(); ++i) {
        EXPECT_EQ(line[i].find('$'), std::string::npos) << line[i];
        decoded.push_back(decodedArgument(line[i]).value());
    }
    EXPECT_EQ(decoded, (std::vector<std::string>{"/tmp/p/end", "/a $HOME", "/bin/sh", "-c", command}));
    EXPECT_EQ(decodedArgument("50%"), std::nullopt);
    EXPECT_EQ(decodedArgument("%41"), std::nullopt);
}

TEST(RunnerCommandLine, ForAOneStringTerminalIsTheSameWordsAsOneShellQuotedString) {
    const std::string command = "'/it'\\''s #1/openssl' req -subj \"/CN=a b\" -passout 'pass:$x`y`' \n 2048";
    const std::vector<std::string> line = PosixRunner::commandLine(
        {{"sakura", "-e"}, Handover::oneString}, "/bin/wrapper", "/tmp/p/end", "/it's #1", "/bin/sh -c", command);
    ASSERT_EQ(line.size(), 3u);
    EXPECT_EQ((std::vector<std::string>{line[0], line[1]}), (std::vector<std::string>{"sakura", "-e"}));
    // Split again as the emulator splits it, the string gives back every word as it was.
    EXPECT_EQ(shellWords(line[2]),
              (std::vector<std::string>{"/bin/wrapper", "/tmp/p/end", "/it's #1", "/bin/sh", "-c", command}));
}

}  // namespace
}  // namespace pellomir::platform::posix
