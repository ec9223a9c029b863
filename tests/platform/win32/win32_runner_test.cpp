// The Win32 runner with real cmd.exe processes in real consoles, driven through RunAndWait as the
// runs drive it, with the scripted console at the keyboard.
#include "platform/win32/win32_runner.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "platform/host_conventions.h"
#include "platform/wait.h"
#include "platform/win32/win32_file_system.h"
#include "tests/support/system_test_support.h"
#include "tests/support/win32/scripted_console.h"
#include "tests/support/window_texts.h"

namespace pellomir::platform::win32 {
namespace {

using testing::ConsoleRule;
using testing::readText;
using testing::ScriptedConsole;
using testing::TempFolder;

constexpr const char* kCmd = "cmd.exe /c";

class Win32Runs : public ::testing::Test {
protected:
    Win32Runs() { files.createFolder(programFolder); }
    void SetUp() override {
        // Without a display Wine gives a console no window, and nothing can attach to it or type.
        ASSERT_NE(std::getenv("DISPLAY"), nullptr) << "needs a display: run scripts/test-windows.sh";
    }

    RunOutcome run(const std::string& command, std::vector<ConsoleRule> rules = {}) {
        ScriptedConsole console(std::move(rules));
        RunOutcome outcome = RunAndWait(runner, console, kCmd, command);
        transcript = console.transcript();
        answered = console.answered();
        return outcome;
    }

