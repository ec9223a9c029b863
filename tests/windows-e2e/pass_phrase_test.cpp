// Pass phrases typed in Chinese at openssl.exe's prompts, in the real console of the runs, reach
// OpenSSL as UTF-8, as they do on Linux: a key that the system's openssl made on Linux opens with the
// pass phrase typed, and a key made here is left for the Linux side to open. The folder is named in
// Chinese, as the command lines stay in the ANSI code page.
#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "platform/host_conventions.h"
#include "platform/wait.h"
#include "platform/win32/win32_services.h"
#include "tests/support/system_test_support.h"
#include "tests/support/win32/scripted_console.h"

namespace pellomir::platform::win32 {
namespace {

using testing::ConsoleRule;
using testing::ScriptedConsole;

constexpr const char* kPassPhrase = PELLOMIR_TEST_CHINESE_PASS_PHRASE;

// A Linux path as Wine shows it on its drive for the root.
std::string windowsPathOf(std::string linuxPath) {
    std::replace(linuxPath.begin(), linuxPath.end(), '/', '\\');
    return "Z:" + linuxPath;
}

const std::string& folder() {
    static const std::string path = windowsPathOf(PELLOMIR_TEST_PASS_PHRASE_FOLDER);
    return path;
}

struct Typed {
    RunOutcome outcome;
    std::string transcript;
};

// openssl.exe with these arguments in a console of its own, as the runs start it, in `codePage`, with
// the person typing by `rules`.
Typed inConsole(const std::string& arguments, int codePage, std::vector<ConsoleRule> rules) {
    // As a user's own command: openssl.exe's built-in configuration path is not there.
    const testing::ScopedEnvironment configuration("OPENSSL_CONF", folder() + "\\openssl.cnf");
    const HostConventions& host = HostConventions::windows();
    Win32Runner runner(folder());
    ScriptedConsole console(std::move(rules));
    const RunOutcome outcome =
        RunAndWait(runner, console, host.interpreterPrefix("Windows 7"),
                   host.interpreterCommand("chcp " + std::to_string(codePage) + " >nul & openssl.exe " + arguments));
    return {outcome, console.transcript()};
}

TEST(ChinesePassPhrase, AKeyMadeOnLinuxOpensWithThePassPhraseTypedInTheConsole) {
    for (const int codePage : {950, 65001}) {
        SCOPED_TRACE(codePage);
        const Typed opened = inConsole("pkey -in linux.key -noout", codePage, {{"pass phrase", kPassPhrase}});
        EXPECT_EQ(opened.outcome.exitCode, 0) << opened.transcript;
        EXPECT_EQ(opened.transcript.find(kPassPhrase), std::string::npos) << "shown as typed: " << opened.transcript;

        // One character more, it does not open: the pass phrase is what decides.
        const Typed refused =
            inConsole("pkey -in linux.key -noout", codePage,
                      {{"pass phrase", std::string(kPassPhrase) + "二"}, {"Press any key", ""}, {"任意鍵", ""}});
        EXPECT_NE(refused.outcome.exitCode, 0) << refused.transcript;
    }
}

TEST(ChinesePassPhrase, AKeyMadeInTheConsoleIsLeftForLinuxToOpen) {
    testing::TempFolder scratch;
    Win32FileSystem files;
    files.removeFile(folder() + "\\windows.key");
    // Both questions of genrsa, at a Traditional Chinese console's code page.
    const Typed made = inConsole("genrsa -aes256 -out windows.key 2048", 950, {{"pass phrase", kPassPhrase}});
    ASSERT_EQ(made.outcome.exitCode, 0) << made.transcript;
    EXPECT_EQ(made.transcript.find(kPassPhrase), std::string::npos) << "shown as typed: " << made.transcript;
    const auto key = files.readFile(folder() + "\\windows.key");
    ASSERT_TRUE(key.has_value());
    EXPECT_TRUE(key->starts_with("-----BEGIN ENCRYPTED PRIVATE KEY-----")) << *key;

    // The same bytes a pass phrase file in UTF-8 gives, which openssl.exe reads as they are.
    testing::writeText(scratch.path() + "\\pass.txt", std::string(kPassPhrase) + "\n");
    const testing::ShellResult read = testing::runShell(
        "openssl.exe pkey -in windows.key -noout -passin \"file:" + scratch.path() + "\\pass.txt\" 2>&1", folder());
    EXPECT_EQ(read.status, 0) << read.output;
}

}  // namespace
}  // namespace pellomir::platform::win32
