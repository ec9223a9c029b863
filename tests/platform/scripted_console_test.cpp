// The scripted console as the terminal of real runs: it answers prompts as a person would, and
// OpenSSL, asking on its terminal, takes the answers.
#include <chrono>
#include <filesystem>
#include <thread>

#include <gtest/gtest.h>

#include "platform/host_conventions.h"
#include "platform/posix/posix_runner.h"
#include "platform/posix/terminal_choice.h"
#include "platform/wait.h"
#include "tests/support/system_test_support.h"

namespace pellomir::platform::posix {
namespace {

using testing::readText;
using testing::runShell;
using testing::ScopedEnvironment;
using testing::ScriptedPump;
using testing::TempFolder;
using testing::writeText;

constexpr const char* kPrefix = "/bin/sh -c";
const std::string kOpenssl = std::string(PELLOMIR_TEST_PROGRAM_FOLDER) + "/openssl";

class ScriptedConsole : public ::testing::Test {
protected:
    ScriptedConsole() {
        // The wait ends with the command; the console logs the last of its output a moment later, so
        // a mark tells when the console itself has ended.
        writeText(terminalProgram, "#!/bin/sh\n'" + std::string(PELLOMIR_TEST_SCRIPTED_CONSOLE) +
                                       "' \"$@\"\nstatus=$?\ntouch '" + consoleEnded + "'\nexit $status\n");
        std::filesystem::permissions(terminalProgram, std::filesystem::perms(0755));
    }
    RunOutcome run(const std::string& command) {
        std::filesystem::remove(consoleEnded);
        ScriptedPump pump;
        const RunOutcome outcome = RunAndWait(runner, pump, kPrefix, command);
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (!std::filesystem::exists(consoleEnded) && std::chrono::steady_clock::now() < deadline) {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return outcome;
    }
    void script(const std::string& rules) { writeText(programFolder.file("script"), rules); }
    std::string log() const { return readText(programFolder.file("console.log")); }
    std::string quoted(const std::string& name) const {
        return HostConventions::posix().quotedPath(programFolder.file(name));
    }

    TempFolder programFolder;
    TempFolder bin;
    const std::string terminalProgram = bin.file("console");
    const std::string consoleEnded = bin.file("ended");
    ScopedEnvironment terminal{kTerminalSetting, terminalProgram};
    ScopedEnvironment scriptFile{"PELLOMIR_CONSOLE_SCRIPT", programFolder.file("script")};
    ScopedEnvironment logFile{"PELLOMIR_CONSOLE_LOG", programFolder.file("console.log")};
    PosixRunner runner{programFolder.path(), PELLOMIR_TEST_COMMAND_WRAPPER};
};

// The answer to the wrapper's question after a failed command.
constexpr const char* kEnterAfterFailure = "請按 Enter 鍵 =>\n";

TEST_F(ScriptedConsole, AnswersPromptsFromItsScript) {
    struct Case {
        const char* name;
        const char* rules;
        const char* command;
        const char* logged;
    };
    const Case cases[] = {
        {"the same prompt each time it appears", "# a comment\n\nAgain? => y\n",
         "for i in 1 2 3; do printf 'Again? '; read x; echo \"got $x\"; done",
         "got y\r\nAgain? y\r\ngot y\r\nAgain? y\r\ngot y"},
        {"an empty answer is just Enter", "Name []: =>\n", "printf 'Name []:'; read n; echo \"[$n]\"", "[]"},
        {"the longer of two prompts at the same place",
         "Enter pass phrase => generic\nEnter pass phrase for => specific\n",
         "printf 'Enter pass phrase for ca.key:'; read x; echo \"[$x]\"", "[specific]"},
        {"the prompt that starts first", "Enter pass phrase => first\nVerifying - Enter pass phrase => verify\n",
         "printf 'Verifying - Enter pass phrase:'; read x; echo \"[$x]\"", "[verify]"},
        {"answers with blanks inside", "Common Name => my  site\n",
         "printf 'Common Name []:'; read -r x; echo \"[$x]\"", "[my  site]"},
        {"a prompt across two pieces of output", "Sign the certificate? [y/n]: => y\n",
         "printf 'Sign the '; sleep 0.2; printf 'certificate? [y/n]:'; read x; echo \"[$x]\"", "[y]"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        script(c.rules);
        const RunOutcome outcome = run(c.command);
        EXPECT_EQ(outcome.exitCode, 0);
        EXPECT_NE(log().find(c.logged), std::string::npos) << log();
    }
}

TEST_F(ScriptedConsole, EndsWithTheCommandsStatus) {
    struct Case {
        const char* name;
        const char* command;
        int status;
    };
    const Case cases[] = {
        {"success", "printf 'no questions'", 0},
        {"failure", "exit 3", 3},
        {"killed", "kill -9 $$", 128 + 9},
        {"missing program", "exec /no/such/program", 127},
    };
    script(kEnterAfterFailure);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(run(c.command).exitCode, c.status);
    }
    EXPECT_NE(log().find("/no/such/program"), std::string::npos);
}

TEST_F(ScriptedConsole, ARuleCanWaitLongerBeforeItAnswers) {
    script("after 700 ms: Go? => y\n");
    const auto start = std::chrono::steady_clock::now();
    const RunOutcome outcome = run("printf 'Go? '; read x; [ \"$x\" = y ]");
    EXPECT_EQ(outcome.exitCode, 0) << log();
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(700));
}

TEST_F(ScriptedConsole, AScriptThatCannotBeReadRunsNothing) {
    // The console ends before the command starts: a console that could not run it.
    EXPECT_EQ(run("touch ran").startError, StartError::cannotStart);
    EXPECT_FALSE(std::filesystem::exists(programFolder.file("ran")));
    script("a line without an arrow\n");
    EXPECT_EQ(run("touch ran").startError, StartError::cannotStart);
    EXPECT_FALSE(std::filesystem::exists(programFolder.file("ran")));
}

TEST_F(ScriptedConsole, WithoutAScriptItJustRunsTheCommand) {
    ScopedEnvironment noScript{"PELLOMIR_CONSOLE_SCRIPT", std::nullopt};
    EXPECT_EQ(run("printf 'through a terminal: '; [ -t 0 ] && [ -t 1 ] && echo yes").exitCode, 0);
    EXPECT_NE(log().find("through a terminal: yes"), std::string::npos) << log();
}

TEST_F(ScriptedConsole, KillsACommandThatHangsWithoutOutput) {
    ScopedEnvironment shortLimit{"PELLOMIR_CONSOLE_TIMEOUT", std::string("1")};
    script("Something else => x\n");
    const RunOutcome outcome = run("printf 'Waiting for an answer nobody gives:'; read x; touch answered");
    // Killed with the wrapper: the command's end is never reported.
    EXPECT_EQ(outcome.startError, StartError::none);
    EXPECT_EQ(outcome.exitCode, std::nullopt);
    EXPECT_FALSE(std::filesystem::exists(programFolder.file("answered")));
}

TEST_F(ScriptedConsole, TypesThePassPhraseOfANewKey) {
    script("pass phrase => correct horse 1\n");
    const RunOutcome outcome = run(kOpenssl + " genrsa -des3 -out " + quoted("ca.key") + " 2048");
    ASSERT_EQ(outcome.exitCode, 0) << log();
    EXPECT_NE(log().find("Enter PEM pass phrase:"), std::string::npos) << log();
    EXPECT_NE(log().find("Verifying - Enter PEM pass phrase:"), std::string::npos) << log();

    const auto check =
        runShell(kOpenssl + " rsa -check -noout -in ca.key -passin 'pass:correct horse 1'", programFolder.path());
    EXPECT_EQ(check.status, 0) << check.output;
    EXPECT_NE(check.output.find("RSA key ok"), std::string::npos);
    EXPECT_NE(readText(programFolder.file("ca.key")).find("ENCRYPTED"), std::string::npos);
    const auto wrong =
        runShell(kOpenssl + " rsa -check -noout -in ca.key -passin pass:wrong-phrase", programFolder.path());
    EXPECT_NE(wrong.status, 0);
}

TEST_F(ScriptedConsole, AnswersEveryQuestionOfAWholeSigningJob) {
    ASSERT_EQ(runShell(std::string(PELLOMIR_TEST_CMAKE_COMMAND) + " -DPROGRAM_FOLDER=" + programFolder.path() +
                       " -DOPENSSL=" + PELLOMIR_TEST_OPENSSL + " -DCONFIGURATION=" + PELLOMIR_TEST_SOURCE_DIR +
                       "/deploy/openssl.cnf -P " + PELLOMIR_TEST_SOURCE_DIR + "/deploy/lay_program_folder.cmake")
                  .status,
              0);
    writeText(programFolder.file("openssl-host.cnf"),
              "[ server_request_extensions ]\nsubjectAltName = DNS:www.example.com\n");
    // Enter takes every default; only the common name is typed.
    script(
        "pass phrase => s3cret-phrase\n"
        "Country Name =>\nState or Province Name =>\nLocality Name =>\nOrganization Name =>\n"
        "Organizational Unit Name =>\nCommon Name => www.example.com\nEmail Address =>\n"
        "A challenge password =>\nAn optional company name =>\n"
        "Sign the certificate? [y/n]: => y\ncommit? [y/n] => y\n");
    const char* const commands[] = {
        "./openssl genrsa -des3 -out ca.key 2048",
        "./openssl req -config openssl.cnf -new -x509 -days 365 -key ca.key -out ca.crt",
        "./openssl genrsa -des3 -out server.key 2048",
        "./openssl req -config openssl.cnf -new -key server.key -out server.csr",
        "./openssl ca -config openssl.cnf -cert ca.crt -keyfile ca.key -in server.csr -out server.crt",
    };
    std::string logs;
    for (const char* command : commands) {
        SCOPED_TRACE(command);
        const RunOutcome outcome = run(command);
        logs += log();
        ASSERT_EQ(outcome.exitCode, 0) << log();
    }
    // The common name has no default; the country and the others have.
    EXPECT_NE(logs.find("Common Name (e.g. server FQDN or YOUR name) []:"), std::string::npos);
    EXPECT_NE(logs.find("Country Name (2 letter code) [TW]:"), std::string::npos);
    EXPECT_NE(logs.find("A challenge password []:"), std::string::npos);
    EXPECT_NE(logs.find("commit? [y/n]"), std::string::npos);

    const auto subject = runShell("./openssl x509 -in ca.crt -noout -subject", programFolder.path());
    EXPECT_EQ(subject.output,
              "subject=C = TW, ST = Taiwan, L = Taipei, O = Example Company, OU = IT, CN = www.example.com\n");
    const auto verified =
        runShell("./openssl verify -CAfile ca.crt -purpose sslserver server.crt", programFolder.path());
    EXPECT_EQ(verified.status, 0) << verified.output;
    EXPECT_EQ(readText(programFolder.file("ca.db.serial")), "02\n");
}

}  // namespace
}  // namespace pellomir::platform::posix
