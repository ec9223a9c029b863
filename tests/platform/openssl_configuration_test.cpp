// The configuration laid beside the program, checked against the real openssl: where the ca command
// keeps its database and copies, and what the CA and server certificates say.
#include <filesystem>
#include <sstream>
#include <vector>

#include <gtest/gtest.h>

#include "platform/dates.h"
#include "platform/posix/posix_clock.h"
#include "tests/support/system_test_support.h"

namespace pellomir::platform {
namespace {

using testing::readText;
using testing::runShell;
using testing::ShellResult;
using testing::TempFolder;
using testing::writeText;

const std::string kLayScript = std::string(PELLOMIR_TEST_SOURCE_DIR) + "/deploy/lay_program_folder.cmake";
const std::string kConfiguration = std::string(PELLOMIR_TEST_SOURCE_DIR) + "/deploy/openssl.cnf";

// The definitions stand before -P, since cmake hands a script only those given ahead of it. The
// values go in unquoted, so the folder, the openssl path and the source path must hold no blanks.
// A failed run shows only in the returned status, which callers assert first.
ShellResult layProgramFolder(const std::string& folder) {
    return runShell(std::string(PELLOMIR_TEST_CMAKE_COMMAND) + " -DPROGRAM_FOLDER=" + folder +
                    " -DOPENSSL=" + PELLOMIR_TEST_OPENSSL + " -DCONFIGURATION=" + kConfiguration + " -P " + kLayScript);
}

// The lines of an extension as "name|value", blanks around each line trimmed.
std::string joinedLines(const std::string& text) {
    // Openssl prints a heading and then an indented value, so "X509v3 Basic Constraints: critical"
    // over "    CA:TRUE" comes back as "X509v3 Basic Constraints: critical|CA:TRUE", and one
    // comparison covers both.
    std::istringstream lines(text);
    std::string line;
    std::string joined;
    while (std::getline(lines, line)) {
        const auto first = line.find_first_not_of(' ');
        const auto last = line.find_last_not_of(' ');
        // An empty or all-blank line has no first character to keep; substr from npos would throw,
        // so it is dropped before that and leaves no separator either.
        if (first == std::string::npos) {
            continue;
        }
        if (!joined.empty()) {
            joined += '|';
        }
        // Both ends are inclusive, hence the + 1: "    CA:TRUE" has first 4 and last 10, which
        // gives 7 characters. Only blanks are trimmed, so a tab or carriage return would stay and
        // fail a comparison.
        joined += line.substr(first, last - first + 1);
    }
    return joined;
}

// Looks at the folder the build itself laid and must leave it as it is. Only the presence of the
// two database files is checked here; the contents of a fresh database are checked on a temporary
// folder in the next test.
TEST(ProgramFolder, TheBuildLaidOpensslItsConfigurationAndTheDatabase) {
    const std::string folder = PELLOMIR_TEST_PROGRAM_FOLDER;
    EXPECT_TRUE(std::filesystem::is_symlink(folder + "/openssl"));
    // Compares the link's stored target as written, without resolving it, so another path to the
    // same program would fail.
    EXPECT_EQ(std::filesystem::read_symlink(folder + "/openssl"), PELLOMIR_TEST_OPENSSL);
    EXPECT_EQ(readText(folder + "/openssl.cnf"), readText(kConfiguration));
    EXPECT_TRUE(std::filesystem::is_regular_file(folder + "/ca.db.index"));
    EXPECT_TRUE(std::filesystem::is_regular_file(folder + "/ca.db.serial"));
}

TEST(ProgramFolder, LayingAgainRefreshesTheConfigurationButNeverResetsTheDatabase) {
    TempFolder folder;
    ASSERT_EQ(layProgramFolder(folder.path()).status, 0);
    EXPECT_EQ(readText(folder.file("ca.db.index")), "");
    EXPECT_EQ(readText(folder.file("ca.db.serial")), "01\n");
    EXPECT_EQ(readText(folder.file("openssl.cnf")), readText(kConfiguration));
    EXPECT_EQ(std::filesystem::read_symlink(folder.file("openssl")), PELLOMIR_TEST_OPENSSL);

    // A database as one signing leaves it: a valid (V) entry with its expiry, an empty revocation
    // date between the two tabs, serial 01 and the subject. The serial file then holds the next
    // number, 02. Resetting either file would let a serial be issued twice.
    writeText(folder.file("ca.db.index"), "V\t271231235959Z\t\t01\tunknown\t/CN=www.example.com\n");
    writeText(folder.file("ca.db.serial"), "02\n");
    writeText(folder.file("openssl.cnf"), "# edited by hand\n");
    ASSERT_EQ(layProgramFolder(folder.path()).status, 0);
    EXPECT_EQ(readText(folder.file("ca.db.index")), "V\t271231235959Z\t\t01\tunknown\t/CN=www.example.com\n");
    EXPECT_EQ(readText(folder.file("ca.db.serial")), "02\n");
    EXPECT_EQ(readText(folder.file("openssl.cnf")), readText(kConfiguration));
}

// A program folder laid as the build lays it, with a CA made in it.
class Signing : public ::testing::Test {
protected:
    // Runs before each test. The folder is laid first because the req command below needs both the
    // openssl link and openssl.cnf in it. A fatal failure here keeps the test body from running.
    void SetUp() override {
        ASSERT_EQ(layProgramFolder(folder.path()).status, 0);
        // The dates are later written with a Z, so they must be UTC days. With a local date, at
        // 00:30 on 2 May in UTC+8 the certificate would start on 2 May UTC while it is still 1 May
        // there, and verifying it would fail as not yet valid.
        const Date todayUtc = utcDateOf(posix::PosixClock().reading());
        start = formatYymmdd(todayUtc);
        end = formatYymmdd(addOneYear(todayUtc));
        // The -nodes option leaves ca.key without a pass phrase, so neither this command nor
        // sign() stops to ask for one.
        ASSERT_EQ(ssl("req -config openssl.cnf -new -x509 -days 365 -newkey rsa:2048 -nodes -keyout ca.key "
                      "-out ca.crt -subj /C=TW/CN=Pellomir-Test-CA")
                      .status,
                  0);
    }

