// The user's NSS databases, written by the real certutil under a home folder of the test's own.
#include "platform/posix/posix_trust_store.h"

#include <sys/stat.h>

#include <filesystem>
#include <sstream>

#include <gtest/gtest.h>

#include "tests/support/system_test_support.h"

namespace pellomir::platform::posix {
namespace {

namespace fs = std::filesystem;
using testing::runShell;
using testing::ScopedEnvironment;
using testing::TempFolder;
using testing::writeText;
using Result = TrustOutcome::Result;
using Store = TrustOutcome::Store;

// A self-signed CA with `subject`, in `file`.
void makeCa(const std::string& file, const std::string& subject) {
    const auto made = runShell("openssl req -x509 -new -nodes -newkey rsa:2048 -keyout /dev/null -subj '" + subject +
                               "' -days 2 -out '" + file + "' 2>&1");
    ASSERT_EQ(made.status, 0) << made.output;
}

// The trust flags of `nickname` in the database, as certutil lists them; empty when it is not there.
std::string trustOf(const std::string& database, const std::string& nickname) {
    const auto listed = runShell("certutil -L -d 'sql:" + database + "' 2>&1");
    std::istringstream lines(listed.output);
    std::string line;
    while (std::getline(lines, line)) {
        if (line.starts_with(nickname + " ")) {
            std::string flags = line.substr(line.find_last_of(' ', line.find_last_not_of(' ')) + 1);
            return flags.substr(0, flags.find(' '));
        }
    }
    return {};
}

TEST(PosixTrustStore, TheCaGoesIntoTheNssDatabaseAndEveryFirefoxProfile) {
    TempFolder home;
    const fs::path firefox = fs::path(home.path()) / ".mozilla/firefox";
    fs::create_directories(firefox / "listed.default-esr");
    fs::create_directories(firefox / "unlisted.used");
    fs::create_directories(firefox / "neither");
    fs::create_directories(home.path() + "/elsewhere/absolute");
    ASSERT_EQ(runShell("certutil -N -d 'sql:" + (firefox / "unlisted.used").string() + "' --empty-password").status, 0);
    writeText((firefox / "profiles.ini").string(),
              "[General]\nStartWithLastProfile=1\n\n[Profile0]\nName=default-esr\nIsRelative=1\n"
              "Path=listed.default-esr\nDefault=1\n\n[Profile1]\nName=gone\nIsRelative=1\nPath=gone.profile\n\n"
              "[Profile2]\nName=absolute\nIsRelative=0\nPath=" +
                  home.path() + "/elsewhere/absolute\r\n");
    const std::string ca = home.file("client.crt");
    makeCa(ca, "/CN=Pellomir Test CA");

    const auto outcomes = PosixTrustStore(home.path()).trustCertificateAuthority(ca, "www.example.com");

    const std::string nssdb = home.path() + "/.pki/nssdb";
    const std::vector<TrustOutcome> expected = {
        {Store::nssDatabase, nssdb, Result::added, ""},
        {Store::firefoxProfile, (firefox / "listed.default-esr").string(), Result::added, ""},
        {Store::firefoxProfile, (firefox / "unlisted.used").string(), Result::added, ""},
        {Store::firefoxProfile, home.path() + "/elsewhere/absolute", Result::added, ""},
    };
    ASSERT_EQ(outcomes.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(outcomes[i].store, expected[i].store) << i;
        EXPECT_EQ(outcomes[i].location, expected[i].location) << i;
        EXPECT_EQ(outcomes[i].result, expected[i].result) << outcomes[i].location << ": " << outcomes[i].detail;
        EXPECT_EQ(trustOf(expected[i].location, "www.example.com"), "C,,") << expected[i].location;
    }
    struct stat made {};
    ASSERT_EQ(::stat(nssdb.c_str(), &made), 0);
    EXPECT_EQ(made.st_mode & 0777, 0700u) << "the user's own";
    EXPECT_FALSE(fs::exists(firefox / "neither/cert9.db")) << "a folder that is no profile is left alone";
}

TEST(PosixTrustStore, WithoutCertutilNothingIsMadeAndEachStoreSaysSo) {
    TempFolder home;
    TempFolder emptyPath;
    const std::string ca = home.file("client.crt");
    makeCa(ca, "/CN=Pellomir Test CA");
    fs::create_directories(home.path() + "/.mozilla/firefox/p.default");
    writeText(home.path() + "/.mozilla/firefox/profiles.ini", "[Profile0]\nIsRelative=1\nPath=p.default\n");
    ScopedEnvironment path("PATH", emptyPath.path());
    const auto outcomes = PosixTrustStore(home.path()).trustCertificateAuthority(ca, "www.example.com");
    ASSERT_EQ(outcomes.size(), 2u);
    EXPECT_EQ(outcomes[0].result, Result::toolMissing);
    EXPECT_EQ(outcomes[1].result, Result::toolMissing);
    EXPECT_FALSE(fs::exists(home.path() + "/.pki"));
}

TEST(PosixTrustStore, ADatabaseWithAPasswordFailsAtOnceInsteadOfAsking) {
    TempFolder home;
    const std::string nssdb = home.path() + "/.pki/nssdb";
    fs::create_directories(nssdb);
    writeText(home.file("password"), "secret\n");
    ASSERT_EQ(runShell("certutil -N -d 'sql:" + nssdb + "' -f '" + home.file("password") + "'").status, 0);
    const std::string ca = home.file("client.crt");
    makeCa(ca, "/CN=Pellomir Test CA");
    // Run from a terminal, certutil would ask for the password there.
    const auto outcomes = PosixTrustStore(home.path()).trustCertificateAuthority(ca, "www.example.com");
    ASSERT_EQ(outcomes.size(), 1u);
    EXPECT_EQ(outcomes[0].result, Result::failed);
    EXPECT_NE(outcomes[0].detail.find("SEC_ERROR_BAD_PASSWORD"), std::string::npos) << outcomes[0].detail;
}

}  // namespace
}  // namespace pellomir::platform::posix

