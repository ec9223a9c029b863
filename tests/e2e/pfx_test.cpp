// server.pfx of a whole job, made by the real openssl in the scripted console and read back with
// openssl: its certificates, its key, and encryption that every Windows imports.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "tests/e2e/e2e_support.h"

namespace pellomir::e2e {
namespace {

namespace fs = std::filesystem;

constexpr const char* kHost = "www.pellomir.test";
const QString kExportPassIn = QStringLiteral("pass:") + QString::fromLatin1(kExportPassword);

void expectServerCertificateWithTheCaAsItsChain(const fs::path& out) {
    const fs::path pfx = out / "server.pfx";
    const CommandResult certificates = runOpenssl({"pkcs12", "-in", q(pfx), "-passin", kExportPassIn, "-nokeys"});
    ASSERT_EQ(certificates.exitCode, 0) << certificates.output;
    EXPECT_TRUE(contains(certificates.output, withoutCarriageReturns(readBytes(out / "server.cer"))))
        << certificates.output;
    EXPECT_TRUE(contains(certificates.output, readBytes(out / "client.crt"))) << certificates.output;
    EXPECT_TRUE(contains(certificates.output, std::string("friendlyName: ") + kHost)) << certificates.output;

    const CommandResult wrong = runOpenssl({"pkcs12", "-in", q(pfx), "-passin", "pass:wrong", "-nokeys"});
    EXPECT_NE(wrong.exitCode, 0) << "only the export password opens it";
}

void expectTheKeyOfTheServerCertificate(const fs::path& out) {
    TempFolder scratch;
    const fs::path key = fs::path(scratch.path()) / "key.pem";
    const CommandResult unpacked = runOpenssl(
        {"pkcs12", "-in", q(out / "server.pfx"), "-passin", kExportPassIn, "-nocerts", "-nodes", "-out", q(key)});
    ASSERT_EQ(unpacked.exitCode, 0) << unpacked.output;

    const std::string inPfx = publicKeyOf({"pkey", "-in", q(key), "-pubout"});
    EXPECT_TRUE(contains(inPfx, "-----BEGIN PUBLIC KEY-----")) << inPfx;
    EXPECT_EQ(inPfx, publicKeyOf({"x509", "-in", q(out / "server.cer"), "-noout", "-pubkey"}));
    EXPECT_EQ(inPfx, publicKeyOf({"pkey", "-in", q(out / "server.key"), "-passin",
                                  QStringLiteral("pass:") + QString::fromLatin1(kPassPhrase), "-pubout"}));
}

// OpenSSL 3's own default (AES-256 with PBKDF2) is refused by Windows Server 2016 and earlier.
void expectTripleDesAndASha1Mac(const fs::path& out) {
    const CommandResult info =
        runOpenssl({"pkcs12", "-info", "-in", q(out / "server.pfx"), "-passin", kExportPassIn, "-noout"});
    ASSERT_EQ(info.exitCode, 0) << info.output;
    EXPECT_TRUE(contains(info.output, "MAC: sha1")) << info.output;
    EXPECT_TRUE(contains(info.output, "PKCS7 Encrypted data: pbeWithSHA1And3-KeyTripleDES-CBC")) << info.output;
    EXPECT_TRUE(contains(info.output, "Shrouded Keybag: pbeWithSHA1And3-KeyTripleDES-CBC")) << info.output;
    EXPECT_FALSE(contains(info.output, "PBES2")) << info.output;
}

TEST(ServerPfx, AClientAndServerJobLeavesAPfxThatWindowsImports) {
    Job job(kHost);
    runWholeJob(job);
    if (::testing::Test::HasFatalFailure()) {
        return;
    }
    const fs::path out = job.outputFolder();
    ASSERT_TRUE(fs::exists(out / "server.pfx")) << job.consoleLog();
    EXPECT_FALSE(fs::exists(job.programFolder() / "server.pfx")) << "the clean-up removed it";

    expectServerCertificateWithTheCaAsItsChain(out);
    expectTheKeyOfTheServerCertificate(out);
    expectTripleDesAndASha1Mac(out);
}

}  // namespace
}  // namespace pellomir::e2e
