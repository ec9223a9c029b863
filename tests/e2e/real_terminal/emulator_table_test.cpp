// Each terminal emulator Debian offers as x-terminal-emulator, on a real X server: chosen as the
// system's choice and through PELLOMIR_TERMINAL, it runs the program's real command line with every
// blank and quote intact, in the program folder, and the wait ends with the command. As the system's
// choice, the chosen emulator hosts the command, although xterm is on the PATH too.
//
// The system's choice is an x-terminal-emulator link on a PATH of the test's own, laid as Debian's
// alternatives lay it: the machine's own alternative is never changed.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <optional>
#include <sstream>
#include <thread>

#include "app/qt/qt_event_pump.h"
#include "platform/host_conventions.h"
#include "platform/posix/posix_runner.h"
#include "platform/posix/terminal_choice.h"
#include "platform/wait.h"
#include "tests/support/system_test_support.h"

namespace pellomir::e2e {
namespace {

namespace fs = std::filesystem;
using platform::testing::ScopedEnvironment;
using platform::testing::TempFolder;

struct Emulator {
    const char* name;
    const char* setting;      // as a user writes PELLOMIR_TERMINAL
    const char* alternative;  // what Debian's package registers as x-terminal-emulator
    const char* host;         // the process that hosts the command, as /proc/PID/comm names it
};

const Emulator kEmulators[] = {
    {"xterm", "xterm -fa 'DejaVu Sans Mono' -e", "/usr/bin/xterm", "xterm"},
    {"gnome_terminal", "gnome-terminal --wait --", "/usr/bin/gnome-terminal.wrapper", "gnome-terminal-"},
    {"konsole", "konsole --nofork -e", "/usr/bin/konsole", "konsole"},
    {"xfce4_terminal", "xfce4-terminal --disable-server -x", "/usr/bin/xfce4-terminal.wrapper", "xfce4-terminal"},
    {"mate_terminal", "mate-terminal --disable-factory -x", "/usr/bin/mate-terminal.wrapper", "mate-terminal"},
    {"lxterminal", "lxterminal -e", "/usr/bin/lxterminal", "lxterminal"},
    {"terminator", "terminator -x", "/usr/bin/terminator", "terminator"},
    {"tilix", "tilix -e", "/usr/bin/tilix.wrapper", "tilix"},
    {"kitty", "kitty", "/usr/bin/kitty", "kitty"},
    {"urxvt", "urxvt -e", "/usr/bin/urxvt", "urxvt"},
    {"st", "st -e", "/usr/bin/st", "st"},
    {"qterminal", "qterminal -e", "/usr/bin/qterminal", "qterminal"},
    {"sakura", "sakura -e", "/usr/bin/sakura", "sakura"},
};

// Records what it was given and the processes above it, then ends a moment later: the files are
// there when the wait ends only if the wait followed the command.
constexpr const char* kRecorder = R"(#!/bin/sh
printf '%s\n' "$@" > received
pid=$$
while [ "$pid" -gt 1 ] 2>/dev/null; do
    cat "/proc/$pid/comm" >> hosts.partial
    pid=$(sed 's/.*) . //; s/ .*//' "/proc/$pid/stat")
done
sleep 0.5
mv hosts.partial hosts
)";

// Words with blanks, quotes, a '#', a '$' and flags that an emulator could take for its own.
const std::vector<std::string> kArguments{"two words", "it's \"quoted\"", "#1", "$HOME `id`", "-e", "--", ""};

struct Seen {
    platform::RunOutcome outcome;
    std::vector<std::string> received;
    std::vector<std::string> hosts;
};

std::vector<std::string> lines(const fs::path& file) {
    std::ifstream in(file);
    std::vector<std::string> found;
    for (std::string line; std::getline(in, line);) {
        found.push_back(line);
    }
    return found;
}

// The command as the program builds it, in a program folder whose name needs quoting too.
Seen runCommand() {
    TempFolder parent;
    const fs::path folder = fs::path(parent.path()) / "it's a -e \"folder\"";
    fs::create_directory(folder);
    const fs::path recorder = folder / "record";
    std::ofstream(recorder) << kRecorder;
    fs::permissions(recorder, fs::perms(0755));
    const platform::HostConventions& host = platform::HostConventions::posix();
    std::string command = host.quotedPath(recorder.string());
    for (const std::string& argument : kArguments) {
        command += " " + host.quotedPath(argument);
    }
    platform::posix::PosixRunner runner(folder.string(), PELLOMIR_TEST_COMMAND_WRAPPER);
    app::QtEventPump pump;
    Seen seen{platform::RunAndWait(runner, pump, "/bin/sh -c", command), lines(folder / "received"),
              lines(folder / "hosts")};
    return seen;
}

// A process's name and its parent's process id, from /proc; nothing when it has gone.
struct ProcessEntry {
    std::string name;
    int parent = 0;
};
std::optional<ProcessEntry> processEntry(const fs::path& folder) {
    std::ifstream stat(folder / "stat");
    std::string line;
    std::getline(stat, line);
    const auto open = line.find('(');
    const auto close = line.rfind(')');
    int parent = 0;
    if (open == std::string::npos || close == std::string::npos ||
        std::sscanf(line.c_str() + close + 2, "%*c %d", &parent) != 1) {
        return std::nullopt;
    }
    return ProcessEntry{line.substr(open + 1, close - open - 1), parent};
}

// Whether every terminal this test started has gone, its window closed with its command; waited for,
// so that the next start meets no window that is just closing. gnome-terminal's server is started by
// the test's own session bus, beside the test, and goes a moment after its last window: a command handed
// to it meanwhile is lost ("Object does not exist at path /org/gnome/Terminal/Factory0").
bool terminalsHaveEnded() {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    for (;;) {
        bool running = false;
        std::error_code error;
        for (const auto& entry : fs::directory_iterator("/proc", error)) {
            const auto process = processEntry(entry.path());
            if (!process) {
                continue;
            }
            const auto parent = processEntry(fs::path("/proc") / std::to_string(process->parent));
            const bool besideTheTest = parent && parent->parent == ::getppid();
            if (process->parent == ::getpid() || (besideTheTest && process->name.starts_with("gnome-terminal"))) {
                running = true;
            }
        }
        if (!running) {
            return true;
        }
        if (std::chrono::steady_clock::now() > deadline) {
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
}

// The command through the terminal, once more when the terminal never ran it: a terminal whose server
// the test's own session bus starts (gnome-terminal) now and then fails to come up on a loaded machine
// ("Message recipient disconnected from message bus without replying"). What the command received and
// where it ran is checked of the run that started all the same.
Seen runCommandOnceStarted() {
    Seen seen = runCommand();
    if (seen.outcome.startError != platform::StartError::none && terminalsHaveEnded()) {
        std::cerr << "The terminal did not run the command (" << seen.outcome.console << "); once more.\n";
        seen = runCommand();
    }
    return seen;
}

bool holds(const std::vector<std::string>& names, std::string_view name) {
    return std::find(names.begin(), names.end(), name) != names.end();
}

void expectRunFaithfully(const Seen& seen, const Emulator& emulator) {
    EXPECT_EQ(seen.outcome.startError, platform::StartError::none) << seen.outcome.console;
    EXPECT_EQ(seen.outcome.exitCode, 0);
    EXPECT_EQ(seen.received, kArguments);
    ASSERT_FALSE(seen.hosts.empty()) << "the wait ended before the command did";
    EXPECT_TRUE(holds(seen.hosts, emulator.host)) << ::testing::PrintToString(seen.hosts);
}

class EmulatorTable : public ::testing::TestWithParam<Emulator> {};

TEST_P(EmulatorTable, RunsTheRealCommandLineAsTheSystemsChoiceAndThroughTheSetting) {
    ASSERT_NE(std::getenv("DISPLAY"), nullptr) << "runs under xvfb-run";
    const Emulator& emulator = GetParam();
    ASSERT_TRUE(fs::exists(emulator.alternative)) << "installed by the test set-up";
    ASSERT_TRUE(fs::exists("/usr/bin/xterm")) << "xterm is there to be passed over";
    {
        SCOPED_TRACE("the system's choice");
        TempFolder alternatives;
        fs::create_symlink(emulator.alternative, alternatives.file("x-terminal-emulator.target"));
        fs::create_symlink(alternatives.file("x-terminal-emulator.target"), alternatives.file("x-terminal-emulator"));
        const ScopedEnvironment path("PATH", alternatives.path() + ":" + std::getenv("PATH"));
        const ScopedEnvironment setting(platform::posix::kTerminalSetting, std::nullopt);
        const Seen seen = runCommandOnceStarted();
        expectRunFaithfully(seen, emulator);
        if (std::string_view(emulator.host) != "xterm") {
            EXPECT_FALSE(holds(seen.hosts, "xterm")) << ::testing::PrintToString(seen.hosts);
        }
        EXPECT_TRUE(terminalsHaveEnded());
    }
    {
        SCOPED_TRACE(std::string("PELLOMIR_TERMINAL=") + emulator.setting);
        const ScopedEnvironment setting(platform::posix::kTerminalSetting, std::string(emulator.setting));
        expectRunFaithfully(runCommandOnceStarted(), emulator);
        EXPECT_TRUE(terminalsHaveEnded());
    }
}

INSTANTIATE_TEST_SUITE_P(Debian, EmulatorTable, ::testing::ValuesIn(kEmulators),
                         [](const ::testing::TestParamInfo<Emulator>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace pellomir::e2e
