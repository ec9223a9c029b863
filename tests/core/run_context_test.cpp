// What a run keeps of its commands for the user: the exit codes of those that failed, named in the
// final warning, and a console that could not run them.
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
        std::vector<int> codes;  // of a key, a certificate and a request command, in this order
        std::string lines;       // after the missing file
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
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RunOfCommands r(c.host, c.folder);
        std::size_t call = 0;
        r.world.runner.behaviour = [&](const FakeRunner::Call&) { return c.codes[call++]; };
        const std::string prefix = c.host.interpreterPrefix("");
        ASSERT_TRUE(r.run.runAndWait(prefix, r.commands.newKey("ca.key", "2048")));
        ASSERT_TRUE(r.run.runAndWait(prefix, r.commands.selfSignedCertificate(30)));
        ASSERT_TRUE(r.run.runAndWait(prefix, r.commands.serverRequest()));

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
    ASSERT_TRUE(r.run.runAndWait("/bin/sh -c", r.commands.newKey("ca.key", "2048")));
    EXPECT_FALSE(warnOfMissingFiles(r.run, {{"/opt/pellomir/ca.key", true}}));
    EXPECT_TRUE(r.world.window.messages().empty());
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
        EXPECT_TRUE(r.run.runAndWait("/bin/sh -c", r.commands.newKey("ca.key", "2048")));
        EXPECT_TRUE(r.run.runAndWait("/bin/sh -c", r.commands.serverRequest()));
        ASSERT_EQ(r.world.window.messages().size(), 1u);
        EXPECT_EQ(r.world.window.messages()[0].text, c.message);
        EXPECT_EQ(r.world.window.messages()[0].style, kStyleWarning);
        // No exit code: nothing ran, so no command is named as failed.
        EXPECT_TRUE(r.run.failedCommands().empty());
    }
}

}  // namespace
}  // namespace pellomir::core
