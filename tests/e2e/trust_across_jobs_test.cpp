// Three jobs for one site in one home folder, each trusted from the window: the first with a new CA, the
// second signed with that CA, the third with a new CA again. Each store of the user then holds the
// latest job's CA alone under the site's name, and Chromium and Firefox load the site each time.
#include <QPushButton>

#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "core/texts.h"
#include "tests/e2e/e2e_support.h"

namespace pellomir::e2e {
namespace {

namespace fs = std::filesystem;

constexpr const char* kHost = "www.pellomir.test";
const QString kPassIn = QStringLiteral("pass:") + QString::fromLatin1(kPassPhrase);

// The certificates listed under `nickname` in an NSS database, each as its PEM text with LF line ends.
std::vector<std::string> certificatesUnder(const fs::path& database, const std::string& nickname) {
    const CommandResult listed =
        runProgram("certutil", {"-L", "-d", "sql:" + q(database), "-n", QString::fromStdString(nickname), "-a"});
    std::string text = listed.output;
    std::erase(text, '\r');
    std::vector<std::string> blocks;
    constexpr std::string_view kEnd = "-----END CERTIFICATE-----\n";
    for (auto begin = text.find("-----BEGIN CERTIFICATE-----"); begin != std::string::npos;
         begin = text.find("-----BEGIN CERTIFICATE-----", begin)) {
        const auto end = text.find(kEnd, begin);
        if (end == std::string::npos) {
            break;
        }
        blocks.push_back(text.substr(begin, end + kEnd.size() - begin));
        begin = end;
    }
    return blocks;
}

// Headless Firefox with `home` as the user's home folder, given these arguments, for at most `seconds`.
void runFirefox(const fs::path& home, const QStringList& arguments, int seconds, QString* output = nullptr) {
    TestProcess firefox;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("HOME", q(home));
    environment.insert("XDG_CONFIG_HOME", q(home / ".config"));
    firefox.setProcessEnvironment(environment);
    firefox.setProcessChannelMode(QProcess::MergedChannels);
    firefox.setStandardInputFile(QProcess::nullDevice());
    firefox.start("firefox-esr", QStringList{"--headless"} + arguments);
    firefox.waitForFinished(seconds * 1000);
    if (output != nullptr) {
        *output = QString::fromUtf8(firefox.readAll());
    }
    firefox.endGroup();
}

// The profiles that the real Firefox makes for a new user of `home`, wherever this Firefox makes them:
// those its profiles.ini names.
std::vector<fs::path> profilesMadeByFirefox(const fs::path& home) {
    QString output;
    runFirefox(home, {"--screenshot", q(home / "first.png"), "about:blank"}, 120, &output);
    std::vector<fs::path> profiles;
    for (const auto& entry : fs::recursive_directory_iterator(home)) {
        if (entry.path().filename() != "profiles.ini") {
            continue;
        }
        std::istringstream lines(readBytes(entry.path()));
        for (std::string line; std::getline(lines, line);) {
            if (line.starts_with("Path=")) {
                profiles.push_back(entry.path().parent_path() / line.substr(5));
            }
        }
    }
    EXPECT_FALSE(profiles.empty()) << "Firefox made no profile: " << output.toStdString();
    return profiles;
}

// Headless Firefox with `profile` opens the site on the server; true when it took the server's
// certificate: the server read the end of its handshake, and no alert.
bool firefoxLoads(const fs::path& home, const fs::path& profile, LoopbackServer& server) {
    // Firefox keeps waiting on a page that it refused; the server has said by then.
    runFirefox(home,
               {"--profile", q(profile), "--screenshot", q(home / "page.png"),
                QStringLiteral("https://%1:%2/").arg(QString::fromLatin1(kHost)).arg(server.port())},
               30);
    const std::string output = server.waitForOutput({"read finished", "alert read"}, 10000);
    return contains(output, "SSL_accept:SSLv3/TLS read finished") && !contains(output, "alert read:fatal");
}

TEST(TrustAcrossJobs, EveryStoreHoldsTheLatestCaAloneAndBothBrowsersLoadTheSite) {
    TempFolder homeFolder;
    const fs::path home = homeFolder.path();
    platform::testing::ScopedEnvironment homeVariable("HOME", home.string());
    platform::testing::ScopedEnvironment configVariable("XDG_CONFIG_HOME", (home / ".config").string());
    std::vector<fs::path> profiles = profilesMadeByFirefox(home);
    ASSERT_FALSE(profiles.empty());
    const fs::path classicProfile = home / ".mozilla/firefox/classic.default";
    fs::create_directories(classicProfile);
    platform::testing::writeText(home / ".mozilla/firefox/profiles.ini",
                                 "[Profile0]\nName=classic\nIsRelative=1\nPath=classic.default\n");
    profiles.push_back(classicProfile);
    for (const fs::path& profile : profiles) {
        // The site's name resolves to the loopback address in that Firefox.
        platform::testing::writeText(profile / "user.js",
                                     std::string("user_pref(\"network.dns.localDomains\", \"") + kHost + "\");\n");
    }
    std::vector<fs::path> stores = profiles;
    stores.push_back(home / ".pki/nssdb");

    Job job(kHost);
    job.answers().answerTrustQuestionWithYes(true);
    TempFolder firstJob;
    struct Step {
        const char* name;
        bool newCa;
    };
    for (const Step& step : {Step{"a new CA", true}, Step{"the same CA again", false}, Step{"a new CA again", true}}) {
        SCOPED_TRACE(step.name);
        const bool replaces = step.newCa && !job.answers().trustQuestions().empty();
        if (replaces) {
            job.answers().answerNoTo(std::string(kHost) + std::string(core::texts::kRenewalQuestionBefore));
        }
        const std::size_t questionsBefore = job.answers().trustQuestions().size();
        job.fill("2048", true, true);
        job.window().cmd_Create->click();
        ASSERT_EQ(job.runSigningScript(), 0) << job.consoleLog();
        job.window().cmd_Sign->click();
        const fs::path out = job.outputFolder();
        const auto& questions = job.answers().trustQuestions();
        ASSERT_EQ(questions.size(), questionsBefore + 1);
        EXPECT_EQ(contains(questions.back().text, "這台電腦已信任 " + std::string(kHost) + " 先前的 CA"), replaces)
            << questions.back().text;
        EXPECT_TRUE(contains(questions.back().text, "(Java 程式不檢查此限制)")) << questions.back().text;
        const std::string report = job.answers().lastText();
        const std::string heading =
            std::string(step.newCa ? core::texts::kTrustAddedBefore : core::texts::kTrustAlreadyTrusted);
        EXPECT_TRUE(report.starts_with(heading)) << report;
        for (const fs::path& store : stores) {
            EXPECT_TRUE(contains(report, store.string())) << "the report names " << store << ":\n" << report;
            EXPECT_EQ(certificatesUnder(store, kHost), std::vector<std::string>{readBytes(out / "client.crt")})
                << store << ": the latest job's CA, and it alone";
        }

        LoopbackServer forChromium(out / "server.cer", out / "server.key", kPassIn);
        ASSERT_TRUE(forChromium.listening()) << forChromium.output();
        const std::string page = chromiumPage(home, home, kHost, forChromium.port());
        EXPECT_TRUE(isServersPage(page)) << page.substr(0, 2000);
        for (const fs::path& profile : profiles) {
            LoopbackServer forFirefox(out / "server.cer", out / "server.key", kPassIn, {}, {"-state"});
            ASSERT_TRUE(forFirefox.listening()) << forFirefox.output();
            EXPECT_TRUE(firefoxLoads(home, profile, forFirefox)) << profile << "\n" << forFirefox.output();
        }
        if (questionsBefore == 0) {
            for (const char* name : {"server.cer", "server.key"}) {
                fs::copy_file(out / name, fs::path(firstJob.path()) / name);
            }
        }
    }

    // The first CA is trusted no more: its server certificate is refused by both.
    const fs::path first = firstJob.path();
    LoopbackServer forChromium(first / "server.cer", first / "server.key", kPassIn);
    ASSERT_TRUE(forChromium.listening()) << forChromium.output();
    const std::string page = chromiumPage(home, home, kHost, forChromium.port());
    EXPECT_TRUE(contains(page, "ERR_CERT_AUTHORITY_INVALID")) << page.substr(0, 2000);
    for (const fs::path& profile : profiles) {
        LoopbackServer forFirefox(first / "server.cer", first / "server.key", kPassIn, {}, {"-state"});
        ASSERT_TRUE(forFirefox.listening()) << forFirefox.output();
        EXPECT_FALSE(firefoxLoads(home, profile, forFirefox)) << profile << "\n" << forFirefox.output();
    }
}

}  // namespace
}  // namespace pellomir::e2e
