// client.pfx of a client-only job, made by the real openssl in the scripted console: read back without
// the legacy provider, with the key of client.crt, imported by NSS's pk12util and Java's keytool, and
// given by headless Chromium to a server that asks for a client certificate under the job's CA.
#include <unistd.h>

#include <QPushButton>

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "core/texts.h"
#include "tests/e2e/e2e_support.h"

namespace pellomir::e2e {
namespace {

namespace fs = std::filesystem;

constexpr const char* kHost = "www.pellomir.test";
const QString kExportPassIn = QStringLiteral("pass:") + QString::fromLatin1(kExportPassword);

// Chromium chooses a client certificate only by policy; Debian's reads its managed policies from
// /etc/chromium/policies. The file goes with the scope.
class ClientCertificatePolicy {
public:
    explicit ClientCertificatePolicy(const std::string& origin)
        : file_("/etc/chromium/policies/managed/pellomir-test-" + std::to_string(::getpid()) + ".json") {
        std::error_code error;
        fs::create_directories(file_.parent_path(), error);
        platform::testing::writeText(file_, "{\"AutoSelectCertificateForUrls\": [\"{\\\"pattern\\\":\\\"" + origin +
                                                "\\\",\\\"filter\\\":{}}\"]}\n");
    }
    ~ClientCertificatePolicy() {
        std::error_code error;
        fs::remove(file_, error);
    }

private:
    fs::path file_;
};

TEST(ClientPfx, AClientOnlyJobsPfxIsReadImportedAndAuthenticatesABrowser) {
    Job job(kHost);
    job.fill("2048", false, false);
    job.window().cmd_Create->click();
    ASSERT_EQ(job.answers().lastText(), core::texts::kCompleted) << job.consoleLog();
    const fs::path out = job.outputFolder();
    const fs::path pfx = out / "client.pfx";
    ASSERT_TRUE(fs::exists(pfx)) << job.consoleLog();
    EXPECT_FALSE(fs::exists(job.programFolder() / "client.pfx")) << "exported, not left behind";

    // OpenSSL 3 reads it without -legacy: 3DES and a SHA-1 MAC, as server.pfx.
    const CommandResult info = runOpenssl({"pkcs12", "-info", "-in", q(pfx), "-passin", kExportPassIn, "-noout"});
    ASSERT_EQ(info.exitCode, 0) << info.output;
    EXPECT_TRUE(contains(info.output, "MAC: sha1")) << info.output;
    EXPECT_TRUE(contains(info.output, "Shrouded Keybag: pbeWithSHA1And3-KeyTripleDES-CBC")) << info.output;
    EXPECT_FALSE(contains(info.output, "PBES2")) << info.output;
    const CommandResult certificates = runOpenssl({"pkcs12", "-in", q(pfx), "-passin", kExportPassIn, "-nokeys"});
    EXPECT_TRUE(contains(certificates.output, withoutCarriageReturns(readBytes(out / "client.crt"))))
        << certificates.output;
    EXPECT_TRUE(contains(certificates.output, std::string("friendlyName: ") + kHost)) << certificates.output;
    EXPECT_NE(runOpenssl({"pkcs12", "-in", q(pfx), "-passin", "pass:wrong", "-nokeys"}).exitCode, 0);

    TempFolder scratch;
    const fs::path key = fs::path(scratch.path()) / "key.pem";
    ASSERT_EQ(
        runOpenssl({"pkcs12", "-in", q(pfx), "-passin", kExportPassIn, "-nocerts", "-nodes", "-out", q(key)}).exitCode,
        0);
    EXPECT_EQ(publicKeyOf({"pkey", "-in", q(key), "-pubout"}),
              publicKeyOf({"x509", "-in", q(out / "client.crt"), "-noout", "-pubkey"}))
        << "the key of client.crt";

    // Java's keytool takes it as a keystore with the key and its certificate.
    const fs::path keystore = fs::path(scratch.path()) / "java.p12";
    const CommandResult imported =
        runProgram("keytool", {"-importkeystore", "-noprompt", "-srckeystore", q(pfx), "-srcstoretype", "PKCS12",
                               "-srcstorepass", QString::fromLatin1(kExportPassword), "-destkeystore", q(keystore),
                               "-deststoretype", "PKCS12", "-deststorepass", "java store 2026"});
    EXPECT_EQ(imported.exitCode, 0) << imported.output;
    const CommandResult listed =
        runProgram("keytool", {"-list", "-keystore", q(keystore), "-storepass", "java store 2026"});
    EXPECT_TRUE(contains(listed.output, "PrivateKeyEntry")) << listed.output;

    // NSS's pk12util puts it into the home folder's database, where Chromium finds it; the server's
    // certificate is signed by the same CA, which the database trusts.
    const fs::path home = fs::path(scratch.path()) / "home";
    const QString nssdb = "sql:" + q(home / ".pki/nssdb");
    fs::create_directories(home / ".pki/nssdb");
    ASSERT_EQ(runProgram("certutil", {"-N", "-d", nssdb, "--empty-password"}).exitCode, 0);
    const CommandResult intoNss =
        runProgram("pk12util", {"-i", q(pfx), "-d", nssdb, "-W", QString::fromLatin1(kExportPassword)});
    ASSERT_EQ(intoNss.exitCode, 0) << intoNss.output;
    const CommandResult nssList = runProgram("certutil", {"-L", "-d", nssdb});
    EXPECT_TRUE(contains(nssList.output, "u,u,u")) << "a certificate with its key: " << nssList.output;
    ASSERT_EQ(runProgram("certutil", {"-M", "-d", nssdb, "-n", kHost, "-t", "C,,"}).exitCode, 0);

    // NSS takes a CA certificate that names an extended key usage as a TLS client's only when its
    // Netscape certificate type says so too ("Certificate type not approved for application" otherwise),
    // and Chromium then offers no certificate at all.
    const CommandResult clientUse = runProgram("certutil", {"-V", "-u", "C", "-n", kHost, "-d", nssdb});
    EXPECT_FALSE(contains(clientUse.output, "Certificate type not approved")) << clientUse.output;
    signByHand(out, scratch.path(), kHost);
    if (::testing::Test::HasFatalFailure()) {
        return;
    }
    LoopbackServer server(fs::path(scratch.path()) / "hand.crt", fs::path(scratch.path()) / "hand.key", {},
                          out / "client.crt");
    ASSERT_TRUE(server.listening()) << server.output();
    ClientCertificatePolicy policy(QStringLiteral("https://%1:%2").arg(kHost).arg(server.port()).toStdString());
    const std::string page = chromiumPage(home, scratch.path(), kHost, server.port());
    EXPECT_TRUE(isServersPage(page)) << page.substr(page.size() > 3000 ? page.size() - 3000 : 0) << server.output();

    // Without client.pfx in its database the same Chromium gets no page: the server really asks.
    const fs::path bare = fs::path(scratch.path()) / "bare";
    fs::create_directories(bare / ".pki/nssdb");
    ASSERT_EQ(runProgram("certutil", {"-N", "-d", "sql:" + q(bare / ".pki/nssdb"), "--empty-password"}).exitCode, 0);
    ASSERT_EQ(runProgram("certutil", {"-A", "-d", "sql:" + q(bare / ".pki/nssdb"), "-n", kHost, "-t", "C,,", "-i",
                                      q(out / "client.crt")})
                  .exitCode,
              0);
    const fs::path bareScratch = fs::path(scratch.path()) / "bare-profile";
    fs::create_directories(bareScratch);
    EXPECT_FALSE(isServersPage(chromiumPage(bare, bareScratch, kHost, server.port())));
}

}  // namespace
}  // namespace pellomir::e2e
