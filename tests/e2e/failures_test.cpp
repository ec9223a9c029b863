// Jobs as a new user runs them: Enter at every question, one typo, a wrong CA pass phrase, a mistyped
// export password; in the real window, with the real openssl and the real signing script in the
// scripted console.
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <QMessageBox>
#include <QPushButton>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "core/texts.h"
#include "tests/e2e/e2e_support.h"
#include "tests/support/window_texts.h"

namespace pellomir::e2e {
namespace {

namespace fs = std::filesystem;
using platform::testing::ScopedEnvironment;

constexpr const char* kHost = "www.pellomir.test";

// The pass phrase, Enter at every other question of a request, yes to the signing, and the export
// password.
std::string enterAtEverySubjectQuestion() {
    std::string script = std::string("pass phrase => ") + kPassPhrase + "\n";
    for (const char* question :
         {"Country Name", "State or Province Name", "Locality Name", "Organization Name", "Organizational Unit Name",
          "Common Name", "Email Address", "A challenge password", "An optional company name"}) {
        script += std::string(question) + " => \n";
    }
    script += "Sign the certificate? => y\ncommit? => y\n";
    script += std::string("Export Password => ") + kExportPassword + "\n";
    return script;
}

std::string nameOf(const fs::path& certificate, const char* which) {
    const CommandResult printed =
        runOpenssl({"x509", "-in", q(certificate), "-noout", which, "-nameopt", "sep_comma_plus,utf8"});
    EXPECT_EQ(printed.exitCode, 0) << printed.output;
    return printed.output;
}

// The signing command as the prompt gives it: its second line.
std::string commandInPrompt(const std::string& prompt) {
    const auto first = prompt.find('\n');
    const auto second = prompt.find('\n', first + 1);
    return prompt.substr(first + 1, second - first - 1);
}

// The command typed in a terminal whose folder is another one; its exit status.
int typeInTerminal(const std::string& command, const fs::path& folder) {
    return runProgram(QStringLiteral(PELLOMIR_TEST_SCRIPTED_CONSOLE),
                      {QStringLiteral("/bin/sh"), QStringLiteral("-c"), QString::fromStdString(command)}, folder)
        .exitCode;
}

TEST(NewUser, EnterAtEverySubjectQuestionGivesAServerCertificateForTheHostFromACaOfItsOwnName) {
    Job job(kHost);
    job.answerConsoleWith(enterAtEverySubjectQuestion());
    runWholeJob(job);
    if (::testing::Test::HasFatalFailure()) {
        return;
    }
    const fs::path out = job.outputFolder();
    const std::string subject = nameOf(out / "server.cer", "-subject");
    const std::string issuer = nameOf(out / "server.cer", "-issuer");
    EXPECT_EQ(subject, std::string("subject=C=TW,ST=Taiwan,L=Taipei,O=Example Company,OU=IT,CN=") + kHost + "\n");
    EXPECT_EQ(issuer, std::string("issuer=C=TW,ST=Taiwan,L=Taipei,O=Example Company,OU=IT,CN=") + kHost + " CA\n");
    EXPECT_EQ(nameOf(out / "client.crt", "-subject"), "subject=" + issuer.substr(7));
    const CommandResult verified = runOpenssl({"verify", "-CAfile", q(out / "client.crt"), q(out / "server.cer")});
    EXPECT_EQ(verified.exitCode, 0) << verified.output;
}

TEST(NewUser, APassPhraseTypoAtTheFirstKeyOpensOneConsoleAndNamesIt) {
    Job job(kHost);
    job.answerConsoleWith(std::string("Enter PEM pass phrase => ") + kPassPhrase +
                          "\nVerifying - Enter PEM pass phrase => a typo\n請按 Enter 鍵 => \n");
    job.fill("2048", true, true);
    job.window().cmd_Create->click();

    EXPECT_EQ(job.consolesOpened(), 1) << job.consoleLog();
    const fs::path pf = job.programFolder();
    std::string expected(core::texts::kFilesMissing);
    for (const char* name : {"ca.key", "ca.crt", "client.pfx", "server.key", "server.csr"}) {
        expected += "\n" + (pf / name).string();
    }
    EXPECT_EQ(job.answers().lastText(), expected + "\nopenssl genrsa 結束代碼 1") << job.consoleLog();
    EXPECT_EQ(job.answers().messages().back().icon, QMessageBox::Warning);
    EXPECT_FALSE(fs::exists(pf / "ca.key")) << "no empty key is left as if it were one";
    EXPECT_EQ(filesIn(pf), (std::vector<std::string>{"ca.db.index", "ca.db.serial", "openssl", "openssl.cnf"}));

    // Typed right, the next click makes the job, with nothing of the failed one to keep aside.
    job.answerConsoleWith(consoleScriptFor(kHost));
    job.window().cmd_Create->click();
    const std::string prompt = job.answers().lastText();
    EXPECT_TRUE(contains(prompt, std::string(core::texts::kSigningPromptFirstInTerminal))) << prompt;
    EXPECT_FALSE(contains(prompt, std::string(core::texts::kKeptEarlierFiles))) << prompt;
}

TEST(NewUser, AFailedSigningKeepsItsTerminalWithTheReasonUntilAKeyAndCanBeRunAgain) {
    Job job(kHost);
    job.fill("2048", true, true);
    job.window().cmd_Create->click();
    const std::string prompt = job.answers().lastText();
    ASSERT_TRUE(contains(prompt, std::string(core::texts::kSigningPromptFirstInTerminal))) << prompt;
    const std::string command = commandInPrompt(prompt);
    EXPECT_EQ(command, "sh " + (job.programFolder() / "UserSign.sh").string());
    TempFolder elsewhere;

    // No key is pressed: the script does not end by itself, and the console ends it after a while.
    job.answerConsoleWith("pass phrase => not the pass phrase\n");
    {
        const ScopedEnvironment patience("PELLOMIR_CONSOLE_TIMEOUT", "3");
        EXPECT_EQ(typeInTerminal(command, elsewhere.path()), 124) << job.consoleLog();
    }
    EXPECT_TRUE(contains(job.consoleLog(), std::string(testing::windowText("signing failed").text)))
        << job.consoleLog();
    // A key ends it, with the signing's failure.
    job.answerConsoleWith("pass phrase => not the pass phrase\n任意鍵 => \n");
    EXPECT_EQ(typeInTerminal(command, elsewhere.path()), 1) << job.consoleLog();
    EXPECT_FALSE(fs::exists(job.programFolder() / "server.crt"));

    job.answerConsoleWith(consoleScriptFor(kHost));
    ASSERT_EQ(typeInTerminal(command, elsewhere.path()), 0) << job.consoleLog();
    EXPECT_FALSE(contains(job.consoleLog(), std::string(testing::windowText("signing failed").text)))
        << job.consoleLog();
    job.window().cmd_Sign->click();
    EXPECT_EQ(job.answers().lastText(), core::texts::kCompleted) << job.consoleLog();
}

// Every file of a folder with its bytes.
std::map<std::string, std::string> contentsOf(const fs::path& folder) {
    std::map<std::string, std::string> contents;
    for (const std::string& name : filesIn(folder)) {
        contents[name] = fs::is_regular_file(folder / name) ? readBytes(folder / name) : std::string("<folder>");
    }
    return contents;
}

// A client-and-server job with a generated request, clicked: it asks for the signing.
void startServerJob(Job& job) {
    job.fill("2048", true, true);
    job.window().cmd_Create->click();
    ASSERT_TRUE(contains(job.answers().lastText(), std::string(core::texts::kSigningPromptFirstInTerminal)))
        << job.answers().lastText() << job.consoleLog();
}

// A script with nothing to sign, left from an earlier job or with a file of the job gone: it says so,
// runs no openssl, changes nothing and waits for a key; the same holds once the job is done.
TEST(StaleScript, WithNoRequestOrNoCaItSaysSoChangesNothingAndWaitsForAKey) {
    Job job(kHost);
    ASSERT_NO_FATAL_FAILURE(startServerJob(job));
    const fs::path pf = job.programFolder();
    TempFolder aside;
    const std::string nothingToSign(testing::windowText("nothing to sign").text);
    const std::string signingFailed(testing::windowText("signing failed").text);
    // The script run with nothing to sign: what it showed, and the folder as it was.
    const auto runWithNothingToSign = [&](const std::string& what) {
        SCOPED_TRACE(what);
        const auto before = contentsOf(pf);
        job.answerConsoleWith("pass phrase => " + std::string(kPassPhrase) + "\n任意鍵 => \n");
        EXPECT_EQ(job.runSigningScript(), 1) << job.consoleLog();
        const std::string shown = job.consoleLog();  // this run's
        EXPECT_TRUE(contains(shown, nothingToSign)) << shown;
        EXPECT_FALSE(contains(shown, signingFailed)) << shown;
        EXPECT_FALSE(contains(shown, "pass phrase")) << "no openssl ran: " << shown;
        EXPECT_EQ(contentsOf(pf), before);
    };
    for (const char* name : {"server.csr", "ca.key", "ca.crt"}) {
        fs::rename(pf / name, fs::path(aside.path()) / name);
        runWithNothingToSign(std::string(name) + " missing");
        platform::testing::writeText((pf / name).string(), "");
        runWithNothingToSign(std::string(name) + " empty");
        fs::rename(fs::path(aside.path()) / name, pf / name);
    }

    // With everything there a wrong pass phrase is still the pass phrase's failure.
    job.answerConsoleWith("pass phrase => not the pass phrase\n任意鍵 => \n");
    EXPECT_EQ(job.runSigningScript(), 1) << job.consoleLog();
    EXPECT_TRUE(contains(job.consoleLog(), signingFailed)) << job.consoleLog();

    job.answerConsoleWith(consoleScriptFor(kHost));
    ASSERT_EQ(job.runSigningScript(), 0) << job.consoleLog();
    job.window().cmd_Sign->click();
    ASSERT_EQ(job.answers().lastText(), core::texts::kCompleted) << job.consoleLog();
    // The job is done and its script stays: run again, it has nothing to sign.
    runWithNothingToSign("after the job");
}

// Each run of the script signs with a fresh random serial, not the last one plus one; the completion
// still finds the database's backups that the signing left.
TEST(StaleScript, EachRunSignsWithAFreshRandomSerial) {
    Job job(kHost);
    ASSERT_NO_FATAL_FAILURE(startServerJob(job));
    const fs::path pf = job.programFolder();
    const std::string laidSerial = readBytes(pf / "ca.db.serial");
    std::vector<std::string> serials;
    for (int run = 0; run < 2; ++run) {
        ASSERT_EQ(job.runSigningScript(), 0) << job.consoleLog();
        const CommandResult serial = runOpenssl({"x509", "-in", q(pf / "server.crt"), "-noout", "-serial"});
        ASSERT_EQ(serial.exitCode, 0) << serial.output;
        serials.push_back(serial.output.substr(7, serial.output.find('\n') - 7));
        EXPECT_TRUE(fs::exists(pf / (serials.back() + ".pem"))) << serials.back();
        // At least 128 random bits, and the serial file only kept for the database.
        EXPECT_GE(serials.back().size(), 32u) << serials.back();
        EXPECT_NE(serials.back() + "\n", laidSerial);
    }
    // A successor of the first would share all but its last digits with it.
    EXPECT_NE(serials[0].substr(0, 16), serials[1].substr(0, 16)) << serials[0] << " " << serials[1];

    job.window().cmd_Sign->click();
    ASSERT_EQ(job.answers().lastText(), core::texts::kCompleted) << job.consoleLog();
    const CommandResult exported =
        runOpenssl({"x509", "-in", q(job.outputFolder() / "server.cer"), "-noout", "-serial"});
    EXPECT_EQ(exported.output, "serial=" + serials[1] + "\n") << "the last signing's certificate";
    for (const char* backup : {"ca.db.serial.old", "ca.db.index.old"}) {
        EXPECT_FALSE(fs::exists(pf / backup)) << backup;
    }
}

TEST(NewUser, AMistypedExportPasswordTriedAgainGivesServerPfxAndACleanProgramFolder) {
    Job job(kHost);
    job.fill("2048", true, true);
    job.window().cmd_Create->click();
    ASSERT_TRUE(contains(job.answers().lastText(), std::string(core::texts::kSigningPromptFirstInTerminal)))
        << job.answers().lastText() << job.consoleLog();
    ASSERT_EQ(job.runSigningScript(), 0) << job.consoleLog();

    job.answerConsoleWith(std::string("pass phrase => ") + kPassPhrase + "\nEnter Export Password => " +
                          kExportPassword + "\nVerifying - Enter Export Password => a typo\n請按 Enter 鍵 => \n");
    int questions = 0;
    std::vector<std::string> programFolderAtTheQuestion;
    MessageBoxAnswerer& answers = job.answers();
    answers.onMessage = [&](const MessageBoxAnswerer::Message& message) {
        if (message.text == core::texts::kServerPfxRetryQuestion) {
            ++questions;
            EXPECT_EQ(message.icon, QMessageBox::Question);
            programFolderAtTheQuestion = filesIn(job.programFolder());
            job.answerConsoleWith(consoleScriptFor(kHost));  // typed right this time
        }
    };
    job.window().cmd_Sign->click();
    answers.onMessage = nullptr;

    EXPECT_EQ(questions, 1) << job.consoleLog();
    for (const char* name : {"ca.key", "server.key", "server.cer", "server.crt"}) {
        EXPECT_NE(std::find(programFolderAtTheQuestion.begin(), programFolderAtTheQuestion.end(), name),
                  programFolderAtTheQuestion.end())
            << name << " is still there for the second try";
    }
    EXPECT_EQ(job.answers().lastText(), core::texts::kCompleted) << job.consoleLog();
    const fs::path out = job.outputFolder();
    const CommandResult opened =
        runOpenssl({"pkcs12", "-in", q(out / "server.pfx"), "-passin",
                    QStringLiteral("pass:") + QString::fromLatin1(kExportPassword), "-nokeys"});
    EXPECT_EQ(opened.exitCode, 0) << opened.output;
    EXPECT_EQ(filesIn(job.programFolder()),
              (std::vector<std::string>{"UserSign.sh", "ca.db.index", "ca.db.serial", "openssl", "openssl.cnf"}));
}

// A save folder that a team shares (mode 1777, as /srv/certs is set up): the host's folder that another
// user already made there is refused before any console, and no key is written into it; a host folder
// that the job makes itself is the user's alone.
TEST(SharedSaveFolder, AHostFolderOfAnotherUserIsRefusedBeforeAnyConsole) {
    if (::geteuid() != 0) {
        GTEST_SKIP() << "a folder of another user needs root to be made";
    }
    {
        Job job(kHost);
        const fs::path out = job.outputFolder();
        ASSERT_EQ(::chmod(out.parent_path().c_str(), 01777), 0);
        ASSERT_EQ(::mkdir(out.c_str(), 0777), 0);
        ASSERT_EQ(::chmod(out.c_str(), 0777), 0);
        ASSERT_EQ(::chown(out.c_str(), 65534, 65534), 0);
        job.fill("2048", false, false);
        job.window().cmd_Create->click();
        EXPECT_EQ(job.answers().lastText(), std::string(core::texts::kCannotMakeFolder) + "\n" + out.string());
        EXPECT_EQ(job.consolesOpened(), 0);
        EXPECT_TRUE(fs::is_empty(out)) << "a key went into another user's folder";
    }
    {
        Job job(kHost);
        const fs::path out = job.outputFolder();
        ASSERT_EQ(::chmod(out.parent_path().c_str(), 01777), 0);
        job.fill("2048", false, false);
        job.window().cmd_Create->click();
        ASSERT_EQ(job.answers().lastText(), core::texts::kCompleted) << job.consoleLog();
        struct stat folder {};
        struct stat key {};
        ASSERT_EQ(::stat(out.c_str(), &folder), 0);
        ASSERT_EQ(::stat((out / "client.key").c_str(), &key), 0);
        EXPECT_EQ(folder.st_mode & 07777, 0700u);
        EXPECT_EQ(folder.st_uid, ::geteuid());
        EXPECT_EQ(key.st_mode & 077, 0u) << "the key is readable by others";
    }
}

}  // namespace
}  // namespace pellomir::e2e
