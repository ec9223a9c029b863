// What whole jobs leave as their results, checked with the real openssl: the certificate for a pasted
// request, serials that never repeat, earlier results kept aside, and Chinese names in the subject.
#include <gtest/gtest.h>

#include <QPushButton>

#include <filesystem>
#include <map>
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

// Every file below a folder and its bytes.
std::map<std::string, std::string> snapshotOf(const fs::path& folder) {
    std::map<std::string, std::string> files;
    for (const auto& entry : fs::recursive_directory_iterator(folder)) {
        files[entry.path().string()] = entry.is_regular_file() ? readBytes(entry.path()) : "<not a file>";
    }
    return files;
}

// server.crt is the user's to fill, and may hold another CA's certificate for the site, a cut one or
// anything else: only the job's own certificate is exported. Without it the click changes nothing, and
// signing again finishes the job.
TEST(Results, OnlyTheJobsOwnCertificateFromServerCrtIsExported) {
    Job job(kHost);
    job.fill("2048", true, true);
    job.window().cmd_Create->click();
    ASSERT_TRUE(contains(job.answers().lastText(), std::string(core::texts::kSigningPromptFirstInTerminal)))
        << job.answers().lastText() << job.consoleLog();

    // Another CA's certificate for the same site, made as anyone could.
    TempFolder elsewhere;
    const fs::path other(elsewhere.path());
    ASSERT_EQ(runOpenssl({"req", "-x509", "-newkey", "rsa:2048", "-nodes", "-keyout", q(other / "ca.key"), "-out",
                          q(other / "ca.crt"), "-days", "30", "-subj", "/CN=www.pellomir.test CA"})
                  .exitCode,
              0);
    requestMadeElsewhere(other, kHost);
    ASSERT_EQ(runOpenssl({"x509", "-req", "-in", q(other / "pasted.csr"), "-CA", q(other / "ca.crt"), "-CAkey",
                          q(other / "ca.key"), "-CAcreateserial", "-days", "30", "-out", q(other / "foreign.crt")})
                  .exitCode,
              0);
    const std::string foreign = readBytes(other / "foreign.crt");
    const fs::path crt = job.programFolder() / "server.crt";
    const struct {
        const char* what;
        std::string bytes;
    } rows[] = {
        {"another CA's certificate alone", foreign},
        {"a block without its end", foreign.substr(0, foreign.find("-----END"))},
        {"50 MB of garbage", std::string(50 << 20, 'G')},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        platform::testing::writeText(crt.string(), row.bytes);
        const auto before = snapshotOf(job.programFolder());
        const int consoles = job.consolesOpened();
        job.window().cmd_Sign->click();
        EXPECT_EQ(job.answers().lastText(), core::texts::kNoJobCertificate);
        EXPECT_EQ(snapshotOf(job.programFolder()), before) << "the program folder changed";
        EXPECT_FALSE(fs::exists(job.outputFolder() / "server.cer"));
        EXPECT_EQ(job.consolesOpened(), consoles) << "a console was opened";
    }
    fs::remove(crt);

    // Signing again, then the click: the job's certificate, ahead of it another CA's.
    ASSERT_EQ(job.runSigningScript(), 0) << job.consoleLog();
    platform::testing::writeText(crt.string(), foreign + readBytes(crt));
    job.window().cmd_Sign->click();
    ASSERT_EQ(job.answers().lastText(), core::texts::kCompleted) << job.consoleLog();
    const fs::path out = job.outputFolder();
    const CommandResult verified = runOpenssl({"verify", "-CAfile", q(out / "client.crt"), q(out / "server.cer")});
    EXPECT_EQ(verified.exitCode, 0) << verified.output;
    const CommandResult keyModulus = runOpenssl(
        {"rsa", "-in", q(out / "server.key"), "-passin", QStringLiteral("pass:") + kPassPhrase, "-noout", "-modulus"});
    EXPECT_EQ(keyModulus.output, certificateField(out / "server.cer", {"-modulus"}) + "\n");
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