namespace pellomir::platform::posix {
namespace {

// Every certificate under `nickname`, as certutil prints them.
int certificatesUnder(const std::string& database, const std::string& nickname) {
    const auto listed = testing::runShell("certutil -L -d 'sql:" + database + "' -n '" + nickname + "' -a 2>/dev/null");
    int count = 0;
    for (auto at = listed.output.find("BEGIN CERTIFICATE"); at != std::string::npos;
         at = listed.output.find("BEGIN CERTIFICATE", at + 1)) {
        ++count;
    }
    return count;
}

// Each Firefox of the user keeps its profiles in a folder of its own, and the snap Chromium its database.
TEST(PosixTrustStore, EveryFirefoxAndTheSnapChromiumOfTheUserGetTheCa) {
    TempFolder home;
    TempFolder config;
    const std::string h = home.path();
    const std::vector<std::string> firefoxFolders = {h + "/.mozilla/firefox", config.path() + "/mozilla/firefox",
                                                     h + "/snap/firefox/common/.mozilla/firefox",
                                                     h + "/.var/app/org.mozilla.firefox/.mozilla/firefox",
                                                     h + "/.var/app/org.mozilla.firefox/config/mozilla/firefox"};
    EXPECT_EQ(PosixTrustStore::firefoxFolders(h, config.path()), firefoxFolders);
    std::vector<std::string> profiles;
    for (std::size_t i = 0; i < firefoxFolders.size(); ++i) {
        const std::string profile = firefoxFolders[i] + "/p" + std::to_string(i) + ".default-esr";
        fs::create_directories(profile);
        writeText(firefoxFolders[i] + "/profiles.ini",
                  "[Profile0]\nIsRelative=1\nPath=p" + std::to_string(i) + ".default-esr\n");
        profiles.push_back(profile);
    }
    const std::string snapChromium = h + "/snap/chromium/current/.pki/nssdb";
    fs::create_directories(snapChromium);
    const std::string ca = home.file("client.crt");
    makeCa(ca, "/CN=Pellomir Test CA");

    const auto outcomes = PosixTrustStore(h, config.path()).trustCertificateAuthority(ca, "www.example.com");
    std::vector<std::string> written;
    for (const TrustOutcome& outcome : outcomes) {
        EXPECT_EQ(outcome.result, Result::added) << outcome.location << ": " << outcome.detail;
        written.push_back(outcome.location);
        EXPECT_EQ(trustOf(outcome.location, "www.example.com"), "C,,") << outcome.location;
    }
    std::vector<std::string> expected = {h + "/.pki/nssdb", snapChromium};
    std::vector<std::string> sortedProfiles = profiles;
    std::sort(sortedProfiles.begin(), sortedProfiles.end());
    expected.insert(expected.end(), sortedProfiles.begin(), sortedProfiles.end());
    EXPECT_EQ(written, expected);
    EXPECT_EQ(outcomes[1].store, Store::nssDatabase) << "the snap Chromium's is an NSS database too";

    // Without a snap Chromium, none is made for it.
    TempFolder other;
    const auto plain = PosixTrustStore(other.path()).trustCertificateAuthority(ca, "www.example.com");
    ASSERT_EQ(plain.size(), 1u);
    EXPECT_FALSE(fs::exists(other.path() + "/snap"));
}

// The same CA again changes nothing; another one, or two that an earlier program stacked under the
// name, become the one certificate under it.
TEST(PosixTrustStore, TheCaBecomesTheOneCertificateUnderItsName) {
    TempFolder home;
    const std::string nssdb = home.path() + "/.pki/nssdb";
    const std::string first = home.file("first.crt");
    const std::string second = home.file("second.crt");
    // A site's CAs share their subject, which NSS lets stand twice under one name.
    makeCa(first, "/CN=www.example.com CA");
    makeCa(second, "/CN=www.example.com CA");
    PosixTrustStore store(home.path());

    EXPECT_FALSE(store.holdsAnotherUnder(first, "www.example.com")) << "no store yet";
    EXPECT_EQ(store.trustCertificateAuthority(first, "www.example.com").at(0).result, Result::added);
    EXPECT_FALSE(store.holdsAnotherUnder(first, "www.example.com"));
    EXPECT_TRUE(store.holdsAnotherUnder(second, "www.example.com"));
    // The same CA again, after the user took its trust away: trusted again, and still alone.
    ASSERT_EQ(testing::runShell("certutil -M -d 'sql:" + nssdb + "' -n www.example.com -t ,,").status, 0);
    EXPECT_EQ(store.trustCertificateAuthority(first, "www.example.com").at(0).result, Result::alreadyTrusted);
    EXPECT_EQ(certificatesUnder(nssdb, "www.example.com"), 1);
    EXPECT_EQ(trustOf(nssdb, "www.example.com"), "C,,");

    EXPECT_EQ(store.trustCertificateAuthority(second, "www.example.com").at(0).result, Result::added);
    EXPECT_EQ(certificatesUnder(nssdb, "www.example.com"), 1);
    EXPECT_FALSE(store.holdsAnotherUnder(second, "www.example.com"));

    // Stacked by hand, as certutil -A does under a name that holds a certificate of the same subject.
    ASSERT_EQ(
        testing::runShell("certutil -A -d 'sql:" + nssdb + "' -n www.example.com -t C,, -i '" + first + "'").status, 0);
    ASSERT_EQ(certificatesUnder(nssdb, "www.example.com"), 2);
    EXPECT_TRUE(store.holdsAnotherUnder(second, "www.example.com"));
    EXPECT_EQ(store.trustCertificateAuthority(second, "www.example.com").at(0).result, Result::added);
    EXPECT_EQ(certificatesUnder(nssdb, "www.example.com"), 1);
    const auto fingerprint = [](const std::string& command) {
        return testing::runShell(command + " | openssl x509 -noout -fingerprint -sha256").output;
    };
    EXPECT_EQ(fingerprint("certutil -L -d 'sql:" + nssdb + "' -n www.example.com -a"),
              fingerprint("cat '" + second + "'"));
    // One run of the README's removal takes the site's trust away.
    ASSERT_EQ(testing::runShell("certutil -D -d 'sql:" + nssdb + "' -n www.example.com").status, 0);
    EXPECT_EQ(certificatesUnder(nssdb, "www.example.com"), 0);
}

}  // namespace
}  // namespace pellomir::platform::posix
