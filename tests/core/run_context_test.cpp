// What a run keeps of its commands for the user: the exit codes of those that failed and the consoles
// closed before their command ended, named in the final warning; a console that could not run them; and
// no empty file where a failed command should have made one.
#include "core/run_context.h"

#include <gtest/gtest.h>

#include "core/command_lines.h"
#include "core/texts.h"
#include "tests/support/fake_services.h"

namespace pellomir::core {
namespace {

using platform::HostConventions;
using testing::FakeRunner;
using testing::FakeWorld;

struct RunOfCommands {
    explicit RunOfCommands(const HostConventions& host, std::string folder)
        : world(host), commands(host, folder), run(Environment{world.window, world.services, host, folder}) {}

    FakeWorld world;
    CommandLines commands;
    RunContext run;
};

TEST(RunContext, FailedCommandsAreNamedAfterTheMissingFiles) {
    struct Case {
        const char* name;
        const HostConventions& host;
        const char* folder;
        // Of a key, a certificate and a request command, in this order; nothing: its console was closed.
        std::vector<std::optional<int>> codes;
        std::string lines;  // after the missing file
    };
    const Case cases[] = {
        {"all succeed", HostConventions::posix(), "/opt/pellomir", {0, 0, 0}, ""},
        {"the certificate fails", HostConventions::posix(), "/opt/pellomir", {0, 1, 0}, "\r\nopenssl req 結束代碼 1"},
        {"each failure a line, in order",
         HostConventions::posix(),
         "/opt/a b",
         {2, 0, 130},
         "\r\nopenssl genrsa 結束代碼 2\r\nopenssl req 結束代碼 130"},
        {"a quoted Windows tool",
         HostConventions::windows(),
         "C:\\Program Files\\P",
         {0, 0, 1},
         "\r\nopenssl.exe req 結束代碼 1"},
        {"a console closed before its command ended",
         HostConventions::posix(),
         "/opt/pellomir",
         {std::nullopt, 0, 0},
         "\r\nopenssl genrsa 的視窗在完成前被關閉"},
        {"closed on Windows, beside an exit code",
         HostConventions::windows(),
         "C:\\P",
         {0, std::nullopt, 3},
         "\r\nopenssl.exe req 的視窗在完成前被關閉\r\nopenssl.exe req 結束代碼 3"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RunOfCommands r(c.host, c.folder);
        std::size_t call = 0;
        r.world.runner.behaviour = [&](const FakeRunner::Call&) { return c.codes[call++]; };
        const std::string prefix = c.host.interpreterPrefix("");
        const std::string commands[] = {r.commands.newKey("ca.key", "2048"), r.commands.selfSignedCertificate(30),
                                        r.commands.serverRequest()};
        for (std::size_t i = 0; i < 3; ++i) {
            EXPECT_EQ(r.run.runAndWait(prefix, commands[i], {}),
                      c.codes[i] == 0 ? CommandEnd::succeeded : CommandEnd::failed);
        }

        const std::string missing = c.host.join(c.folder, "server.csr");
        EXPECT_TRUE(warnOfMissingFiles(r.run, {{missing, true}}));
        ASSERT_EQ(r.world.window.messages().size(), 1u);
        EXPECT_EQ(r.world.window.messages()[0].text, std::string(texts::kFilesMissing) + "\r\n" + missing + c.lines);
        EXPECT_EQ(r.world.window.messages()[0].style, kStyleWarning);
    }
}

TEST(RunContext, AFailedCommandAloneShowsNoWarningWhenEveryFileIsThere) {
    RunOfCommands r(HostConventions::posix(), "/opt/pellomir");
    r.world.runner.behaviour = [](const FakeRunner::Call&) { return 1; };
    r.world.files.addFolder("/opt/pellomir");
    r.world.files.addFile("/opt/pellomir/ca.key", "key");
    EXPECT_EQ(r.run.runAndWait("/bin/sh -c", r.commands.newKey("ca.key", "2048"), "ca.key"), CommandEnd::failed);
    EXPECT_FALSE(warnOfMissingFiles(r.run, {{"/opt/pellomir/ca.key", true}}));
    EXPECT_TRUE(r.world.window.messages().empty());
}

TEST(RunContext, AnEmptyFileLeftByAFailedCommandIsRemoved) {
    struct Case {
        const char* name;
        std::optional<int> code;
        std::string left;  // what the command leaves as ca.key
        bool named;        // the command names ca.key as the file it makes
        bool stays;
    };
    const Case cases[] = {
        {"pass phrases that did not match", 1, "", true, false},
        {"console closed at the prompt", std::nullopt, "", true, false},
        {"a failure that left content", 1, "-----BEGIN ENCRYPTED PRIVATE KEY-----\n", true, true},
        {"an empty file of a success is for the final check", 0, "", true, true},
        {"a file the command does not make", 1, "", false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RunOfCommands r(HostConventions::windows(), "C:\\P");
        r.world.files.addFolder("C:\\P");
        r.world.runner.behaviour = [&](const FakeRunner::Call&) {
            r.world.files.addFile("C:\\P\\ca.key", c.left);
            return c.code;
        };
        r.run.runAndWait("cmd.exe /c", r.commands.newKey("ca.key", "2048"), c.named ? "ca.key" : "");
        EXPECT_EQ(r.world.files.fileExists("C:\\P\\ca.key"), c.stays);
    }
}

TEST(RunContext, ACommandTriedAgainIsNamedByItsLastTry) {
    RunOfCommands r(HostConventions::posix(), "/opt/pellomir");
    std::vector<std::optional<int>> codes = {1, 0, 2, std::nullopt, 0};
    std::size_t call = 0;
    r.world.runner.behaviour = [&](const FakeRunner::Call&) { return codes[call++]; };
    const std::string prefix = "/bin/sh -c";
    const std::string pfx = r.commands.serverPfx("www.example.com");
    const std::string key = r.commands.newKey("ca.key", "2048");
    EXPECT_EQ(r.run.runAndWait(prefix, pfx, "server.pfx"), CommandEnd::failed);
    // Another command of the same name keeps it named.
    EXPECT_EQ(r.run.runAndWait(prefix, r.commands.serverRequest(), "server.csr"), CommandEnd::succeeded);
    ASSERT_EQ(r.run.failedCommands().size(), 1u);
    EXPECT_EQ(r.run.runAndWait(prefix, key, "ca.key"), CommandEnd::failed);
    EXPECT_EQ(r.run.runAndWait(prefix, pfx, "server.pfx"), CommandEnd::failed);
    ASSERT_EQ(r.run.failedCommands().size(), 2u);
    EXPECT_EQ(r.run.failedCommands()[0].exitCode, 2);
    EXPECT_EQ(r.run.failedCommands()[1].name, "openssl pkcs12");
    EXPECT_EQ(r.run.failedCommands()[1].exitCode, std::nullopt) << "its console closed at the second try";
    EXPECT_EQ(r.run.runAndWait(prefix, pfx, "server.pfx"), CommandEnd::succeeded);
    ASSERT_EQ(r.run.failedCommands().size(), 1u);
    EXPECT_EQ(r.run.failedCommands()[0].name, "openssl genrsa");
}

TEST(RunContext, AConsoleThatCannotRunTheCommandsIsNamedOncePerRun) {
    struct Case {
        const char* name;
        platform::StartError error;
        std::string console;
        std::string message;
    };
    const Case cases[] = {
        {"none found", platform::StartError::noConsole, "", std::string(texts::kNoConsole)},
        {"the one set cannot start", platform::StartError::cannotStart, "/usr/bin/no-such-term -e",
         std::string(texts::kNoConsole) + "\r\n/usr/bin/no-such-term -e"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RunOfCommands r(HostConventions::posix(), "/opt/pellomir");
        r.world.runner.startError = c.error;
        r.world.runner.console = c.console;
        EXPECT_EQ(r.run.runAndWait("/bin/sh -c", r.commands.newKey("ca.key", "2048"), "ca.key"), CommandEnd::failed);
        EXPECT_EQ(r.run.runAndWait("/bin/sh -c", r.commands.serverRequest(), "server.csr"), CommandEnd::failed);
        ASSERT_EQ(r.world.window.messages().size(), 1u);
        EXPECT_EQ(r.world.window.messages()[0].text, c.message);
        EXPECT_EQ(r.world.window.messages()[0].style, kStyleWarning);
        // No exit code: nothing ran, so no command is named as failed.
        EXPECT_TRUE(r.run.failedCommands().empty());
    }
}

}  // namespace
}  // namespace pellomir::core
