// A site's second server job in the same save folder, through the real window with the real openssl:
// it signs with the first job's CA, whose files stay as they were, so the first job's client
// certificate still authenticates against the new server certificate.
#include <QDateTime>
#include <QLocale>
#include <QTimeZone>

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>

#include "core/texts.h"
#include "tests/e2e/e2e_support.h"

namespace pellomir::e2e {
namespace {

namespace fs = std::filesystem;

constexpr const char* kHost = "www.pellomir.test";
// The second job's server key gets a pass phrase of its own; the signing asks for the CA's.
constexpr const char* kSecondPassPhrase = "second server key 2027";

const std::vector<std::string> kClientFiles = {"client.key", "client.crt", "client.cer", "client.pfx"};

std::map<std::string, std::string> clientFilesIn(const fs::path& folder) {
    std::map<std::string, std::string> files;
    for (const std::string& name : kClientFiles) {
        files[name] = readBytes(folder / name);
    }
    return files;
}

// The local date of a certificate's notAfter, "yyyy/mm/dd".
std::string lastLocalDayOf(const fs::path& certificate) {
    const CommandResult printed = runOpenssl({"x509", "-in", q(certificate), "-noout", "-enddate"});
    const QString text = QString::fromStdString(printed.output).trimmed().remove("notAfter=").simplified();
    QDateTime end = QLocale::c().toDateTime(text, QStringLiteral("MMM d HH:mm:ss yyyy 'GMT'"));
    end.setTimeZone(QTimeZone::utc());
    EXPECT_TRUE(end.isValid()) << printed.output;
    return end.toLocalTime().date().toString(QStringLiteral("yyyy/MM/dd")).toStdString();
}

TEST(Renewal, TheSecondJobSignsWithTheFirstJobsCaAndItsClientCertificateStillAuthenticates) {
    Job job(kHost);
    runWholeJob(job);
    if (::testing::Test::HasFatalFailure()) {
        return;
    }
    const fs::path out = job.outputFolder();
    const auto firstClientFiles = clientFilesIn(out);
    const std::string firstServerCertificate = readBytes(out / "server.cer");
    const int consolesOfTheFirstJob = job.consolesOpened();

    // The CA's key answers to the first job's pass phrase only: the signing, at "Enter pass phrase for ca.key:", gets
    // it.
    std::string script = consoleScriptFor(kHost);
    script.replace(script.find(kPassPhrase), std::string(kPassPhrase).size(), kSecondPassPhrase);
    script += std::string("pass phrase for ca.key => ") + kPassPhrase + "\n";
    job.answerConsoleWith(script);
    const std::size_t messagesBefore = job.answers().messages().size();
    runWholeJob(job);
    if (::testing::Test::HasFatalFailure()) {
        return;
    }

    const auto& messages = job.answers().messages();
    ASSERT_GT(messages.size(), messagesBefore);
    EXPECT_EQ(messages[messagesBefore].text,
              std::string(kHost) + " 已有先前產生的 CA (有效至 " + lastLocalDayOf(out / "client.crt") +
                  ")。要沿用它簽署新的伺服器憑證嗎?\n\n沿用時, 已信任它的電腦與用戶端憑證都不必更換; "
                  "簽章時請輸入它原本的密碼。")
        << "the first message of the job, before any console";
    // The server key, its request and server.pfx: no CA, no client.pfx.
    EXPECT_EQ(job.consolesOpened() - consolesOfTheFirstJob, 3) << job.consoleLog();

    EXPECT_EQ(clientFilesIn(out), firstClientFiles) << "byte for byte";
    for (const auto& entry : fs::directory_iterator(out)) {
        if (entry.is_directory()) {
            for (const std::string& name : kClientFiles) {
                EXPECT_FALSE(fs::exists(entry.path() / name)) << entry.path() << ": nothing of them was replaced";
            }
        }
    }
    EXPECT_NE(readBytes(out / "server.cer"), firstServerCertificate);
    const CommandResult verified = runOpenssl({"verify", "-CAfile", q(out / "client.crt"), q(out / "server.cer")});
    EXPECT_EQ(verified.exitCode, 0) << verified.output;

    // Mutual TLS: the new server certificate, and the first job's client certificate and key.
    LoopbackServer server(out / "server.cer", out / "server.key",
                          QStringLiteral("pass:") + QString::fromLatin1(kSecondPassPhrase), out / "client.crt");
    ASSERT_TRUE(server.listening()) << server.output();
    const QString h = QString::fromLatin1(kHost);
    const CommandResult page =
        runProgram("curl", {"-sS", "--max-time", "60", "--cacert", q(out / "client.crt"), "--resolve",
                            h + ":" + QString::number(server.port()) + ":127.0.0.1", "--cert", q(out / "client.crt"),
                            "--key", q(out / "client.key"), "--pass", QString::fromLatin1(kPassPhrase),
                            QStringLiteral("https://%1:%2/").arg(h).arg(server.port())});
    EXPECT_EQ(page.exitCode, 0) << page.output << server.output();
    EXPECT_TRUE(contains(page.output, "s_server")) << page.output;
}

}  // namespace
}  // namespace pellomir::e2e