    // Runs inside the temporary folder, where ./openssl is the laid link; the relative file names
    // in the tests and in the configuration resolve there too. The arguments pass through a shell,
    // so special characters need quoting by the caller.
    ShellResult ssl(const std::string& arguments) { return runShell("./openssl " + arguments, folder.path()); }

    // The job's names, as the generation run writes them.
    void hostFile(const std::string& subjectAltName) {
        writeText(folder.file("openssl-host.cnf"),
                  "[ server_request_extensions ]\nsubjectAltName = " + subjectAltName +
                      "\n\n[ server_certificate_extensions ]\nsubjectAltName = " + subjectAltName + "\n");
    }

    // Each call makes a new key and overwrites server.key and server.csr, so a second request for
    // the same name still leads to a different certificate. If the key fails, its result is
    // returned and no request is attempted.
    ShellResult request(const std::string& commonName) {
        const ShellResult key = ssl("genrsa -out server.key 2048");
        if (key.status != 0) {
            return key;
        }
        return ssl("req -config openssl.cnf -new -key server.key -out server.csr -subj /C=TW/CN=" + commonName);
    }

    // Needs a server.csr from an earlier step. The validity spans whole UTC days: start 270101 and
    // end 280101 become 270101000000Z and 280101235959Z. With -batch the ca command signs without
    // its two confirmation questions. Each success uses up a serial and adds a line to the
    // database.
    ShellResult sign() {
        return ssl("ca -batch -config openssl.cnf -startdate " + start + "000000Z -enddate " + end +
                   "235959Z -cert ca.crt -keyfile ca.key -in server.csr -out server.crt");
    }

    // Takes one extension name or several separated by commas. An absent extension gives no
    // heading in the result, which is how a test proves that it is missing.
    std::string extensions(const std::string& file, const std::string& names) {
        return joinedLines(ssl("x509 -in " + file + " -noout -ext " + names).output);
    }

