// What whole jobs leave as their results, checked with the real openssl: the certificate for a pasted
// request, serials that never repeat, earlier results kept aside, and Chinese names in the subject.
#include <gtest/gtest.h>

#include <QPushButton>

#include <filesystem>
#include <string>
#include <vector>

#include "core/texts.h"
#include "tests/e2e/e2e_support.h"

namespace pellomir::e2e {
namespace {

namespace fs = std::filesystem;

constexpr const char* kHost = "www.pellomir.test";

// What `openssl x509 -noout` prints for `option` of a certificate, without its line end.
std::string certificateField(const fs::path& certificate, const QStringList& options) {
    QStringList arguments = {"x509", "-in", q(certificate), "-noout"};
    arguments += options;
    const CommandResult printed = runOpenssl(arguments);
    EXPECT_EQ(printed.exitCode, 0) << printed.output;
    return printed.output.substr(0, printed.output.find_last_not_of("\r\n") + 1);
}

std::string serialOf(const fs::path& certificate) {
    return certificateField(certificate, {"-serial"});
}

std::vector<fs::path> previousFoldersIn(const fs::path& folder) {
    std::vector<fs::path> found;
    for (const auto& entry : fs::directory_iterator(folder)) {
        if (entry.is_directory() && entry.path().filename().string().starts_with("previous-")) {
            found.push_back(entry.path());
        }
    }
    return found;
}

TEST(Results, APastedRequestGetsItsOwnCertificateAndNoServerKeyOfOurs) {
    Job job(kHost);
    TempFolder elsewhere;
    const fs::path userFolder(elsewhere.path());
    std::string pasted = requestMadeElsewhere(userFolder, kHost);
    while (!pasted.empty() && pasted.back() == '\n') {
        pasted.pop_back();
    }
    job.fill("2048", true, false, pasted);
    job.window().cmd_Create->click();
    ASSERT_TRUE(contains(job.answers().lastText(), std::string(core::texts::kSigningPromptFirstInTerminal)))
        << job.answers().lastText() << job.consoleLog();
    EXPECT_FALSE(fs::exists(job.programFolder() / "server.key")) << "no key of our own for a pasted request";
    ASSERT_EQ(job.runSigningScript(), 0) << job.consoleLog();
    job.window().cmd_Sign->click();
    ASSERT_EQ(job.answers().lastText(), core::texts::kCompleted) << job.consoleLog();

    const fs::path out = job.outputFolder();
    EXPECT_FALSE(fs::exists(out / "server.key"));
    EXPECT_FALSE(fs::exists(out / "privkey.pem"));
    EXPECT_FALSE(fs::exists(out / "server.pfx")) << "no PKCS#12 without our key";
    const CommandResult requestKey = runOpenssl({"req", "-in", q(userFolder / "pasted.csr"), "-noout", "-pubkey"});
    ASSERT_EQ(requestKey.exitCode, 0) << requestKey.output;
    EXPECT_EQ(certificateField(out / "server.cer", {"-pubkey"}) + "\n", requestKey.output)
        << "the certificate is for the key the user holds";
    const CommandResult verified = runOpenssl({"verify", "-CAfile", q(out / "client.crt"), q(out / "server.cer")});
    EXPECT_EQ(verified.exitCode, 0) << verified.output;
}

TEST(Results, TwoJobsInARowGetDifferentSerialsAndTheFirstResultsAreKept) {
    Job job(kHost);
    runWholeJob(job);
    if (::testing::Test::HasFatalFailure()) {
        return;
    }
    const fs::path out = job.outputFolder();
    const std::string firstSerial = serialOf(out / "server.cer");
    const std::string firstClientKey = readBytes(out / "client.key");

    // A new CA, not the first job's.
    job.answers().answerNoTo(std::string(kHost) + std::string(core::texts::kRenewalQuestionBefore));
    runWholeJob(job);
    if (::testing::Test::HasFatalFailure()) {
        return;
    }
    const std::string secondSerial = serialOf(out / "server.cer");
    EXPECT_NE(secondSerial, firstSerial);
    for (const std::string& serial : {firstSerial, secondSerial}) {
        // "serial=" and at least 64 bits in hex.
        EXPECT_GE(serial.size(), 7u + 16u) << serial;
    }
    const CommandResult verified = runOpenssl({"verify", "-CAfile", q(out / "client.crt"), q(out / "server.cer")});
    EXPECT_EQ(verified.exitCode, 0) << verified.output;

    // The second job's new CA key did not destroy the first one's.
    const std::vector<fs::path> previous = previousFoldersIn(out);
    ASSERT_EQ(previous.size(), 1u);
    EXPECT_EQ(readBytes(previous[0] / "client.key"), firstClientKey);
    EXPECT_EQ(serialOf(previous[0] / "server.cer"), firstSerial);
    // A finished job leaves nothing in the program folder for the next one to move aside.
    for (const auto& message : job.answers().messages()) {
        EXPECT_FALSE(contains(message.text, std::string(core::texts::kKeptEarlierFiles))) << message.text;
    }
}

TEST(Results, AChineseOrganizationNameReachesBothCertificates) {
    Job job(kHost);
    job.answerConsoleWith(consoleScriptFor(kHost, "台灣公司"));
    runWholeJob(job);
    if (::testing::Test::HasFatalFailure()) {
        return;
    }
    for (const char* name : {"client.crt", "server.cer"}) {
        EXPECT_TRUE(
            contains(certificateField(job.outputFolder() / name, {"-subject", "-nameopt", "utf8"}), "O=台灣公司"))
            << name << ": " << certificateField(job.outputFolder() / name, {"-subject", "-nameopt", "utf8"});
    }
}

}  // namespace
}  // namespace pellomir::e2e
