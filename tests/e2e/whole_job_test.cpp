// Whole certificate jobs in the real window, with the real openssl answered through the scripted
// console, checked with openssl itself and with a real TLS handshake.
#include <gtest/gtest.h>

#include <QMessageBox>
#include <QProcess>
#include <QPushButton>
#include <QThread>

#include <algorithm>
#include <filesystem>

#include "core/texts.h"
#include "platform/dates.h"
#include "platform/posix/posix_clock.h"
#include "tests/e2e/e2e_support.h"

namespace pellomir::e2e {
namespace {

namespace fs = std::filesystem;

constexpr const char* kHost = "www.pellomir.test";
// openssl reads a phrase given on the command line after the prefix "pass:".
const QString kPassIn = QStringLiteral("pass:") + QString::fromLatin1(kPassPhrase);

// The end date the window proposes: a year after the local date.
platform::Date proposedEndDate() {
    return platform::addOneYear(platform::localDateOf(platform::posix::PosixClock().reading()));
}

// Opens the key twice. The first call checks the RSA numbers and the size, the second must fail.
void expectKeyOpensOnlyWithThePassPhrase(const fs::path& key, int bits) {
    const CommandResult opened = runOpenssl({"rsa", "-in", q(key), "-passin", kPassIn, "-check", "-text", "-noout"});
    EXPECT_EQ(opened.exitCode, 0) << opened.output;
    EXPECT_TRUE(contains(opened.output, "RSA key ok")) << opened.output;
    // No closing bracket is looked for, because some openssl releases print more after "bit", such
    // as the number of primes.
    EXPECT_TRUE(contains(opened.output, "(" + std::to_string(bits) + " bit")) << opened.output;
    // A key stored without encryption would open with any phrase, so this failure is what shows
    // that the pass phrase protects it.
    EXPECT_NE(runOpenssl({"rsa", "-in", q(key), "-passin", "pass:wrong phrase", "-noout"}).exitCode, 0);
}

// The CA certificate, valid to the last second of the expiry day at Greenwich and ended the day after.
void expectCaCertificate(const fs::path& certificate, const platform::Date& expiry) {
    const CommandResult text = runOpenssl({"x509", "-in", q(certificate), "-noout", "-text"});
    ASSERT_EQ(text.exitCode, 0) << text.output;
    EXPECT_TRUE(contains(text.output, "CA:TRUE")) << text.output;
    EXPECT_TRUE(contains(text.output, "Certificate Sign")) << text.output;
    // The certificate is its own CA file because it is self-signed. The time is 23:59:59 UTC on
    // the expiry day.
    const CommandResult lastSecond = verifyAt(certificate, certificate, utcSecondsAt(expiry, 23, 59, 59));
    EXPECT_EQ(lastSecond.exitCode, 0) << lastSecond.output;
    // Midnight at the start of the second day after the expiry date, one day and one second past
    // the moment tested above. The message is checked, so a failure for another reason does not
    // count.
    const CommandResult twoDaysLater = verifyAt(certificate, certificate, utcSecondsAt(expiry, 0, 0, 0, 2));
    EXPECT_TRUE(contains(twoDaysLater.output, "certificate has expired")) << twoDaysLater.output;
}

// Serves requests and certificates alike, since openssl prints the same heading for both with
// -text.
std::string subjectAltNameOf(const QStringList& command) {
    const CommandResult text = runOpenssl(command);
    const auto at = text.output.find("X509v3 Subject Alternative Name");
    // 120 characters take in the heading and the start of the names below it. Without the heading
    // the whole output comes back, so the caller still has the text to search.
    return at == std::string::npos ? text.output : text.output.substr(at, 120);
}

TEST(WholeJob, ClientOnlyLeavesKeyAndCertificatesInTheOutputFolder) {
    Job job(kHost);
    job.fill("2048", false, false);
    job.window().cmd_Create->click();

    // Fatal, because the files read below are there only after a completed job.
    ASSERT_EQ(job.answers().lastText(), core::texts::kCompleted) << job.consoleLog();
    EXPECT_EQ(job.answers().messages().back().icon, QMessageBox::Information);
    const fs::path out = job.outputFolder();
    // The whole list is compared, so a leftover working file in the output folder fails the test
    // as well.
    EXPECT_EQ(filesIn(out), (std::vector<std::string>{"client.cer", "client.crt", "client.key", "client.pfx"}));
    expectKeyOpensOnlyWithThePassPhrase(out / "client.key", 2048);
    expectCaCertificate(out / "client.crt", proposedEndDate());
    EXPECT_EQ(readBytes(out / "client.cer"), readBytes(out / "client.crt"));
    // The CA's key and certificate must not stay behind under their working names; the output
    // folder has them as client.key and client.crt.
    EXPECT_FALSE(fs::exists(job.programFolder() / "ca.key"));
    EXPECT_FALSE(fs::exists(job.programFolder() / "ca.crt"));
    EXPECT_TRUE(job.window().cmd_Create->isEnabled());
}

TEST(WholeJob, GeneratedServerRequestNamesTheHostAndItsScriptSigns) {
    Job job(kHost);
    job.fill("2048", true, true);
    job.window().cmd_Create->click();

    const fs::path pf = job.programFolder();
    // The job stops here and waits for the user to run the script, so its files are still in the
    // program folder and are checked there.
    ASSERT_TRUE(contains(job.answers().lastText(), std::string(core::texts::kSigningPromptFirstInTerminal)))
        << job.answers().lastText() << job.consoleLog();
    EXPECT_TRUE(contains(job.answers().lastText(), (pf / "UserSign.sh").string()));
    EXPECT_TRUE(contains(subjectAltNameOf({"req", "-in", q(pf / "server.csr"), "-noout", "-text"}),
                         std::string("DNS:") + kHost));
    expectKeyOpensOnlyWithThePassPhrase(pf / "server.key", 2048);

    ASSERT_EQ(job.runSigningScript(), 0) << job.consoleLog();
    // Done before any click on cmd_Sign: ca.crt and server.crt still lie side by side in the
    // program folder.
    const CommandResult verified = runOpenssl({"verify", "-CAfile", q(pf / "ca.crt"), q(pf / "server.crt")});
    EXPECT_EQ(verified.exitCode, 0) << verified.output;
    EXPECT_TRUE(contains(subjectAltNameOf({"x509", "-in", q(pf / "server.crt"), "-noout", "-text"}),
                         std::string("DNS:") + kHost));
}

TEST(WholeJob, PastedRequestIsWrittenAsItIsAndItsScriptSigns) {
    Job job(kHost);
    TempFolder elsewhere;
    std::string pasted = requestMadeElsewhere(fs::path(elsewhere.path()), kHost);
    // The trailing line ends go, so that the one expected after the text below is known to be the
    // job's own.
    while (!pasted.empty() && pasted.back() == '\n') {
        pasted.pop_back();
    }
    job.fill("2048", true, false, pasted);
    job.window().cmd_Create->click();

    const fs::path pf = job.programFolder();
    ASSERT_TRUE(contains(job.answers().lastText(), std::string(core::texts::kSigningPromptFirstInTerminal)))
        << job.answers().lastText() << job.consoleLog();
    std::string expected = pasted;
    // The text box holds its lines with CR LF, as the pasted file does.
    for (std::size_t at = expected.find('\n'); at != std::string::npos; at = expected.find('\n', at + 2)) {
        // The search goes on at + 2, past the CR and the LF just written. From at + 1 it would
        // find the same LF again and never end. "a\nb" is matched at 1, becomes "a\r\nb", and the
        // next search starts at 3.
        expected.replace(at, 1, "\r\n");
    }
    // Whatever the pasted text ended with, the file ends with a single CR LF.
    EXPECT_EQ(readBytes(pf / "server.csr"), expected + "\r\n");

    ASSERT_EQ(job.runSigningScript(), 0) << job.consoleLog();
    const CommandResult verified = runOpenssl({"verify", "-CAfile", q(pf / "ca.crt"), q(pf / "server.crt")});
    EXPECT_EQ(verified.exitCode, 0) << verified.output;
}

TEST(WholeJob, WithoutOpensslTheMissingFilesAreNamed) {
    // The false leaves openssl out, so the first command of the job cannot run.
    Job job(kHost, false);
    job.fill("2048", false, false);
    job.window().cmd_Create->click();

    const std::string last = job.answers().lastText();
    EXPECT_NE(last, core::texts::kCompleted);
    EXPECT_TRUE(contains(last, std::string(core::texts::kFilesMissing))) << last;
    EXPECT_TRUE(contains(last, (job.outputFolder() / "client.key").string())) << last;
    // The shell's "not found" for the first command, and the job ends there.
    EXPECT_TRUE(last.ends_with("\nopenssl genrsa 結束代碼 127")) << last;
    // A single console was opened, the one in which the first command failed.
    EXPECT_EQ(job.consolesOpened(), 1);
    EXPECT_EQ(job.answers().messages().back().icon, QMessageBox::Warning);
}

// openssl s_server with the exported server certificate and key, and openssl s_client that trusts
// only the exported client certificate (the private CA) and checks the host name.
CommandResult handshake(const fs::path& out, const std::string& host) {
    // Runs until this function returns, so it outlasts all the attempts below.
    TlsServer server(out);
    CommandResult client;
    // The server may not be listening yet when the first client starts. 100 attempts with 50 ms
    // before each allow it at least 5 seconds.
    for (int attempt = 0; attempt < 100; ++attempt) {
        QThread::msleep(50);
        // By default s_client carries on after a failed verification; -verify_return_error makes
        // it stop with an error, so the exit code can be relied on. -brief prints the
        // "Verification:" line that callers look for.
        client = runOpenssl({"s_client", "-connect", QStringLiteral("127.0.0.1:%1").arg(server.port()), "-CAfile",
                             q(out / "client.crt"), "-verify_hostname", QString::fromStdString(host),
                             "-verify_return_error", "-servername", QString::fromStdString(host), "-brief"});
        // Only a refused connection is worth another try. Any other outcome, a rejected
        // certificate included, ends the loop and goes to the caller.
        if (!contains(client.output, "Connection refused") && !contains(client.output, "connect:errno")) {
            break;
        }
    }
    return client;
}

TEST(WholeJob, SignedJobIsExportedAndServesTls) {
    Job job(kHost);
    const fs::path pf = job.programFolder();
    const std::string indexBefore = readBytes(pf / "ca.db.index");
    // The serial file as the job laid it, read when the job asks for the signing.
    std::string laidSerial;
    // Called for every message, so the text picks out the signing prompt. The serial file is read
    // at that moment, before the signing can touch it.
    job.answers().onMessage = [&](const MessageBoxAnswerer::Message& message) {
        if (contains(message.text, std::string(core::texts::kSigningPromptFirstInTerminal))) {
            laidSerial = readBytes(pf / "ca.db.serial");
        }
    };
    runWholeJob(job);
    // The lambda refers to locals of this test and is dropped once the job is done.
    job.answers().onMessage = nullptr;
    if (::testing::Test::HasFatalFailure()) {
        return;
    }

    const fs::path out = job.outputFolder();
    for (const char* name : {"client.key", "client.crt", "client.cer", "server.key", "privkey.pem", "server.csr",
                             "server.crt", "server.cer", "server.pfx"}) {
        EXPECT_TRUE(fs::exists(out / name)) << name;
    }
    // The signing's copy of the certificate is named by its serial, which the run wrote.
    const CommandResult serial = runOpenssl({"x509", "-in", q(out / "server.cer"), "-noout", "-serial"});
    ASSERT_TRUE(serial.output.starts_with("serial=")) << serial.output;
    // "serial=" has 7 characters. With "serial=0A1B\n" the line end is found at 11, and 11 - 7
    // gives the 4 characters "0A1B".
    const std::string serialHex = serial.output.substr(7, serial.output.find_first_of("\r\n") - 7);
    EXPECT_TRUE(fs::exists(out / (serialHex + ".pem"))) << serialHex;
    EXPECT_EQ(readBytes(out / "privkey.pem"), readBytes(out / "server.key"));
    const CommandResult verified = runOpenssl({"verify", "-CAfile", q(out / "client.crt"), q(out / "server.cer")});
    EXPECT_EQ(verified.exitCode, 0) << verified.output;
    const std::string cer = readBytes(out / "server.cer");
    // The file begins with the PEM block itself, with no readable dump of the certificate ahead of
    // it, and has CR LF line ends.
    EXPECT_TRUE(cer.starts_with("-----BEGIN CERTIFICATE-----\r\n")) << cer;
    EXPECT_TRUE(cer.ends_with("-----END CERTIFICATE-----\r\n")) << cer;

    const CommandResult tls = handshake(out, kHost);
    EXPECT_TRUE(contains(tls.output, "Verification: OK")) << tls.output;
    EXPECT_EQ(tls.exitCode, 0) << tls.output;

    // The program folder keeps only what belongs beside the program, and the CA database as the job
    // laid it before the signing, which took a random serial of its own.
    EXPECT_EQ(filesIn(pf),
              (std::vector<std::string>{"UserSign.sh", "ca.db.index", "ca.db.serial", "openssl", "openssl.cnf"}));
    // Signing added no entry to the index, so the next job starts from the same database.
    EXPECT_EQ(readBytes(pf / "ca.db.index"), indexBefore);
    // Stays empty if the signing prompt never came; the comparison below would then say nothing
    // about the serial.
    EXPECT_FALSE(laidSerial.empty());
    EXPECT_EQ(readBytes(pf / "ca.db.serial"), laidSerial);
    // openssl keeps a serial file as hex digits and a line end, hence the "\n". The laid serial
    // differs from the certificate's, so the signing did not take its number from this file.
    EXPECT_NE(laidSerial, serialHex + "\n");
}

// Both jobs run in one window and write to the same output folder, so the second one meets the
// files of the first.
TEST(WholeJob, SecondJobForTheSameHostSucceedsToo) {
    Job job(kHost);
    runWholeJob(job);
    if (::testing::Test::HasFatalFailure()) {
        return;
    }
    // Read now, because the second job puts its own certificate at the same path.
    const std::string firstCertificate = readBytes(job.outputFolder() / "server.cer");
    runWholeJob(job);
    if (::testing::Test::HasFatalFailure()) {
        return;
    }
    const fs::path out = job.outputFolder();
    EXPECT_NE(readBytes(out / "server.cer"), firstCertificate) << "the second job replaces the first";
    // Certificate and CA must come from the same job; a server.cer beside the wrong client.crt
    // would fail here.
    const CommandResult verified = runOpenssl({"verify", "-CAfile", q(out / "client.crt"), q(out / "server.cer")});
    EXPECT_EQ(verified.exitCode, 0) << verified.output;
    EXPECT_TRUE(contains(handshake(out, kHost).output, "Verification: OK"));
}

}  // namespace
}  // namespace pellomir::e2e
