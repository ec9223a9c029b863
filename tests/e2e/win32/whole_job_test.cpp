// Whole certificate jobs on Windows: the generation run, the signing script and the signing
// completion, with the real openssl.exe typed into through its consoles, checked with openssl.exe.
#include <windows.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "core/texts.h"
#include "core/window_handlers.h"
#include "platform/wait.h"
#include "platform/win32/wide_text.h"
#include "platform/win32/win32_services.h"
#include "tests/support/fake_services.h"
#include "tests/support/system_test_support.h"
#include "tests/support/win32/scripted_console.h"

namespace pellomir::e2e {
namespace {

using core::Control;
using platform::HostConventions;
using platform::testing::ScriptedConsole;

constexpr const char* kHost = "www.pellomir.test";
constexpr const char* kPassPhrase = "pellomir pass";
constexpr const char* kExportPassword = "export pfx 2026";
// OpenSSL reads the subject answers one byte at a time, and Wine's console then keeps only the first
// byte of each character's UTF-8: under Wine only ASCII survives a subject question. What a console
// of the runner gives a line reader is tested with the runner.
constexpr const char* kOrganisation = "Pellomir Test";

// The model window with a person at the consoles: every pass of its events also looks at them.
class WindowWithConsoles : public testing::ModelWindow {
public:
    WindowWithConsoles(testing::FakeClock& clock, ScriptedConsole& console) : ModelWindow(&clock), console_(console) {}
    void processPendingEvents() override {
        ModelWindow::processPendingEvents();
        console_.processPendingEvents();
    }
    void waitForEvents(std::optional<std::chrono::milliseconds> limit, platform::NativeWaitHandle wake) override {
        ModelWindow::waitForEvents(limit, wake);
        console_.waitForEvents(limit, wake);
    }

private:
    ScriptedConsole& console_;
};

std::string answers() {
    std::string script = std::string("pass phrase => ") + kPassPhrase + "\n";
    script += "Country Name => TW\n";
    script += "State or Province Name => \n";
    script += "Locality Name => \n";
    script += std::string("Organization Name => ") + kOrganisation + "\n";
    script += "Organizational Unit Name => \n";
    script += std::string("Common Name => ") + kHost + "\n";
    script += "Email Address => \n";
    script += "A challenge password => \n";
    script += "An optional company name => \n";
    script += "Sign the certificate? => y\n";
    script += "commit? => y\n";
    // "Enter Export Password:", "Verifying - Enter Export Password:".
    script += std::string("Export Password => ") + kExportPassword + "\n";
    return script;
}

// The answers, and Enter where a failed command holds its console: the checks tell what went wrong.
std::vector<platform::testing::ConsoleRule> rules() {
    auto all = platform::testing::consoleRules(answers());
    for (auto& rule : platform::testing::anyKeyRules()) {
        all.push_back(rule);
    }
    return all;
}

bool contains(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

// A program folder laid as the build lays it: openssl.exe, openssl.cnf and a fresh CA database.
class WindowsJob {
public:
    explicit WindowsJob(std::string folder) : programFolder_(std::move(folder)) {
        const std::string built = PELLOMIR_TEST_PROGRAM_FOLDER;
        files_.createFolder(programFolder_);
        ok_ = files_.copyFile(built + "\\openssl.exe", in("openssl.exe")) &&
              files_.copyFile(built + "\\openssl.cnf", in("openssl.cnf")) && files_.writeFile(in("ca.db.index"), "") &&
              files_.writeFile(in("ca.db.serial"), "01\n") && files_.createFolder(saveFolder_);
        clock_.setReading(platform::win32::Win32Clock().reading());
        window_.onOptionClick = [this](int index) { handlers_.opt_Type_Click(index); };
    }
    ~WindowsJob() {
        std::error_code error;
        std::filesystem::remove_all(std::filesystem::path(platform::win32::widened(programFolder_)), error);
    }

    bool laid() const { return ok_; }
    const std::string& programFolder() const { return programFolder_; }
    std::string in(const std::string& name) const { return programFolder_ + "\\" + name; }
    std::string outputFolder() const { return saveFolder_ + "\\" + kHost; }
    const testing::ModelWindow& window() const { return window_; }
    std::string consoles() const { return console_.transcript(); }

    // The user fills the window for a client-and-server job with a generated request, and clicks.
    void createClientAndServer() {
        window_.type(Control::cmb_MaxLen, "2048");
        window_.type(Control::meb_EndDate, core::proposedEndDate(platform::localDateOf(clock_.reading())));
        window_.type(Control::txt_URL, std::string("https://") + kHost + "/");
        window_.type(Control::txt_SavePath, saveFolder_);
        window_.pick(Control::opt_Type1);
        window_.tick(1);
        handlers_.cmd_Create_Click();
    }
    // The user runs the signing script from the program folder, in a console as the runs do.
    platform::RunOutcome runSigningScript() {
        const HostConventions& host = HostConventions::windows();
        const std::string script = host.quotedPath(in(std::string(host.scriptName)));
        return platform::RunAndWait(runner_, window_, "cmd.exe /c", host.interpreterCommand(script));
    }
    // The user runs the signing script with these answers, from a console in `codePage` whose current
    // folder is another one; what the console showed goes to `transcript`.
    platform::RunOutcome runSigningScriptFromElsewhere(std::vector<platform::testing::ConsoleRule> rules, int codePage,
                                                       std::string& transcript) {
        const HostConventions& host = HostConventions::windows();
        const std::string script = host.quotedPath(in(std::string(host.scriptName)));
        ScriptedConsole console(std::move(rules));
        platform::win32::Win32Runner elsewhere(scratch_.path());
        const platform::RunOutcome outcome =
            platform::RunAndWait(elsewhere, console, "cmd.exe /c",
                                 host.interpreterCommand("chcp " + std::to_string(codePage) + " >nul & " + script));
        transcript = console.transcript();
        return outcome;
    }
    void completeSigning() { handlers_.cmd_Sign_Click(); }

    // openssl.exe with these arguments in the program folder, without a console; its output.
    platform::testing::ShellResult openssl(const std::string& arguments) const {
        // As a user's own command: its built-in configuration path is not there.
        platform::testing::ScopedEnvironment configuration("OPENSSL_CONF", in("openssl.cnf"));
        return platform::testing::runShell("openssl.exe " + arguments + " 2>&1", programFolder_);
    }

private:
    std::string programFolder_;
    platform::testing::TempFolder scratch_;
    std::string saveFolder_ = scratch_.path() + "\\存放 位置";
    platform::win32::Win32FileSystem files_;
    platform::win32::Win32Runner runner_{programFolder_};
    platform::win32::Win32VersionQuery version_;
    platform::win32::Win32Shell shell_;
    platform::win32::Win32RandomSource random_;
    platform::win32::Win32HostNameEncoder hostNames_;
    testing::FakeClock clock_;
    ScriptedConsole console_{rules()};
    WindowWithConsoles window_{clock_, console_};
    testing::FakeTrustStore trust_;
    platform::Services services_{files_, clock_, runner_, version_, shell_, random_, hostNames_, trust_};
    core::WindowHandlers handlers_{{window_, services_, HostConventions::windows(), programFolder_},
                                   "https://maker.example/"};
    bool ok_ = false;
};

struct Folder {
    const char* name;
    // The program folder, from a fresh temporary folder.
    std::string (*programFolder)(const std::string& scratch);
};

class WholeJob : public ::testing::TestWithParam<Folder> {};

TEST_P(WholeJob, OpensslMakesTheCertificatesAndTheScriptSignsTheServerRequest) {
    platform::testing::TempFolder scratch;
    WindowsJob job(GetParam().programFolder(scratch.path()));
    ASSERT_TRUE(job.laid());

    job.createClientAndServer();
    ASSERT_FALSE(job.window().messages().empty()) << job.consoles();
    const std::string prompt = job.window().messages().back().text;
    ASSERT_TRUE(contains(prompt, std::string(core::texts::kSigningPromptFirst))) << prompt << "\n" << job.consoles();
    EXPECT_TRUE(contains(prompt, job.in("UserSign.bat"))) << prompt;

    const auto key = job.openssl(std::string("rsa -in ca.key -passin \"pass:") + kPassPhrase + "\" -check -noout");
    EXPECT_TRUE(contains(key.output, "RSA key ok")) << key.output;
    const auto subject = job.openssl("x509 -in ca.crt -noout -subject -nameopt utf8,sep_comma_plus");
    EXPECT_TRUE(contains(subject.output, std::string("O=") + kOrganisation)) << subject.output;
    const auto request = job.openssl("req -in server.csr -noout -text");
    EXPECT_TRUE(contains(request.output, std::string("DNS:") + kHost)) << request.output;

    const platform::RunOutcome signing = job.runSigningScript();
    EXPECT_EQ(signing.exitCode, 0) << job.consoles();
    const auto verified = job.openssl("verify -CAfile ca.crt server.crt");
    EXPECT_EQ(verified.status, 0) << verified.output;
    EXPECT_TRUE(contains(verified.output, "server.crt: OK")) << verified.output;
    const auto certificate = job.openssl("x509 -in server.crt -noout -text");
    EXPECT_TRUE(contains(certificate.output, std::string("DNS:") + kHost)) << certificate.output;

    job.completeSigning();
    // The completion, then the question whether to trust the CA, answered No.
    const auto& messages = job.window().messages();
    ASSERT_GE(messages.size(), 2u);
    EXPECT_EQ(messages[messages.size() - 2].text, core::texts::kCompleted) << messages[messages.size() - 2].text;
    EXPECT_TRUE(messages.back().text.starts_with(core::texts::kTrustQuestionBefore)) << messages.back().text;
    platform::win32::Win32FileSystem files;
    for (const char* name : {"client.key", "client.crt", "client.cer", "server.key", "privkey.pem", "server.csr",
                             "server.crt", "server.cer", "server.pfx"}) {
        EXPECT_TRUE(files.fileExists(job.outputFolder() + "\\" + name)) << name;
    }
    const auto cer = files.readFile(job.outputFolder() + "\\server.cer");
    ASSERT_TRUE(cer.has_value());
    EXPECT_TRUE(cer->starts_with("-----BEGIN CERTIFICATE-----\r\n")) << *cer;
    const auto pfx = job.openssl("pkcs12 -in \"" + job.outputFolder() +
                                 "\\server.pfx\" -nokeys -passin \"pass:" + kExportPassword + "\"");
    EXPECT_TRUE(contains(pfx.output, std::string("CN = ") + kHost)) << pfx.output;
}

// A job in a program folder named in Chinese with a blank, clicked: it asks for the signing.
void startServerJob(WindowsJob& job) {
    ASSERT_TRUE(job.laid());
    job.createClientAndServer();
    ASSERT_FALSE(job.window().messages().empty()) << job.consoles();
    ASSERT_TRUE(contains(job.window().messages().back().text, std::string(core::texts::kSigningPromptFirst)))
        << job.consoles();
}

// A wrong CA pass phrase: the script's console stays open with the reason until a key is pressed,
// read right in the code page of a Traditional Chinese console and in UTF-8's. Typed right, from
// another folder, the script signs, and the job completes.
TEST(FailedSigning, TheScriptsConsoleShowsTheReasonUntilAKeyAndTheScriptCanBeRunAgain) {
    platform::testing::TempFolder scratch;
    WindowsJob job(scratch.path() + "\\程式 資料夾");
    ASSERT_NO_FATAL_FAILURE(startServerJob(job));

    for (const int codePage : {950, 65001}) {
        SCOPED_TRACE(codePage);
        std::string transcript;
        const platform::RunOutcome failed = job.runSigningScriptFromElsewhere(
            {{"pass phrase", "not the pass phrase"}, {"任意鍵", ""}}, codePage, transcript);
        EXPECT_EQ(failed.exitCode, 1) << transcript;
        EXPECT_TRUE(contains(transcript, std::string(core::texts::kSigningFailed))) << transcript;
        platform::win32::Win32FileSystem files;
        EXPECT_FALSE(files.fileExists(job.in("server.crt")));
    }

    std::string transcript;
    auto signing = platform::testing::consoleRules(answers());
    const platform::RunOutcome signedNow = job.runSigningScriptFromElsewhere(signing, 950, transcript);
    ASSERT_EQ(signedNow.exitCode, 0) << transcript;
    EXPECT_FALSE(contains(transcript, std::string(core::texts::kSigningFailed))) << transcript;
    job.completeSigning();
    const auto& messages = job.window().messages();
    ASSERT_GE(messages.size(), 2u);
    EXPECT_EQ(messages[messages.size() - 2].text, core::texts::kCompleted) << messages[messages.size() - 2].text;
    EXPECT_TRUE(messages.back().text.starts_with(core::texts::kTrustQuestionBefore)) << messages.back().text;
}

// Every file of a folder with its bytes.
std::map<std::string, std::string> contentsOf(const std::string& folder) {
    std::map<std::string, std::string> contents;
    platform::win32::Win32FileSystem files;
    for (const std::string& name : files.listFiles(folder, "*")) {
        contents[name] = files.readFile(folder + "\\" + name).value_or("<no file>");
    }
    return contents;
}

// A script with nothing to sign, left from an earlier job or with a file of the job gone: it says so in
// the console's code page, runs no openssl, changes nothing and waits for a key. With everything there a
// wrong pass phrase is still the pass phrase's failure, and each signing takes a fresh random serial.
TEST(StaleScript, WithNoRequestOrNoCaItSaysSoChangesNothingAndEachSigningTakesAFreshSerial) {
    platform::testing::TempFolder scratch;
    WindowsJob job(scratch.path() + "\\程式 資料夾");
    ASSERT_NO_FATAL_FAILURE(startServerJob(job));
    platform::win32::Win32FileSystem files;
    const std::string aside = scratch.path() + "\\aside";
    ASSERT_TRUE(files.createFolder(aside));
    const auto runWithNothingToSign = [&](const std::string& what, int codePage) {
        SCOPED_TRACE(what + ", code page " + std::to_string(codePage));
        const auto before = contentsOf(job.programFolder());
        std::string transcript;
        const platform::RunOutcome outcome =
            job.runSigningScriptFromElsewhere({{"pass phrase", kPassPhrase}, {"任意鍵", ""}}, codePage, transcript);
        EXPECT_EQ(outcome.exitCode, 1) << transcript;
        EXPECT_TRUE(contains(transcript, std::string(core::texts::kNothingToSign))) << transcript;
        EXPECT_FALSE(contains(transcript, std::string(core::texts::kSigningFailed))) << transcript;
        EXPECT_FALSE(contains(transcript, "pass phrase")) << "no openssl ran: " << transcript;
        EXPECT_EQ(contentsOf(job.programFolder()), before);
    };
    for (const char* name : {"server.csr", "ca.key", "ca.crt"}) {
        ASSERT_TRUE(files.rename(job.in(name), aside + "\\" + name));
        runWithNothingToSign(std::string(name) + " missing", 950);
        ASSERT_TRUE(files.writeFile(job.in(name), ""));
        runWithNothingToSign(std::string(name) + " empty", 950);
        ASSERT_TRUE(files.removeFile(job.in(name)));
        ASSERT_TRUE(files.rename(aside + "\\" + name, job.in(name)));
    }

    std::string transcript;
    EXPECT_EQ(
        job.runSigningScriptFromElsewhere({{"pass phrase", "not the pass phrase"}, {"任意鍵", ""}}, 950, transcript)
            .exitCode,
        1)
        << transcript;
    EXPECT_TRUE(contains(transcript, std::string(core::texts::kSigningFailed))) << transcript;

    // Signed twice: two random serials, not a number and its successor.
    std::vector<std::string> serials;
    for (int run = 0; run < 2; ++run) {
        ASSERT_EQ(
            job.runSigningScriptFromElsewhere(platform::testing::consoleRules(answers()), 950, transcript).exitCode, 0)
            << transcript;
        const auto serial = job.openssl("x509 -in server.crt -noout -serial");
        ASSERT_TRUE(serial.output.starts_with("serial=")) << serial.output;
        serials.push_back(serial.output.substr(7, serial.output.find_first_of("\r\n") - 7));
        EXPECT_GE(serials.back().size(), 32u) << serials.back();
    }
    EXPECT_NE(serials[0].substr(0, 16), serials[1].substr(0, 16)) << serials[0] << " " << serials[1];

    job.completeSigning();
    const auto& messages = job.window().messages();
    ASSERT_GE(messages.size(), 2u);
    EXPECT_EQ(messages[messages.size() - 2].text, core::texts::kCompleted) << messages[messages.size() - 2].text;
    // The job is done and its script stays: run again, it has nothing to sign, read right in UTF-8's
    // code page too.
    for (const int codePage : {950, 65001}) {
        runWithNothingToSign("after the job", codePage);
    }
}

INSTANTIATE_TEST_SUITE_P(
    ProgramFolders, WholeJob,
    ::testing::Values(Folder{"Plain", [](const std::string& scratch) { return scratch + "\\Pellomir"; }},
                      // Named in Chinese, with a blank and the characters cmd.exe reads specially.
                      Folder{"ChineseWithCmdCharacters",
                             [](const std::string&) { return std::string("C:\\測試 資料夾 (1)&2"); }}),
    [](const ::testing::TestParamInfo<Folder>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace pellomir::e2e