    TempFolder root;
    // Named in Chinese with a blank: only the wide API reaches it.
    std::string programFolder = root.path() + "\\程式 資料夾";
    Win32FileSystem files;
    Win32Runner runner{programFolder};
    std::string transcript;
    std::vector<std::string> answered;
};

const std::vector<ConsoleRule> kPressAKey = testing::anyKeyRules();

TEST_F(Win32Runs, TheCommandsOwnExitCodeEndsTheWait) {
    struct Case {
        const char* name;
        const char* command;
        int exitCode;
        bool heldForAKey;
    };
    const Case cases[] = {
        {"success closes the console at once", "exit 0", 0, false},
        {"failure waits for a key first", "echo it failed& exit 1", 1, true},
        {"STILL_ACTIVE's own code is an end too", "exit 259", 259, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const RunOutcome outcome = run(c.command, kPressAKey);
        EXPECT_EQ(outcome.startError, StartError::none);
        EXPECT_EQ(outcome.exitCode, c.exitCode);
        EXPECT_FALSE(outcome.consoleClosed);
        EXPECT_EQ(answered.size(), c.heldForAKey ? 1u : 0u) << transcript;
        // The held console says in Chinese what happened and how to close it, in place of pause's prompt.
        const std::string failureLine = pellomir::testing::filledIn(
            pellomir::testing::windowText("failed command on Windows"), std::to_string(c.exitCode));
        EXPECT_EQ(transcript.find(failureLine) != std::string::npos, c.heldForAKey) << transcript;
        EXPECT_EQ(transcript.find("Press any key"), std::string::npos) << transcript;
        EXPECT_EQ(transcript.find("繼續"), std::string::npos) << transcript;
    }
}

TEST_F(Win32Runs, CommandsRunInTheProgramFolder) {
    const RunOutcome outcome = run("echo made here> made.txt");
    ASSERT_EQ(outcome.exitCode, 0) << transcript;
    EXPECT_EQ(files.readFile(programFolder + "\\made.txt"), "made here\r\n");
}

// What is typed in Chinese at OpenSSL's subject questions reaches the certificate as UTF-8, in a
// console left at the system's code page (950 here, as on a Traditional Chinese Windows).
TEST_F(Win32Runs, ChineseTypedAtOpensslsSubjectQuestionsReachesTheCertificateAsUtf8) {
    const HostConventions& host = HostConventions::windows();
    const std::string tool = host.quotedPath(host.join(programFolder, host.toolName));
    ASSERT_TRUE(files.copyFile(std::string(PELLOMIR_TEST_PROGRAM_FOLDER) + "\\openssl.exe",
                               host.join(programFolder, host.toolName)));
    ASSERT_TRUE(files.copyFile(std::string(PELLOMIR_TEST_PROGRAM_FOLDER) + "\\openssl.cnf",
                               host.join(programFolder, "openssl.cnf")));
    ASSERT_EQ(run(host.interpreterCommand(tool + " genrsa -out plain.key 2048")).exitCode, 0) << transcript;
    const RunOutcome outcome =
        run(host.interpreterCommand(tool + " req -config openssl.cnf -new -x509 -days 30 -key plain.key -out ca.crt"),
            {{"Country Name", "TW"},
             {"State or Province Name", ""},
             {"Locality Name", "臺北市"},
             {"Organization Name", "範例公司"},
             {"Organizational Unit Name", ""},
             {"Common Name", "www.example.test"},
             {"Email Address", ""}});
    ASSERT_EQ(outcome.exitCode, 0) << transcript;
    const testing::ShellResult subject =
        testing::runShell(tool + " x509 -in ca.crt -noout -nameopt utf8 -subject", programFolder);
    EXPECT_NE(subject.output.find("L=臺北市, O=範例公司, OU=IT, CN=www.example.test"), std::string::npos)
        << subject.output;
    EXPECT_NE(transcript.find("範例公司"), std::string::npos) << "the answer shows as it is typed\n" << transcript;
}

TEST_F(Win32Runs, AnInterpreterThatCannotStartIsReportedAndNothingWaits) {
    ScriptedConsole console({});
    const RunOutcome outcome = RunAndWait(runner, console, "no-such-interpreter.exe /c", "exit 0");
    EXPECT_EQ(outcome.startError, StartError::cannotStart);
    EXPECT_FALSE(outcome.exitCode.has_value());
    EXPECT_EQ(console.passes(), 1);
}

TEST_F(Win32Runs, AConsoleClosedEarlyEndsTheWait) {
    // The command would wait for a key for ever; the user closes its console instead.
    ScriptedConsole console({});
    StartResult started = runner.start(kCmd, "pause");
    ASSERT_TRUE(started.process);
    HWND window = nullptr;
    for (int tries = 0; tries < 200 && window == nullptr; ++tries) {
        ::Sleep(20);
        window = static_cast<HWND>(ScriptedConsole::consoleWindow());
    }
    ASSERT_NE(window, nullptr);
    ::PostMessageW(window, WM_CLOSE, 0, 0);
    for (int tries = 0; tries < 500 && !started.process->hasEnded(); ++tries) {
        ::WaitForSingleObject(reinterpret_cast<HANDLE>(started.process->endSignal()), 20);
    }
    EXPECT_TRUE(started.process->hasEnded()) << "the holder went with the console";
    EXPECT_TRUE(started.process->consoleClosed()) << "whatever exit code the close gave the command";
}

TEST_F(Win32Runs, CmdRunsTheQuotedCommandLinesInFoldersWithItsSpecialCharacters) {
    const HostConventions& host = HostConventions::windows();
    for (const char* name : {"plain", "測試 資料夾 (1)&2", "a^b", "c!d", "e(f)g", "h&i j", "k;l,m=n", "o#p$q[r]'s"}) {
        SCOPED_TRACE(name);
        const std::string folder = root.path() + "\\" + name;
        ASSERT_TRUE(files.createFolder(folder));
        ASSERT_TRUE(files.copyFile(std::string(PELLOMIR_TEST_PROGRAM_FOLDER) + "\\openssl.exe",
                                   host.join(folder, host.toolName)));
        const std::string command = host.quotedPath(host.join(folder, host.toolName)) + " rand -hex -out " +
                                    host.quotedPath(host.join(folder, "random.txt")) + " 8";
        Win32Runner inFolder(folder);
        ScriptedConsole console(kPressAKey);
        const RunOutcome outcome = RunAndWait(inFolder, console, kCmd, host.interpreterCommand(command));
        EXPECT_EQ(outcome.exitCode, 0) << command << "\n" << console.transcript();
        const auto random = files.readFile(host.join(folder, "random.txt"));
        ASSERT_TRUE(random.has_value()) << command;
        EXPECT_EQ(random->find_first_not_of("0123456789abcdef"), 16u) << *random;
    }
}

// openssl.exe reads its command line in the ANSI code page (950 here, as on a Traditional Chinese
// Windows), but cmd.exe reads it in UTF-16 and starts openssl.exe by its whole path whatever the
// folder's name: named relative to the folder the command runs in, its files are made in any folder.
TEST_F(Win32Runs, OpensslMakesItsFilesByTheirNamesInAFolderOfAnyName) {
    const HostConventions& host = HostConventions::windows();
    // Simplified characters, a letter with an accent and a character beyond UTF-16's first plane, none
    // of which code page 950 has.
    for (const char* name : {"plain", "測試 資料夾", "测试", "café", "📁"}) {
        SCOPED_TRACE(name);
        const std::string folder = root.path() + "\\" + name;
        ASSERT_TRUE(files.createFolder(folder));
        ASSERT_TRUE(files.copyFile(std::string(PELLOMIR_TEST_PROGRAM_FOLDER) + "\\openssl.exe",
                                   host.join(folder, host.toolName)));
        Win32Runner inFolder(folder);
        const std::string command = host.quotedPath(host.join(folder, host.toolName)) + " rand -hex -out random.txt 8";
        ScriptedConsole console(kPressAKey);
        const RunOutcome outcome = RunAndWait(inFolder, console, kCmd, host.interpreterCommand(command));
        EXPECT_EQ(outcome.exitCode, 0) << command << "\n" << console.transcript();
        EXPECT_TRUE(files.fileExists(host.join(folder, "random.txt")));
    }
}

}  // namespace
}  // namespace pellomir::platform::win32