    // GoogleTest builds a new fixture for each test, so every test has its own folder and CA, and
    // its first signing through the ca command takes serial 01.
    TempFolder folder;
    std::string start;
    std::string end;
};

// The exact comparisons also fix which extensions are critical and the order of the usages. The
// key identifiers depend on the random key, so only their presence is checked.
TEST_F(Signing, TheSelfSignedCertificateIsACaThatAlsoActsAsClient) {
    EXPECT_EQ(extensions("ca.crt", "basicConstraints"), "X509v3 Basic Constraints: critical|CA:TRUE");
    EXPECT_EQ(extensions("ca.crt", "keyUsage"),
              "X509v3 Key Usage: critical|Digital Signature, Certificate Sign, CRL Sign");
    // Openssl applies a CA's extended key usage to what the CA signs as well. Server
    // authentication must therefore be listed here, or the sslserver check of the server
    // certificate would fail at its issuer.
    EXPECT_EQ(extensions("ca.crt", "extendedKeyUsage"),
              "X509v3 Extended Key Usage:|TLS Web Server Authentication, TLS Web Client Authentication");
    EXPECT_EQ(extensions("ca.crt", "nsCertType"), "Netscape Cert Type:|SSL Client, SSL CA");
    EXPECT_NE(extensions("ca.crt", "subjectKeyIdentifier").find("Subject Key Identifier"), std::string::npos);
    EXPECT_NE(extensions("ca.crt", "authorityKeyIdentifier").find("Authority Key Identifier"), std::string::npos);
    EXPECT_NE(ssl("x509 -in ca.crt -noout -text").output.find("Signature Algorithm: sha256WithRSAEncryption"),
              std::string::npos);
    // The same file is both the trusted CA and the certificate under test, so this shows that the
    // CA certificate itself passes as a TLS client.
    const ShellResult client = ssl("verify -CAfile ca.crt -purpose sslclient ca.crt");
    EXPECT_EQ(client.status, 0) << client.output;
}

// Whoever holds the CA's key (every client holds it, as the client certificate's) can sign whatever
// they like with it; clients take from it what is for TLS alone.
TEST_F(Signing, WhatTheCaSignsForMailIsRefused) {
    // The file has no section heading, so the lines fall into the default section, which -extfile
    // reads when no section is named. These usages suit mail signing and encryption, which leaves
    // the CA as the one reason for a refusal.
    writeText(folder.file("mail.cnf"),
              "basicConstraints = CA:false\nkeyUsage = digitalSignature, keyEncipherment\n"
              "extendedKeyUsage = emailProtection\nsubjectAltName = email:ceo@bank.example\n");
    ASSERT_EQ(ssl("req -new -newkey rsa:2048 -nodes -keyout mail.key -out mail.csr -subj /CN=ceo@bank.example").status,
              0);
    // This signs with x509 instead of the ca command, so neither the configuration's extensions
    // nor the ca.db files take part. The signing succeeds; the refusal comes only when the result
    // is verified.
    const ShellResult signing =
        ssl("x509 -req -in mail.csr -CA ca.crt -CAkey ca.key -CAcreateserial -days 30 -extfile mail.cnf -out mail.crt");
    ASSERT_EQ(signing.status, 0) << signing.output;
    for (const char* purpose : {"smimesign", "smimeencrypt"}) {
        const ShellResult verified = ssl(std::string("verify -CAfile ca.crt -purpose ") + purpose + " mail.crt");
        EXPECT_NE(verified.status, 0) << purpose << ": " << verified.output;
        // Refused at the CA (depth 1), not for anything of the mail certificate itself.
        EXPECT_NE(verified.output.find("at 1 depth lookup: unsuitable certificate purpose"), std::string::npos)
            << verified.output;
    }
}

TEST_F(Signing, TheServerCertificateIsATlsServerEndEntityWithTheRequestsName) {
    hostFile("DNS:www.example.com");
    ASSERT_EQ(request("www.example.com").status, 0);
    const ShellResult signing = sign();
    ASSERT_EQ(signing.status, 0) << signing.output;

    EXPECT_EQ(extensions("server.crt", "basicConstraints"), "X509v3 Basic Constraints: critical|CA:FALSE");
    EXPECT_EQ(extensions("server.crt", "keyUsage"), "X509v3 Key Usage: critical|Digital Signature, Key Encipherment");
    EXPECT_EQ(extensions("server.crt", "extendedKeyUsage"), "X509v3 Extended Key Usage:|TLS Web Server Authentication");
    EXPECT_EQ(extensions("server.crt", "subjectAltName"), "X509v3 Subject Alternative Name:|DNS:www.example.com");
    EXPECT_NE(extensions("server.crt", "subjectKeyIdentifier").find("Subject Key Identifier"), std::string::npos);
    EXPECT_NE(extensions("server.crt", "authorityKeyIdentifier").find("Authority Key Identifier"), std::string::npos);
    EXPECT_NE(ssl("x509 -in server.crt -noout -text").output.find("Signature Algorithm: sha256WithRSAEncryption"),
              std::string::npos);
    const ShellResult verified = ssl("verify -CAfile ca.crt -purpose sslserver server.crt");
    EXPECT_EQ(verified.status, 0) << verified.output;
    // Position 0 means the output begins with the date line, with no warning ahead of it.
    EXPECT_EQ(ssl("x509 -in server.crt -noout -startdate").output.find("notBefore="), 0u);

    // The signed block, with line feeds alone, after any text.
    const std::string signedText = readText(folder.file("server.crt"));
    // The line feed before BEGIN requires that something precedes the block: the ca command writes
    // a readable dump first. Code that reads server.crt must search for the BEGIN line and not
    // expect it at the start.
    EXPECT_NE(signedText.find("\n-----BEGIN CERTIFICATE-----\n"), std::string::npos);
    EXPECT_NE(signedText.find("\n-----END CERTIFICATE-----\n"), std::string::npos);
    EXPECT_EQ(signedText.find('\r'), std::string::npos);
}

TEST_F(Signing, TheDatabaseAndTheCopiesLandInTheCurrentFolderAndTheSameSiteSignsAgain) {
    hostFile("DNS:www.example.com");
    ASSERT_EQ(request("www.example.com").status, 0);
    ASSERT_EQ(sign().status, 0);

    // Kept to compare with ca.db.index.old after the second signing.
    const std::string index = readText(folder.file("ca.db.index"));
    // With 0 as its position, rfind matches only at the very start, so this checks that the index
    // begins with the entry. The expiry is the end date passed by sign().
    EXPECT_EQ(index.rfind("V\t" + end + "235959Z\t\t01\tunknown\t/C=TW/CN=www.example.com\n", 0), 0u) << index;
    EXPECT_EQ(readText(folder.file("ca.db.serial")), "02\n");
    // The .old files hold the state before the latest signing: here an empty index and serial 01,
    // after the second run the first index and serial 02.
    EXPECT_EQ(readText(folder.file("ca.db.index.old")), "");
    EXPECT_EQ(readText(folder.file("ca.db.serial.old")), "01\n");
    ASSERT_TRUE(std::filesystem::exists(folder.file("01.pem")));
    const std::string fingerprint = ssl("x509 -in server.crt -noout -fingerprint -sha256").output;
    EXPECT_EQ(ssl("x509 -in 01.pem -noout -fingerprint -sha256").output, fingerprint);

    // A second job for the same site: a new key, the same subject.
    ASSERT_EQ(request("www.example.com").status, 0);
    // By default the ca command refuses a second valid certificate with the same subject, so this
    // passes only while the configuration allows duplicates. Without that, renewing a site would
    // fail.
    const ShellResult again = sign();
    ASSERT_EQ(again.status, 0) << again.output;
    EXPECT_TRUE(std::filesystem::exists(folder.file("02.pem")));
    EXPECT_EQ(readText(folder.file("ca.db.serial")), "03\n");
    EXPECT_EQ(readText(folder.file("ca.db.serial.old")), "02\n");
    EXPECT_EQ(readText(folder.file("ca.db.index.old")), index);
    EXPECT_NE(ssl("x509 -in server.crt -noout -fingerprint -sha256").output, fingerprint);
}

// Clients match an address against IP names and not DNS names, so the type must survive from the
// host file into the certificate.
TEST_F(Signing, AnAddressLiteralBecomesAnIpName) {
    hostFile("IP:192.0.2.1");
    ASSERT_EQ(request("192.0.2.1").status, 0);
    ASSERT_EQ(sign().status, 0);
    EXPECT_EQ(extensions("server.crt", "subjectAltName"), "X509v3 Subject Alternative Name:|IP Address:192.0.2.1");
}

TEST_F(Signing, WithoutTheHostFileTheConfigurationStillWorks) {
    // Guards the premise: if laying the folder ever created this file, the rest would pass without
    // testing its absence.
    ASSERT_FALSE(std::filesystem::exists(folder.file("openssl-host.cnf")));
    const ShellResult made = request("www.example.com");
    ASSERT_EQ(made.status, 0) << made.output;
    // Matches both "Error" and "error", to catch a complaint that openssl prints while still
    // exiting with 0.
    EXPECT_EQ(made.output.find("rror"), std::string::npos) << made.output;
    const ShellResult signing = sign();
    ASSERT_EQ(signing.status, 0) << signing.output;
    // The common name is not turned into an alternative name, so without the host file the
    // certificate carries none.
    EXPECT_EQ(extensions("server.crt", "subjectAltName").find("Subject Alternative Name"), std::string::npos);
    EXPECT_EQ(extensions("server.crt", "extendedKeyUsage"), "X509v3 Extended Key Usage:|TLS Web Server Authentication");
    EXPECT_EQ(extensions("server.crt", "basicConstraints"), "X509v3 Basic Constraints: critical|CA:FALSE");
}

// A request made elsewhere asks for names and extensions of its own; the certificate gets the job's
// names and the configuration's extensions, nothing else.
TEST_F(Signing, ARequestMadeElsewhereGetsTheJobsNamesAndNoExtensionOfItsOwn) {
    hostFile("DNS:www.example.com,DNS:api.www.example.com");
    // The single quotes keep the shell from expanding the asterisk and from ending the command at
    // the semicolon.
    const ShellResult made =
        ssl("req -new -newkey rsa:2048 -nodes -keyout elsewhere.key -out server.csr -subj /CN=evil.example "
            "-addext 'subjectAltName=DNS:*.com,DNS:google.com' -addext 'nameConstraints=critical,permitted;DNS:.com' "
            "-addext 'basicConstraints=critical,CA:true' -addext 'keyUsage=critical,keyCertSign' "
            "-addext 'certificatePolicies=1.2.3.4' -addext 'extendedKeyUsage=codeSigning'");
    ASSERT_EQ(made.status, 0) << made.output;
    // Proves that the request really carries a foreign extension; otherwise the absence checks
    // below would show nothing.
    ASSERT_NE(ssl("req -in server.csr -noout -text").output.find("Name Constraints"), std::string::npos);
    const ShellResult signing = sign();
    ASSERT_EQ(signing.status, 0) << signing.output;

    EXPECT_EQ(extensions("server.crt", "subjectAltName"),
              "X509v3 Subject Alternative Name:|DNS:www.example.com, DNS:api.www.example.com");
    EXPECT_EQ(extensions("server.crt", "basicConstraints"), "X509v3 Basic Constraints: critical|CA:FALSE");
    EXPECT_EQ(extensions("server.crt", "extendedKeyUsage"), "X509v3 Extended Key Usage:|TLS Web Server Authentication");
    const std::string text = ssl("x509 -in server.crt -noout -text").output;
    for (const char* requested : {"Name Constraints", "Certificate Policies", "Code Signing", "google.com", "*.com"}) {
        EXPECT_EQ(text.find(requested), std::string::npos) << requested << " in\n" << text;
    }
    // The certificate's extensions, each by its heading line.
    std::vector<std::string> headings;
    std::istringstream lines(text);
    for (std::string line; std::getline(lines, line);) {
        if (const auto at = line.find("X509v3 "); at != std::string::npos) {
            // Cuts off the indent and the blank openssl leaves after a heading that is not
            // critical, so "X509v3 Extended Key Usage: " is stored without its last character.
            headings.push_back(line.substr(at, line.find_last_not_of(' ') + 1 - at));
        }
    }
    // The first entry is the heading of the whole block. Comparing the full list in order also
    // catches an X509v3 extension that the searches above do not name.
    EXPECT_EQ(headings, (std::vector<std::string>{
                            "X509v3 extensions:", "X509v3 Basic Constraints: critical", "X509v3 Key Usage: critical",
                            "X509v3 Extended Key Usage:", "X509v3 Subject Key Identifier:",
                            "X509v3 Authority Key Identifier:", "X509v3 Subject Alternative Name:"}));
}

TEST_F(Signing, ARequestCannotMakeItselfACa) {
    // The request asks for CA:true; the certificate's own extensions win over the copied ones.
    writeText(folder.file("openssl-host.cnf"),
              "[ server_request_extensions ]\nbasicConstraints = critical, CA:true\nsubjectAltName = DNS:evil\n");
    // The host file above is written directly because hostFile() would fill the certificate
    // section too; here only the request section exists, so CA:true can reach the certificate only
    // through the request.
    ASSERT_EQ(request("www.example.com").status, 0);
    ASSERT_EQ(sign().status, 0);
    EXPECT_EQ(extensions("server.crt", "basicConstraints"), "X509v3 Basic Constraints: critical|CA:FALSE");
}

}  // namespace
}  // namespace pellomir::platform
