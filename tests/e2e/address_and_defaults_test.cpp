// Jobs with the start-up defaults and with addresses that carry more than a host, in the real window
// with the real openssl, checked by real TLS clients.
#include <gtest/gtest.h>

#include <QComboBox>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QThread>

#include <filesystem>

#include "core/texts.h"
#include "tests/e2e/e2e_support.h"

namespace pellomir::e2e {
namespace {

namespace fs = std::filesystem;

std::string subjectAltNameOf(const fs::path& certificate) {
    return runOpenssl({"x509", "-in", q(certificate), "-noout", "-ext", "subjectAltName"}).output;
}

// curl, trusting only the exported client certificate and checking the host name as it does,
// fetches https://`name`:port/ from a TLS server of the output folder, with `resolved` taken to
// 127.0.0.1.
CommandResult fetchWithCurl(const fs::path& out, const std::string& name, const std::string& resolved) {
    TlsServer server(out);
    const QString port = QString::number(server.port());
    CommandResult fetched;
    constexpr int kCouldNotConnect = 7;
    for (int attempt = 0; attempt < 100; ++attempt) {
        QThread::msleep(50);
        // curl reads a non-ASCII host in the locale's character set: UTF-8, whatever the test's locale.
        fetched = runProgram(QStringLiteral("env"), {"LC_ALL=C.UTF-8", "curl", "--silent", "--show-error", "--max-time",
                                                     "20", "--cacert", q(out / "client.crt"), "--resolve",
                                                     QString::fromStdString(resolved) + ":" + port + ":127.0.0.1",
                                                     "https://" + QString::fromStdString(name) + ":" + port + "/"});
        if (fetched.exitCode != kCouldNotConnect || !server.running()) {
            break;
        }
    }
    fetched.output += "\ns_server: " + server.output();
    return fetched;
}

TEST(AddressAndDefaults, StartUpDefaultsGiveACertificateThatCurlTakes) {
    constexpr const char* kHost = "www.pellomir.test";
    Job job(kHost);
    const std::string keyLength = job.window().cmb_MaxLen->currentText().toStdString();
    ASSERT_EQ(keyLength, "2048");
    job.fill(keyLength, true, true);
    makeSignAndExport(job);
    if (::testing::Test::HasFatalFailure()) {
        return;
    }
    const CommandResult fetched = fetchWithCurl(job.outputFolder(), kHost, kHost);
    EXPECT_EQ(fetched.exitCode, 0) << fetched.output;
    EXPECT_TRUE(contains(fetched.output, "s_server")) << "the status page of s_server: " << fetched.output;
}

TEST(AddressAndDefaults, AddressWithPortAndPathExportsIntoTheHostsFolder) {
    Job job("127.0.0.1");
    job.fill("2048", true, true);
    job.window().txt_URL->setText(QStringLiteral("https://127.0.0.1:8443/x"));
    makeSignAndExport(job);
    if (::testing::Test::HasFatalFailure()) {
        return;
    }
    const fs::path out = job.outputFolder();
    EXPECT_EQ(filesIn(out.parent_path()), (std::vector<std::string>{"127.0.0.1"}));
    EXPECT_TRUE(contains(subjectAltNameOf(out / "server.cer"), "IP Address:127.0.0.1"))
        << subjectAltNameOf(out / "server.cer");
    const CommandResult fetched = fetchWithCurl(out, "127.0.0.1", "127.0.0.1");
    EXPECT_EQ(fetched.exitCode, 0) << fetched.output;
}

TEST(AddressAndDefaults, InternationalNameKeepsItsFolderAndGetsItsAsciiForm) {
    constexpr const char* kHost = "測試.example";
    Job job(kHost);
    job.fill("2048", true, true);
    makeSignAndExport(job);
    if (::testing::Test::HasFatalFailure()) {
        return;
    }
    const fs::path out = job.outputFolder();
    EXPECT_EQ(filesIn(out.parent_path()), (std::vector<std::string>{kHost}));
    EXPECT_TRUE(contains(subjectAltNameOf(out / "server.cer"), "DNS:xn--g6w251d.example"))
        << subjectAltNameOf(out / "server.cer");
    // curl turns the name into the same ASCII form before it checks the certificate.
    const CommandResult fetched = fetchWithCurl(out, kHost, "xn--g6w251d.example");
    EXPECT_EQ(fetched.exitCode, 0) << fetched.output;
}

TEST(AddressAndDefaults, FolderInAnotherCaseTakesTheResults) {
    Job job("www.pellomir.test");
    const fs::path saveFolder = job.outputFolder().parent_path();
    fs::create_directory(saveFolder / "Www.Pellomir.Test");
    job.fill("2048", false, false);
    job.window().cmd_Create->click();

    ASSERT_EQ(job.answers().lastText(), core::texts::kCompleted) << job.answers().lastText() << job.consoleLog();
    EXPECT_EQ(filesIn(saveFolder), (std::vector<std::string>{"Www.Pellomir.Test"}));
    EXPECT_EQ(filesIn(saveFolder / "Www.Pellomir.Test"),
              (std::vector<std::string>{"client.cer", "client.crt", "client.key", "client.pfx"}));
}

TEST(AddressAndDefaults, ParentFoldersAsTheAddressAreRefusedBeforeAnythingRuns) {
    Job job("www.pellomir.test");
    const fs::path saveFolder = job.outputFolder().parent_path();
    const std::vector<std::string> programFiles = filesIn(job.programFolder());
    job.fill("2048", true, true);
    job.window().txt_URL->setText(QStringLiteral("../../etc"));
    job.window().cmd_Create->click();

    ASSERT_EQ(job.answers().messages().size(), 1u);
    EXPECT_EQ(job.answers().lastText(), core::texts::kAddressInvalid);
    EXPECT_EQ(job.answers().messages().back().icon, QMessageBox::Warning);
    EXPECT_TRUE(filesIn(saveFolder).empty());
    EXPECT_EQ(filesIn(job.programFolder()), programFiles);
    EXPECT_EQ(job.consoleLog(), "") << "no console was opened";
}

}  // namespace
}  // namespace pellomir::e2e
