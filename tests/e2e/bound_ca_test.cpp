// A job's CA signs for the job's names alone: a certificate signed by hand with client.key for another
// site is refused by openssl, curl, Python, gnutls and Chromium, while the job's own server.cer passes
// them all and client.crt still authenticates a client.
#include <unistd.h>

#include <QProcess>
#include <QPushButton>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/file_names.h"
#include "core/signing_script.h"
#include "core/texts.h"
#include "platform/posix/posix_trust_store.h"
#include "tests/e2e/e2e_support.h"

namespace pellomir::e2e {
namespace {

namespace fs = std::filesystem;
const QString kPassIn = QStringLiteral("pass:") + QString::fromLatin1(kPassPhrase);

std::string python() {
    return fs::exists("/usr/bin/python3") ? "/usr/bin/python3" : "python3";
}

// Whether each client accepts the server on the loopback port as `host`, trusting `ca` alone.
std::map<std::string, bool> acceptedBy(const fs::path& ca, const std::string& host, quint16 port,
                                       const fs::path& scratch, std::string& why) {
    const QString h = QString::fromStdString(host);
    const QString p = QString::number(port);
    const QString url = QStringLiteral("https://%1:%2/").arg(h, p);
    std::map<std::string, bool> accepted;
    const auto note = [&why](const char* client, const CommandResult& result) {
        why += std::string("--- ") + client + " (" + std::to_string(result.exitCode) + ")\n" + result.output + "\n";
        return result;
    };

    const CommandResult curl =
        note("curl", runProgram("curl", {"-sS", "-o", "/dev/null", "--max-time", "60", "--cacert", q(ca), "--resolve",
                                         h + ":" + p + ":127.0.0.1", url}));
    accepted["curl"] = curl.exitCode == 0;

    const CommandResult py =
        note("python", runProgram(QString::fromStdString(python()),
                                  {"-c",
                                   "import socket, ssl, sys\n"
                                   "context = ssl.create_default_context(cafile=sys.argv[1])\n"
                                   "with socket.create_connection(('127.0.0.1', int(sys.argv[3])), timeout=60) as s:\n"
                                   "    with context.wrap_socket(s, server_hostname=sys.argv[2]):\n"
                                   "        print('verified')\n",
                                   q(ca), h, p}));
    accepted["python"] = py.exitCode == 0 && contains(py.output, "verified");

    const CommandResult gnutls = note(
        "gnutls", runProgram("gnutls-cli", {"--x509cafile=" + q(ca), "--verify-hostname=" + h, "-p", p, "127.0.0.1"}));
    accepted["gnutls"] = gnutls.exitCode == 0 && contains(gnutls.output, "The certificate is trusted");

    // Chromium reads the NSS database of the home folder; the CA goes in as the product puts it there.
    const fs::path home = scratch / ("home-" + std::to_string(port));
    const auto trusted = platform::posix::PosixTrustStore(home.string()).trustCertificateAuthority(ca.string(), host);
    EXPECT_EQ(trusted.at(0).result, platform::TrustOutcome::Result::added) << trusted.at(0).detail;
    const std::string page = chromiumPage(home, scratch, host, port);
    why += "--- chromium\n" + page.substr(0, 2000) + "\n";
    accepted["chromium"] = isServersPage(page);
    return accepted;
}

const std::map<std::string, bool> kAllAccept = {{"curl", true}, {"python", true}, {"gnutls", true}, {"chromium", true}};
const std::map<std::string, bool> kAllRefuse = {
    {"curl", false}, {"python", false}, {"gnutls", false}, {"chromium", false}};

// server.cer (with its key) passes every client as each of `names`; a hand-signed www.google.com fails
// every one, and openssl verify names the violated constraint.
void expectBoundToItsSite(const fs::path& out, const fs::path& serverKey, const QString& keyPass,
                          const std::vector<std::string>& names) {
    TempFolder scratch;
    const fs::path ca = out / "client.crt";
    const CommandResult own = runOpenssl({"verify", "-CAfile", q(ca), q(out / "server.cer")});
    EXPECT_EQ(own.exitCode, 0) << own.output;
    const std::string constraints = nameConstraintsOf(ca);
    EXPECT_TRUE(contains(constraints, "X509v3 Name Constraints: critical")) << constraints;

    {
        LoopbackServer server(out / "server.cer", serverKey, keyPass);
        ASSERT_TRUE(server.listening()) << server.output();
        for (const std::string& name : names) {
            std::string why;
            EXPECT_EQ(acceptedBy(ca, name, server.port(), scratch.path(), why), kAllAccept) << name << "\n" << why;
        }
    }

    // An address is no more a name of the site than another host is.
    signByHand(out, scratch.path(), "dns.google", "IP:8.8.8.8");
    const CommandResult address = runOpenssl({"verify", "-CAfile", q(ca), q(fs::path(scratch.path()) / "hand.crt")});
    EXPECT_NE(address.exitCode, 0) << address.output;

    signByHand(out, scratch.path(), "www.google.com");
    const CommandResult foreign = runOpenssl({"verify", "-CAfile", q(ca), q(fs::path(scratch.path()) / "hand.crt")});
    EXPECT_NE(foreign.exitCode, 0);
    EXPECT_TRUE(contains(foreign.output, "permitted subtree violation")) << foreign.output;
    LoopbackServer server(fs::path(scratch.path()) / "hand.crt", fs::path(scratch.path()) / "hand.key", {});
    ASSERT_TRUE(server.listening()) << server.output();
    std::string why;
    EXPECT_EQ(acceptedBy(ca, "www.google.com", server.port(), scratch.path(), why), kAllRefuse) << why;
}

TEST(BoundCa, ADnsHostsCaSignsForThatSiteAloneAndStillAuthenticatesItsClient) {
    const std::string host = "www.pellomir.test";
    Job job(host);
    runWholeJob(job);
    if (::testing::Test::HasFatalFailure()) {
        return;
    }
    const fs::path out = job.outputFolder();
    const std::string constraints = nameConstraintsOf(out / "client.crt");
    EXPECT_TRUE(contains(constraints, "Permitted:\n      DNS:www.pellomir.test")) << constraints;
    expectBoundToItsSite(out, out / "server.key", kPassIn, {host});

    // Mutual TLS: the server asks for a client certificate under the CA, and curl gives client.crt.
    LoopbackServer server(out / "server.cer", out / "server.key", kPassIn, out / "client.crt");
    ASSERT_TRUE(server.listening()) << server.output();
    const QString h = QString::fromStdString(host);
    const QString url = QStringLiteral("https://%1:%2/").arg(h).arg(server.port());
    const QStringList common = {"-sS",
                                "--max-time",
                                "60",
                                "--cacert",
                                q(out / "client.crt"),
                                "--resolve",
                                h + ":" + QString::number(server.port()) + ":127.0.0.1"};
    const CommandResult withClient =
        runProgram("curl", common + QStringList{"--cert", q(out / "client.crt"), "--key", q(out / "client.key"),
                                                "--pass", QString::fromLatin1(kPassPhrase), url});
    EXPECT_EQ(withClient.exitCode, 0) << withClient.output << server.output();
    EXPECT_TRUE(contains(withClient.output, "s_server")) << withClient.output;
    const CommandResult without = runProgram("curl", common + QStringList{url});
    EXPECT_NE(without.exitCode, 0) << "the server really asks for the client certificate";
}

// Whatever Common Name is typed at the questions, a dotted name among them: the server certificate names
// its site by address alone, and every client takes it.
TEST(BoundCa, AnIpHostsCaSignsForThatAddressAlone) {
    for (const std::string typed : {"127.0.0.1", "nas.home"}) {
        SCOPED_TRACE("Common Name typed: " + typed);
        Job job("127.0.0.1");
        job.answerConsoleWith(consoleScriptFor(typed));
        runWholeJob(job);
        if (::testing::Test::HasFatalFailure()) {
            return;
        }
        const fs::path out = job.outputFolder();
        const std::string constraints = nameConstraintsOf(out / "client.crt");
        EXPECT_TRUE(contains(constraints, "IP:127.0.0.1/255.255.255.255")) << constraints;
        const CommandResult subject = runOpenssl({"x509", "-in", q(out / "server.cer"), "-noout", "-subject"});
        EXPECT_TRUE(contains(subject.output, "O = Pellomir Test")) << subject.output;
        EXPECT_FALSE(contains(subject.output, "CN =")) << subject.output;
        expectBoundToItsSite(out, out / "server.key", kPassIn, {"127.0.0.1"});
    }
}

// A pasted request with two names: the job's names bind the CA (made by the real openssl from the job's
// configuration, as the generation run makes it), and openssl ca signs the request as the script does.
TEST(BoundCa, APastedRequestsTwoNamesBindTheCaToBoth) {
    const std::vector<std::string> names = {"DNS:shop.pellomir.test", "DNS:api.pellomir.test"};
    TempFolder folder;
    const fs::path pf = folder.path();
    fs::copy_file(fs::path(PELLOMIR_TEST_PROGRAM_FOLDER) / "openssl.cnf", pf / "openssl.cnf");
    platform::testing::writeText(pf / "ca.db.index", "");
    platform::testing::writeText(pf / "ca.db.serial", "01\n");
    platform::testing::writeText(pf / std::string(core::names::kHostConfig), core::hostConfig(names));
    ASSERT_EQ(runOpenssl({"genrsa", "-des3", "-passout", kPassIn, "-out", "ca.key", "2048"}, pf).exitCode, 0);
    const CommandResult ca =
        runOpenssl({"req", "-config", "openssl.cnf", "-new", "-x509", "-days", "31", "-key", "ca.key", "-passin",
                    kPassIn, "-subj", "/CN=shop.pellomir.test", "-out", "ca.crt"},
                   pf);
    ASSERT_EQ(ca.exitCode, 0) << ca.output;
    const CommandResult request = runOpenssl(
        {"req", "-new", "-newkey", "rsa:2048", "-nodes", "-keyout", "pasted.key", "-subj", "/CN=shop.pellomir.test",
         "-addext", "subjectAltName=DNS:shop.pellomir.test,DNS:api.pellomir.test", "-out", "server.csr"},
        pf);
    ASSERT_EQ(request.exitCode, 0) << request.output;
    const CommandResult signing =
        runOpenssl({"ca", "-config", "openssl.cnf", "-batch", "-passin", kPassIn, "-days", "30", "-cert", "ca.crt",
                    "-keyfile", "ca.key", "-in", "server.csr", "-out", "server.cer"},
                   pf);
    ASSERT_EQ(signing.exitCode, 0) << signing.output;
    fs::copy_file(pf / "ca.crt", pf / "client.crt");
    fs::copy_file(pf / "ca.key", pf / "client.key");
    expectBoundToItsSite(pf, pf / "pasted.key", {}, {"shop.pellomir.test", "api.pellomir.test"});
}

// Through the window: a client-and-server job in a home folder of the test's own, answered as a user
// would. Yes puts the CA into the NSS database and the Firefox profile, and Chromium with that home then
// loads the site without a certificate error; No leaves every store as it was.
TEST(TrustFromTheWindow, YesTrustsTheCaInTheUsersStoresAndNoTouchesNone) {
    const std::string host = "www.pellomir.test";
    for (const bool yes : {false, true}) {
        SCOPED_TRACE(yes ? "Yes" : "No");
        TempFolder home;
        const fs::path profile = fs::path(home.path()) / ".mozilla/firefox/test.default-esr";
        fs::create_directories(profile);
        platform::testing::writeText(fs::path(home.path()) / ".mozilla/firefox/profiles.ini",
                                     "[Profile0]\nName=default-esr\nIsRelative=1\nPath=test.default-esr\n");
        platform::testing::ScopedEnvironment homeVariable("HOME", home.path());
        platform::testing::ScopedEnvironment configVariable("XDG_CONFIG_HOME", home.path() + "/.config");
        Job job(host);
        job.answers().answerTrustQuestionWithYes(yes);
        job.fill("2048", true, true);
        job.window().cmd_Create->click();
        ASSERT_EQ(job.runSigningScript(), 0) << job.consoleLog();
        job.window().cmd_Sign->click();

        const auto& questions = job.answers().trustQuestions();
        ASSERT_EQ(questions.size(), 1u) << "once, after the job's last message";
        const auto& messages = job.answers().messages();
        ASSERT_EQ(questions[0].messagesBefore, 2u) << "after the signing prompt and the completion";
        EXPECT_EQ(messages[1].text, core::texts::kCompleted);
        const fs::path nssdb = fs::path(home.path()) / ".pki/nssdb";
        if (!yes) {
            EXPECT_EQ(messages.size(), 2u);
            EXPECT_FALSE(fs::exists(nssdb));
            EXPECT_TRUE(fs::is_empty(profile));
            continue;
        }
        ASSERT_EQ(messages.size(), 3u);
        EXPECT_EQ(messages[2].text, "此 CA 已以名稱 " + host +
                                        " 加入下列信任存放區:\nNSS 憑證資料庫 (Chromium 等程式): " + nssdb.string() +
                                        "\nFirefox 設定檔: " + profile.string());
        for (const fs::path& database : {nssdb, profile}) {
            const CommandResult listed =
                runProgram("certutil", {"-L", "-d", "sql:" + q(database), "-n", QString::fromStdString(host), "-a"});
            EXPECT_EQ(listed.exitCode, 0) << listed.output;
            std::string listedCertificate = listed.output;
            std::erase(listedCertificate, '\r');
            EXPECT_EQ(listedCertificate, readBytes(job.outputFolder() / "client.crt")) << database;
        }

        LoopbackServer server(job.outputFolder() / "server.cer", job.outputFolder() / "server.key", kPassIn);
        ASSERT_TRUE(server.listening()) << server.output();
        TempFolder profileOfChromium;
        const std::string page = chromiumPage(home.path(), profileOfChromium.path(), host, server.port());
        EXPECT_TRUE(isServersPage(page)) << page;
    }
}

}  // namespace
}  // namespace pellomir::e2e
