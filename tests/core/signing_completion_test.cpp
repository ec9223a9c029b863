#include "core/signing_completion.h"

#ifdef __linux__
#include <fcntl.h>
#include <sys/mount.h>
#include <unistd.h>
#endif

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "core/ca_trust.h"
#include "core/certificate_blocks.h"
#include "core/texts.h"
#include "core/window_handlers.h"
#include "tests/support/fake_services.h"
#include "tests/support/native_services.h"
#include "tests/support/system_test_support.h"

namespace pellomir::core {
namespace {

namespace fs = std::filesystem;
using platform::HostConventions;
using platform::testing::utf8Of;
using testing::FakeWorld;
using Names = std::set<std::string>;

// A completed run's messages: the completion, then the question whether to trust the CA.
void expectCompletedThenAsked(const std::vector<testing::RecordedMessage>& messages, std::size_t first = 0) {
    ASSERT_EQ(messages.size(), first + 2);
    EXPECT_EQ(messages[first].text, texts::kCompleted);
    EXPECT_TRUE(messages[first + 1].text.starts_with(texts::kTrustQuestionBefore)) << messages[first + 1].text;
    EXPECT_EQ(messages[first + 1].style, kStyleQuestionYesNoDefaultNo);
}

// A job's CA, its server request and the certificate the CA signed for it, as openssl made them.
std::string jobFile(const std::string& name) {
    return platform::testing::readText(std::string(PELLOMIR_TEST_FIXTURES) + "/job/" + name);
}
const std::string kCaCertificate = jobFile("ca.crt");
const std::string kServerRequest = jobFile("server.csr");
const std::string kSignedCrt = jobFile("server.crt");
const std::string kSignedCer = certificateBlocksOf(kSignedCrt);
// What the fake console's pkcs12 command leaves in the program folder.
constexpr const char* kPfx = "PKCS#12 of server.cer, server.key and ca.crt";

// The model window's clock stands still while server.crt is cut: the extraction's only pass is the
// one when the cut is done.
constexpr int kExtractionPasses = 1;
// The passes of the pkcs12 command: the wait for its end and the one after it.
constexpr int kPfxCommandPasses = 2;
// The pass between the clean-up and the roll-back, after the fixed pause, the extraction and the command.
constexpr int kLastPass = 1 + kExtractionPasses + kPfxCommandPasses + 1;

// The database as the signing leaves it: the state before in the .old backups.
constexpr const char* kIndexBefore = "V\t270101000000Z\t\t01\tunknown\t/CN=old.example.com\n";
constexpr const char* kIndexAfter =
    "V\t270101000000Z\t\t01\tunknown\t/CN=old.example.com\nV\t271220000000Z\t\t02\tunknown\t/CN=www.example.com\n";
constexpr const char* kSerialBefore = "02\n";
constexpr const char* kSerialAfter = "03\n";

const Names kExportedNames = {"client.key", "client.crt", "client.cer", "server.key", "privkey.pem", "server.csr",
                              "server.crt", "server.cer", "server.pfx", "02.pem",     "Extra.PEM"};
const Names kLaidBesideTheProgram = {"openssl", "openssl.cnf", "UserSign.sh", "ca.db.index", "ca.db.serial"};

void put(const fs::path& path, const std::string& bytes) {
    platform::testing::writeText(utf8Of(path), bytes);
}

std::optional<std::string> contentsOf(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        return std::nullopt;
    }
    return std::string{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

Names namesIn(const fs::path& folder) {
    Names names;
    std::error_code error;
    for (const auto& entry : fs::directory_iterator(folder, error)) {
        names.insert(entry.path().filename().string());
    }
    return names;
}

// Every file below a folder and its bytes, to tell whether anything changed.
std::map<std::string, std::string> snapshotOf(const fs::path& folder) {
    std::map<std::string, std::string> files;
    std::error_code error;
    for (const auto& entry : fs::recursive_directory_iterator(folder, error)) {
        files[entry.path().string()] = entry.is_regular_file() ? contentsOf(entry.path()).value_or("?") : "<folder>";
    }
    return files;
}

// A signing job on real files: the program folder as the generation run and the signing script leave
// it, the save folder, and the handlers over the model window.
struct SigningJob {
    SigningJob() {
        fs::create_directories(programFolder);
        fs::create_directories(saveFolder);
        world.window.type(Control::txt_URL, "www.example.com");
        world.window.type(Control::txt_SavePath, utf8Of(saveFolder));
        for (const char* name : {"openssl", "openssl.cnf", "UserSign.sh"}) {
            put(programFolder / name, std::string("laid beside the program: ") + name);
        }
        world.runner.behaviour = [this](const testing::FakeRunner::Call& call) {
            if (call.command.find(" pkcs12 ") != std::string::npos) {
                put(programFolder / "server.pfx", kPfx);
            }
            return 0;
        };
    }

    // What the generation run leaves.
    void layGeneratedFiles() {
        put(programFolder / "ca.key", "ca key");
        put(programFolder / "ca.crt", kCaCertificate);
        put(programFolder / "server.key", "server key");
        put(programFolder / "server.csr", kServerRequest);
        put(programFolder / "openssl-host.cnf", "[ server_request_extensions ]\n");
    }
    // What the signing script leaves.
    void laySigning() {
        put(programFolder / "server.crt", kSignedCrt);
        put(programFolder / "02.pem", "copy of the signed certificate");
        put(programFolder / "Extra.PEM", "another copy");
        put(programFolder / "random.rnd", "random state");
        put(programFolder / "ca.db.index", kIndexAfter);
        put(programFolder / "ca.db.index.old", kIndexBefore);
        put(programFolder / "ca.db.index.attr", "unique_subject = no\n");
        put(programFolder / "ca.db.index.attr.old", "unique_subject = no\n");
        put(programFolder / "ca.db.serial", kSerialAfter);
        put(programFolder / "ca.db.serial.old", kSerialBefore);
    }
    // The initial CA database, as before any signing.
    void layDatabase() {
        put(programFolder / "ca.db.index", kIndexBefore);
        put(programFolder / "ca.db.serial", kSerialBefore);
    }
    void laySignedJob() {
        layGeneratedFiles();
        laySigning();
    }

    void click() { handlers.cmd_Sign_Click(); }

    fs::path inProgramFolder(const std::string& name) const { return programFolder / name; }
    fs::path inOutputFolder(const std::string& name) const { return outputFolder / name; }

    // The names missing from the output folder, as the warning at the end lists them.
    std::string missingWarning(const std::vector<std::string>& names) const {
        std::string text(texts::kFilesMissing);
        for (const std::string& name : names) {
            text += "\r\n" + utf8Of(inOutputFolder(name));
        }
        return text;
    }

    void expectOnlyMessage(const std::string& text, int style) const {
        if (text == texts::kCompleted) {
            expectCompletedThenAsked(world.window.messages());
            return;
        }
        ASSERT_EQ(world.window.messages().size(), 1u);
        EXPECT_EQ(world.window.messages()[0].text, text);
        EXPECT_EQ(world.window.messages()[0].style, style);
    }
    void expectWindowRestored() const {
        EXPECT_EQ(world.window.pointer(), MousePointer::normal);
        EXPECT_TRUE(world.window.control(Control::cmd_Create).enabled);
        EXPECT_EQ(world.window.statusText(), "");
        EXPECT_FALSE(world.window.statusBold());
    }

    platform::testing::TempFolder root;
    fs::path rootFolder = root.path();
    fs::path programFolder = rootFolder / "program";
    fs::path saveFolder = rootFolder / "certs";
    fs::path outputFolder = saveFolder / "www.example.com";
    FakeWorld world{HostConventions::posix()};
    platform::NativeFileSystem disk;
    platform::Services services{disk,        world.clock,  world.runner,    world.version,
                                world.shell, world.random, world.hostNames, world.trust};
    WindowHandlers handlers{{world.window, services, world.host, utf8Of(programFolder)}, "https://maker.example/"};
};

TEST(SigningCompletion, CompleteRunExportsCleansUpAndRollsTheDatabaseBack) {
    SigningJob job;
    job.laySignedJob();
    put(job.rootFolder / ".rnd", "outside the program folder");
    job.world.window.setStatusBold(true);
    Names programFolderAtLastPass;
    job.world.window.atEventPass(kLastPass, [&] { programFolderAtLastPass = namesIn(job.programFolder); });

    job.click();

    EXPECT_EQ(namesIn(job.outputFolder), kExportedNames);
    const std::map<std::string, std::string> exported = {
        {"client.key", "ca key"},       {"client.crt", kCaCertificate},
        {"client.cer", kCaCertificate}, {"server.key", "server key"},
        {"privkey.pem", "server key"},  {"server.csr", kServerRequest},
        {"server.crt", kSignedCrt},     {"server.cer", kSignedCer},
        {"server.pfx", kPfx},           {"02.pem", "copy of the signed certificate"},
        {"Extra.PEM", "another copy"},
    };
    for (const auto& [name, bytes] : exported) {
        EXPECT_EQ(contentsOf(job.inOutputFolder(name)), bytes) << name;
    }
    EXPECT_EQ(namesIn(job.programFolder), kLaidBesideTheProgram);
    EXPECT_EQ(contentsOf(job.inProgramFolder("ca.db.index")), kIndexBefore);
    EXPECT_EQ(contentsOf(job.inProgramFolder("ca.db.serial")), kSerialBefore);
    EXPECT_EQ(contentsOf(job.inProgramFolder("UserSign.sh")), "laid beside the program: UserSign.sh");
    EXPECT_TRUE(fs::exists(job.rootFolder / ".rnd")) << "nothing outside the program folder is deleted";
    EXPECT_EQ(programFolderAtLastPass,
              (Names{"openssl", "openssl.cnf", "UserSign.sh", "ca.db.index.old", "ca.db.serial.old"}));

    EXPECT_EQ(job.world.window.eventPasses(), kLastPass);
    job.expectOnlyMessage(std::string(texts::kCompleted), kStyleInformation);
    job.expectWindowRestored();
}

// The CA after the completion is the exported client.crt; it reaches the stores only on Yes, after the
// program folder is clean again.
TEST(SigningCompletion, ASuccessAsksWhetherToTrustTheExportedCa) {
    for (const int answer : {kButtonYes, kButtonNo}) {
        SigningJob job;
        job.laySignedJob();
        std::optional<std::string> certificateAtTheCall;
        Names programFolderAtTheCall;
        job.world.trust.onCall = [&](const testing::FakeTrustStore::Call& call) {
            certificateAtTheCall = contentsOf(fs::u8path(call.certificateFile));
            programFolderAtTheCall = namesIn(job.programFolder);
        };
        job.world.window.answerNext(kButtonOk);
        job.world.window.answerNext(answer);
        job.click();
        const auto& messages = job.world.window.messages();
        ASSERT_EQ(messages.size(), answer == kButtonYes ? 3u : 2u);
        EXPECT_EQ(messages[0].text, texts::kCompleted);
        EXPECT_EQ(messages[1].text, trustQuestion("www.example.com", {"www.example.com"}, false));
        if (answer == kButtonNo) {
            EXPECT_TRUE(job.world.trust.calls.empty());
            continue;
        }
        ASSERT_EQ(job.world.trust.calls.size(), 1u);
        EXPECT_EQ(job.world.trust.calls[0].certificateFile, utf8Of(job.inOutputFolder("client.crt")));
        EXPECT_EQ(job.world.trust.calls[0].nickname, "www.example.com");
        EXPECT_EQ(certificateAtTheCall, kCaCertificate);
        EXPECT_EQ(programFolderAtTheCall, kLaidBesideTheProgram);
        EXPECT_EQ(messages[2].style, kStyleInformation);
    }
}

TEST(SigningCompletion, WindowShowsTheRunFromStartToEnd) {
    SigningJob job;
    job.laySignedJob();
    job.click();
    std::vector<std::string> changes;
    for (const std::string& entry : job.world.window.log()) {
        if (entry != "events" && entry != "wait" && !entry.starts_with("text:")) {
            changes.push_back(entry);
        }
    }
    const std::string status = "輸出憑證到 " + utf8Of(job.outputFolder) + " 中, 請稍後 ...";
    const std::string pfxCommand = job.world.runner.commands().at(0);
    EXPECT_EQ(changes, (std::vector<std::string>{
                           "pointer:11", "enable:cmd_Create:0", "bold:0", "status:" + status,
                           "status:正在產生 server.pfx ...", "run:" + pfxCommand, "status:" + status, "pointer:0",
                           "enable:cmd_Create:1", "status:", "message:64:SSL 憑證產生完成!",
                           "message:292:" + trustQuestion("www.example.com", {"www.example.com"}, false)}));
    // The fixed pause comes first, with the export text already showing.
    const auto& log = job.world.window.log();
    const auto statusAt = std::find(log.begin(), log.end(), "status:" + status);
    ASSERT_NE(statusAt, log.end());
    EXPECT_EQ(*(statusAt + 1), "events");
    EXPECT_EQ(*(statusAt + 2), "wait");
}

TEST(SigningCompletion, WithoutASignedCertificateNothingIsExportedOrRemoved) {
    struct Case {
        const char* name;
        std::function<void(SigningJob&)> arrange;
    };
    const Case cases[] = {
        {"the script has not run",
         [](SigningJob& job) {
             job.layGeneratedFiles();
             job.layDatabase();
         }},
        {"the signing left an empty server.crt",
         [](SigningJob& job) {
             job.layGeneratedFiles();
             job.laySigning();
             put(job.inProgramFolder("server.crt"), "");
         }},
        {"after a client-only job, whose results are there",
         [](SigningJob& job) {
             job.layDatabase();
             fs::create_directories(job.outputFolder);
             for (const char* name : {"client.key", "client.crt", "client.cer"}) {
                 put(job.inOutputFolder(name), std::string("client-only export: ") + name);
             }
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SigningJob job;
        c.arrange(job);
        fs::create_directories(job.outputFolder);  // the checks make it
        const auto before = snapshotOf(job.rootFolder);

        job.click();

        EXPECT_EQ(snapshotOf(job.rootFolder), before) << "nothing exported, removed or rolled back";
        EXPECT_TRUE(job.world.runner.calls().empty()) << "no console for server.pfx";
        // The command the signing prompt gave, to type in a terminal.
        job.expectOnlyMessage(
            std::string(texts::kNoServerCertificate) + "\r\nsh " +
                platform::HostConventions::posix().quotedPath(utf8Of(job.inProgramFolder("UserSign.sh"))),
            kStyleWarning);
        job.expectWindowRestored();
    }
}

TEST(SigningCompletion, ASecondClickChangesNothing) {
    SigningJob job;
    job.laySignedJob();
    job.click();
    const auto afterFirst = snapshotOf(job.rootFolder);

    job.click();

    EXPECT_EQ(snapshotOf(job.rootFolder), afterFirst);
    EXPECT_EQ(contentsOf(job.inOutputFolder("server.cer")), kSignedCer) << "the good result stays";
    EXPECT_EQ(job.world.runner.calls().size(), 1u) << "server.pfx is made once";
    ASSERT_EQ(job.world.window.messages().size(), 3u) << "the completion and the question, then the warning";
    EXPECT_TRUE(job.world.window.messages()[2].text.starts_with(texts::kNoServerCertificate));
}

// server.crt is the user's to fill. Unless it holds the certificate of this job's request under this
// job's CA, nothing is exported, removed or rolled back: signing again and a new click finish the job.
TEST(SigningCompletion, AServerCrtWithoutTheJobsCertificateChangesNothing) {
    const struct {
        const char* what;
        std::string signedText;
    } rows[] = {
        {"a begin marker and no end",
         "Certificate:\n-----BEGIN CERTIFICATE-----\nMIIBszCCAV2gAwIBAgIBATANBgkqhkiG9w0BAQsFADAU\n"},
        {"no block at all", "Certificate:\n    Data:\n"},
        {"another CA's certificate for the site", jobFile("same_site_another_ca.crt")},
        {"the request's key signed by another CA", jobFile("same_key_another_issuer.crt")},
        {"the job's certificate cut short", kSignedCrt.substr(0, kSignedCrt.size() - 40)},
        // Read in pieces, whatever its size.
        {"8 MB of garbage", std::string(8 << 20, '\x5a')},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        SigningJob job;
        job.laySignedJob();
        put(job.inProgramFolder("server.crt"), row.signedText);
        fs::create_directories(job.outputFolder);
        put(job.inOutputFolder("client.key"), "earlier job: client.key");
        const auto before = snapshotOf(job.rootFolder);

        job.click();

        EXPECT_EQ(snapshotOf(job.rootFolder), before) << "every file as it was";
        EXPECT_TRUE(job.world.runner.calls().empty()) << "no console for server.pfx";
        job.expectOnlyMessage(std::string(texts::kNoJobCertificate), kStyleWarning);
        EXPECT_TRUE(job.world.window.control(Control::cmd_Create).enabled);
    }
}

// The block exported is the one that belongs to the job, wherever it stands in server.crt.
TEST(SigningCompletion, TheJobsCertificateIsTakenFromAmongOthers) {
    SigningJob job;
    job.laySignedJob();
    put(job.inProgramFolder("server.crt"),
        jobFile("same_site_another_ca.crt") + jobFile("same_key_another_issuer.crt") + kSignedCrt);

    job.click();

    EXPECT_EQ(contentsOf(job.inOutputFolder("server.cer")), kSignedCer);
    expectCompletedThenAsked(job.world.window.messages());
}

TEST(SigningCompletion, AResultThatIsNotWholeIsNotExported) {
    struct Case {
        const char* name;
        const char* emptied;  // a working file left empty
        std::vector<std::string> missing;
    };
    const Case cases[] = {
        {"an empty CA key (its console was closed at the prompt)", "ca.key", {"client.key"}},
        {"an empty server key", "server.key", {"server.key", "privkey.pem"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SigningJob job;
        job.laySignedJob();
        put(job.inProgramFolder(c.emptied), "");
        // An earlier job's results are there under the same names.
        fs::create_directories(job.outputFolder);
        for (const std::string& name : c.missing) {
            put(job.inOutputFolder(name), "earlier job: " + name);
        }

        job.click();

        for (const std::string& name : c.missing) {
            EXPECT_EQ(contentsOf(job.inOutputFolder(name)), "earlier job: " + name) << name << " is left as it was";
        }
        EXPECT_EQ(contentsOf(job.inOutputFolder("server.crt")), kSignedCrt) << "the rest arrives";
        EXPECT_EQ(contentsOf(job.inOutputFolder("server.csr")), kServerRequest);
        EXPECT_EQ(job.world.runner.calls().size(), 1u);
        job.expectOnlyMessage(job.missingWarning(c.missing), kStyleWarning);
    }
}

// A mistyped export password fails pkcs12. The user may type it again: the clean-up waits until
// server.pfx is made or the user gives up, and then names it as not made.
TEST(SigningCompletion, AFailedPfxExportIsTriedAgainOnYes) {
    struct Case {
        const char* name;
        std::vector<std::optional<int>> tries;  // pkcs12's exit codes; nothing: its console was closed
        std::optional<std::string> left;        // what a failed try leaves as server.pfx, nothing for no file
        std::vector<int> answers;               // to the question after each failed try
        bool made;
        std::string failureLine;
    };
    const Case cases[] = {
        {"yes, then typed right", {1, 0}, "", {kButtonYes}, true, ""},
        {"no", {1}, "", {kButtonNo}, false, "\r\nopenssl pkcs12 結束代碼 1"},
        {"no file left, twice yes", {1, 1, 0}, std::nullopt, {kButtonYes, kButtonYes}, true, ""},
        {"yes, then its console closed, then no",
         {1, std::nullopt},
         "",
         {kButtonYes, kButtonNo},
         false,
         "\r\nopenssl pkcs12 的視窗在完成前被關閉"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SigningJob job;
        job.laySignedJob();
        std::size_t tried = 0;
        job.world.runner.behaviour = [&](const testing::FakeRunner::Call&) -> std::optional<int> {
            const std::optional<int> code = c.tries[tried++];
            if (code == 0) {
                put(job.inProgramFolder("server.pfx"), kPfx);
            } else if (c.left) {
                put(job.inProgramFolder("server.pfx"), *c.left);
            }
            return code;
        };
        for (const int answer : c.answers) {
            job.world.window.answerNext(answer);
        }
        std::vector<Names> programFolderAtQuestion;
        job.world.window.onMessage = [&](const testing::RecordedMessage& message) {
            if (message.style == kStyleQuestionYesNo) {
                programFolderAtQuestion.push_back(namesIn(job.programFolder));
            }
        };
        fs::create_directories(job.outputFolder);
        put(job.inOutputFolder("server.pfx"), "earlier job: server.pfx");

        job.click();

        EXPECT_EQ(job.world.runner.calls().size(), c.tries.size());
        // After a success the user is asked whether to trust the CA; that question is not this one's.
        std::vector<testing::RecordedMessage> messages;
        for (const testing::RecordedMessage& message : job.world.window.messages()) {
            if (!message.text.starts_with(texts::kTrustQuestionBefore)) {
                messages.push_back(message);
            }
        }
        ASSERT_EQ(messages.size(), c.answers.size() + 1);
        for (std::size_t at = 0; at < c.answers.size(); ++at) {
            EXPECT_EQ(messages[at].text, texts::kServerPfxRetryQuestion);
            EXPECT_EQ(messages[at].style, 4 + 32);
            // Nothing is cleaned up yet, and no empty server.pfx waits there as if it were one.
            for (const char* name : {"ca.key", "ca.crt", "server.key", "server.cer", "server.csr", "server.crt"}) {
                EXPECT_TRUE(programFolderAtQuestion[at].contains(name)) << name;
            }
            EXPECT_FALSE(programFolderAtQuestion[at].contains("server.pfx"));
        }
        if (c.made) {
            EXPECT_EQ(contentsOf(job.inOutputFolder("server.pfx")), kPfx);
            EXPECT_EQ(messages.back().text, texts::kCompleted);
        } else {
            EXPECT_EQ(contentsOf(job.inOutputFolder("server.pfx")), "earlier job: server.pfx") << "left as it was";
            EXPECT_EQ(messages.back().text, job.missingWarning({"server.pfx"}) + c.failureLine);
            EXPECT_EQ(messages.back().style, kStyleWarning);
        }
        EXPECT_EQ(contentsOf(job.inOutputFolder("server.cer")), kSignedCer) << "the rest arrives";
        EXPECT_EQ(namesIn(job.programFolder), kLaidBesideTheProgram) << "cleaned up once it is over";
        EXPECT_EQ(contentsOf(job.inProgramFolder("ca.db.index")), kIndexBefore) << "the roll-back goes on";
        job.expectWindowRestored();
    }
}

TEST(SigningCompletion, ClosingTheWindowAtThePfxQuestionLeavesEveryFile) {
    SigningJob job;
    job.laySignedJob();
    job.world.runner.behaviour = [](const testing::FakeRunner::Call&) { return 1; };
    job.world.window.onMessage = [&job](const testing::RecordedMessage&) { job.world.window.unload(); };
    const auto before = snapshotOf(job.programFolder);

    job.click();

    EXPECT_EQ(job.world.runner.calls().size(), 1u);
    auto after = snapshotOf(job.programFolder);
    after.erase(job.inProgramFolder("server.cer").string());  // cut before the export
    EXPECT_EQ(after, before);
}

TEST(SigningCompletion, APastedRequestsJobExportsNoServerKey) {
    SigningJob job;
    job.laySignedJob();
    fs::remove(job.inProgramFolder("server.key"));  // the generation run made none

    job.click();

    EXPECT_TRUE(job.world.runner.calls().empty()) << "no server.pfx without our key";
    EXPECT_EQ(namesIn(job.outputFolder), (Names{"client.key", "client.crt", "client.cer", "server.csr", "server.crt",
                                                "server.cer", "02.pem", "Extra.PEM"}));
    EXPECT_EQ(namesIn(job.programFolder), kLaidBesideTheProgram);
    job.expectOnlyMessage(std::string(texts::kCompleted), kStyleInformation);
}

TEST(SigningCompletion, AnEarlierExportThatDiffersIsKeptInAPreviousFolder) {
    SigningJob job;
    job.laySignedJob();
    fs::create_directories(job.outputFolder);
    put(job.inOutputFolder("client.key"), "an earlier CA key");
    put(job.inOutputFolder("SERVER.CER"), "earlier certificate");
    put(job.inOutputFolder("client.crt"), kCaCertificate);  // the same bytes as the new one
    put(job.inOutputFolder("01.pem"), "earlier copy");
    put(job.inOutputFolder("notes.txt"), "the user's notes");

    job.click();

    const fs::path previous = job.outputFolder / "previous-20261220-093005";
    EXPECT_EQ(namesIn(previous), (Names{"client.key", "server.cer"})) << "one folder for the run";
    EXPECT_EQ(contentsOf(previous / "client.key"), "an earlier CA key");
    EXPECT_EQ(contentsOf(previous / "server.cer"), "earlier certificate");
    EXPECT_EQ(contentsOf(job.inOutputFolder("client.key")), "ca key");
    EXPECT_EQ(contentsOf(job.inOutputFolder("SERVER.CER")), kSignedCer) << "replaced under its name as spelt on disk";
    EXPECT_EQ(contentsOf(job.inOutputFolder("client.crt")), kCaCertificate) << "an identical file is replaced";
    EXPECT_EQ(contentsOf(job.inOutputFolder("01.pem")), "earlier copy");
    EXPECT_EQ(contentsOf(job.inOutputFolder("notes.txt")), "the user's notes");
    job.expectOnlyMessage(std::string(texts::kCompleted), kStyleInformation);
}

TEST(SigningCompletion, AnEarlierExportIsReplacedUnderItsNameInAnyCase) {
    SigningJob job;
    job.laySignedJob();
    fs::create_directories(job.outputFolder);
    put(job.inOutputFolder("SERVER.CER"), kSignedCer);

    job.click();

    EXPECT_EQ(contentsOf(job.inOutputFolder("SERVER.CER")), kSignedCer);
    // The names as spelt on disk: on a file system that ignores case, asking for server.cer would find SERVER.CER.
    EXPECT_EQ(namesIn(job.outputFolder).count("SERVER.CER"), 1u);
    EXPECT_EQ(namesIn(job.outputFolder).count("server.cer"), 0u) << "no second file beside the earlier one";
    EXPECT_EQ(namesIn(job.outputFolder).count("previous-20261220-093005"), 0u) << "nothing differed";
}

TEST(SigningCompletion, AnEarlierResultThatCannotBeKeptIsNotReplaced) {
    SigningJob job;
    job.laySignedJob();
    fs::create_directories(job.outputFolder);
    put(job.inOutputFolder("client.key"), "an earlier CA key");
    // A file where the folder for the earlier results would go.
    put(job.inOutputFolder("previous-20261220-093005"), "in the way");

    job.click();

    EXPECT_EQ(contentsOf(job.inOutputFolder("client.key")), "an earlier CA key");
    EXPECT_EQ(contentsOf(job.inProgramFolder("ca.key")), "ca key") << "this job's key stays for the next try";
    job.expectOnlyMessage(job.missingWarning({"client.key"}), kStyleWarning);
}

#ifdef __linux__
// A small file system of its own over a folder, for as long as it lives; nothing when mounting is not
// permitted here.
class SmallFileSystem {
public:
    explicit SmallFileSystem(const fs::path& folder) : folder_(folder) {
        mounted_ = ::mount("pellomir-test", folder.c_str(), "tmpfs", 0, "size=256k,mode=0755") == 0;
    }
    ~SmallFileSystem() {
        if (mounted_) {
            ::umount2(folder_.c_str(), MNT_DETACH);
        }
    }
    SmallFileSystem(const SmallFileSystem&) = delete;
    SmallFileSystem& operator=(const SmallFileSystem&) = delete;
    bool mounted() const { return mounted_; }

    // Takes up every free byte with one file.
    void fill(const fs::path& filler) const {
        const int out = ::open(filler.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        ASSERT_GE(out, 0);
        const std::string block(4096, 'f');
        while (::write(out, block.data(), block.size()) > 0) {
        }
        ::close(out);
    }

private:
    fs::path folder_;
    bool mounted_ = false;
};

TEST(SigningCompletion, AFullDiskLeavesEveryEarlierResultWholeAndTheRetryExports) {
    SigningJob job;
    const SmallFileSystem disk(job.saveFolder);
    if (!disk.mounted()) {
        GTEST_SKIP() << "mounting a tmpfs is not permitted here (run as root to test a full disk)";
    }
    job.laySignedJob();
    fs::create_directories(job.outputFolder);
    const std::map<std::string, std::string> earlier = {{"client.key", "an earlier CA key"},
                                                        {"server.crt", "an earlier signed certificate"},
                                                        {"server.cer", "earlier"}};
    for (const auto& [name, bytes] : earlier) {
        put(job.inOutputFolder(name), bytes);
    }
    disk.fill(job.saveFolder / "filler");

    job.click();

    ASSERT_EQ(job.world.window.messages().size(), 1u);
    EXPECT_TRUE(job.world.window.messages()[0].text.starts_with(texts::kFilesMissing))
        << job.world.window.messages()[0].text;
    for (const std::string& name : kExportedNames) {
        SCOPED_TRACE(name);
        const auto found = contentsOf(job.inOutputFolder(name));
        if (earlier.contains(name)) {
            EXPECT_EQ(found, earlier.at(name)) << "the earlier result stays where it was";
        } else if (found) {
            EXPECT_FALSE(found->empty()) << "an empty file under a result's name";
        }
    }
    for (const std::string& name : namesIn(job.outputFolder)) {
        EXPECT_EQ(name.find(".pellomir-"), std::string::npos) << "a temporary file was left: " << name;
    }
    EXPECT_EQ(contentsOf(job.inProgramFolder("server.crt")), kSignedCrt) << "kept for the retry";

    // Space again: the retry exports every result, and the earlier ones are kept in previous-.
    fs::remove(job.saveFolder / "filler");
    job.click();

    expectCompletedThenAsked(job.world.window.messages(), 1);
    EXPECT_EQ(contentsOf(job.inOutputFolder("client.key")), "ca key");
    EXPECT_EQ(contentsOf(job.inOutputFolder("server.crt")), kSignedCrt);
    EXPECT_EQ(contentsOf(job.inOutputFolder("server.cer")), kSignedCer);
    EXPECT_EQ(contentsOf(job.inOutputFolder("server.pfx")), kPfx);
    const fs::path previous = job.outputFolder / "previous-20261220-093005";
    for (const auto& [name, bytes] : earlier) {
        EXPECT_EQ(contentsOf(previous / name), bytes) << name;
    }
}

#endif

// A result whose copy fails (a full disk, a folder in its place) leaves every exported working file in
// the program folder, so that the next click exports them all again and tells the truth about it.
TEST(SigningCompletion, AFailedCopyKeepsTheWorkingFilesAndTheNextClickFinishesTheJob) {
    const Names exportedWorkingFiles = {"ca.key",     "ca.crt",     "server.key", "server.csr", "server.crt",
                                        "server.cer", "server.pfx", "02.pem",     "Extra.PEM"};
    struct Case {
        const char* name;
        std::vector<std::string> blockedTargets;  // a folder of that name stands in the output folder
        std::vector<std::string> missing;
    };
    const Case cases[] = {
        {"client key", {"client.key"}, {"client.key"}},
        // After client.key and client.crt went out whole.
        {"second name of the CA certificate", {"client.cer"}, {"client.cer"}},
        {"second name of the server key", {"privkey.pem"}, {"privkey.pem"}},
        {"server request", {"server.csr"}, {"server.csr"}},
        {"signed certificate", {"server.crt"}, {"server.crt"}},
        {"certificate block", {"server.cer"}, {"server.cer"}},
        {"PKCS#12 file", {"server.pfx"}, {"server.pfx"}},
        {"two at once", {"client.crt", "server.key"}, {"client.crt", "server.key"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SigningJob job;
        job.laySignedJob();
        for (const std::string& target : c.blockedTargets) {
            fs::create_directories(job.inOutputFolder(target));
        }
        std::map<std::string, std::optional<std::string>> keptBytes;
        for (const std::string& name : exportedWorkingFiles) {
            // server.cer and server.pfx are made by the run itself.
            keptBytes[name] = name == "server.cer"   ? kSignedCer
                              : name == "server.pfx" ? kPfx
                                                     : contentsOf(job.inProgramFolder(name));
        }

        job.click();

        Names expected = kLaidBesideTheProgram;
        expected.insert(exportedWorkingFiles.begin(), exportedWorkingFiles.end());
        EXPECT_EQ(namesIn(job.programFolder), expected);
        for (const auto& [name, bytes] : keptBytes) {
            EXPECT_EQ(contentsOf(job.inProgramFolder(name)), bytes) << name << " stays as it was";
        }
        EXPECT_EQ(contentsOf(job.inProgramFolder("ca.db.index")), kIndexBefore) << "the roll-back goes on";
        job.expectOnlyMessage(job.missingWarning(c.missing), kStyleWarning);

        // The folder in the way goes; the next click counts every result, also those that went out the
        // first time, and finishes the job.
        for (const std::string& target : c.blockedTargets) {
            fs::remove(job.inOutputFolder(target));
        }
        job.click();

        expectCompletedThenAsked(job.world.window.messages(), 1);
        EXPECT_EQ(namesIn(job.programFolder), kLaidBesideTheProgram);
        EXPECT_EQ(contentsOf(job.inOutputFolder("client.key")), keptBytes["ca.key"]);
        EXPECT_EQ(contentsOf(job.inOutputFolder("client.cer")), kCaCertificate);
        EXPECT_EQ(contentsOf(job.inOutputFolder("privkey.pem")), keptBytes["server.key"]);
        EXPECT_EQ(contentsOf(job.inOutputFolder("server.cer")), kSignedCer);
        EXPECT_EQ(contentsOf(job.inOutputFolder("server.pfx")), kPfx);
        EXPECT_EQ(contentsOf(job.inProgramFolder("ca.db.index")), kIndexBefore);
    }
}

// A certificate copy is no result of the job: its failed copy keeps that copy alone.
TEST(SigningCompletion, AFailedCertificateCopyKeepsThatCopyAlone) {
    SigningJob job;
    job.laySignedJob();
    fs::create_directories(job.inOutputFolder("02.pem"));

    job.click();

    Names expected = kLaidBesideTheProgram;
    expected.insert("02.pem");
    EXPECT_EQ(namesIn(job.programFolder), expected);
    expectCompletedThenAsked(job.world.window.messages());
}

TEST(SigningCompletion, NoOutputFolderKeepsEveryWorkingFile) {
    SigningJob job;
    job.laySignedJob();
    job.world.window.type(Control::txt_SavePath, utf8Of(job.rootFolder / "no such folder"));
    const std::string outputFolder = utf8Of(job.rootFolder / "no such folder" / "www.example.com");
    const auto before = snapshotOf(job.rootFolder);

    job.click();

    EXPECT_EQ(snapshotOf(job.rootFolder), before) << "the checks stop the run before anything is touched";
    job.expectOnlyMessage(std::string(texts::kCannotMakeFolder) + "\r\n" + outputFolder, kStyleWarning);
    EXPECT_EQ(job.world.window.focus(), Control::txt_SavePath);
}

TEST(SigningCompletion, TheDatabaseIsReplacedOnlyFromABackup) {
    struct Case {
        const char* name;
        bool indexBackup;
        bool serialBackup;
    };
    const Case cases[] = {
        {"both backups", true, true},
        {"index backup only", true, false},
        {"serial backup only", false, true},
        {"no backup", false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SigningJob job;
        job.layGeneratedFiles();
        put(job.inProgramFolder("server.crt"), kSignedCrt);
        put(job.inProgramFolder("ca.db.index"), kIndexAfter);
        put(job.inProgramFolder("ca.db.serial"), kSerialAfter);
        if (c.indexBackup) {
            put(job.inProgramFolder("ca.db.index.old"), kIndexBefore);
        }
        if (c.serialBackup) {
            put(job.inProgramFolder("ca.db.serial.old"), kSerialBefore);
        }

        job.click();

        EXPECT_EQ(namesIn(job.programFolder), kLaidBesideTheProgram);
        EXPECT_EQ(contentsOf(job.inProgramFolder("ca.db.index")), c.indexBackup ? kIndexBefore : kIndexAfter);
        EXPECT_EQ(contentsOf(job.inProgramFolder("ca.db.serial")), c.serialBackup ? kSerialBefore : kSerialAfter);
    }
}

TEST(SigningCompletion, AClosedWindowStopsTheRunWhereItIs) {
    struct Case {
        const char* name;
        int pass;
        bool extracted;
        bool cleanedUp;
    };
    const Case cases[] = {
        {"during the fixed pause", 1, false, false},
        {"when the extraction is done", 1 + kExtractionPasses, false, false},
        {"while server.pfx is made", 1 + kExtractionPasses + 1, true, false},
        {"after server.pfx is made", 1 + kExtractionPasses + kPfxCommandPasses, true, false},
        {"between the clean-up and the roll-back", kLastPass, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SigningJob job;
        job.laySignedJob();
        std::map<std::string, std::string> filesWhenClosed;
        std::size_t logWhenClosed = 0;
        job.world.window.atEventPass(c.pass, [&] {
            filesWhenClosed = snapshotOf(job.rootFolder);
            job.world.window.unload();
            logWhenClosed = job.world.window.log().size();
        });

        job.click();

        EXPECT_EQ(snapshotOf(job.rootFolder), filesWhenClosed) << "no file step after the window is gone";
        for (std::size_t i = logWhenClosed; i < job.world.window.log().size(); ++i) {
            EXPECT_EQ(job.world.window.log()[i], "wait") << "no window call after the window is gone";
        }
        EXPECT_EQ(job.world.window.eventPasses(), c.pass);
        EXPECT_TRUE(job.world.window.messages().empty());
        EXPECT_EQ(fs::exists(job.inProgramFolder("server.cer")), c.extracted && !c.cleanedUp)
            << "written after the extraction's pass";
        EXPECT_EQ(fs::exists(job.inOutputFolder("server.pfx")), c.cleanedUp) << "copied after its command";
        EXPECT_EQ(fs::exists(job.inProgramFolder("ca.key")), !c.cleanedUp);
        EXPECT_TRUE(fs::exists(job.inProgramFolder("ca.db.index.old"))) << "the database is left as it stands";
    }
}

TEST(SigningCompletion, ClicksDuringTheRunStartNothing) {
    for (const bool onCreate : {false, true}) {
        SCOPED_TRACE(onCreate ? "產生 SSL 憑證" : "已完成簽章");
        SigningJob job;
        job.laySignedJob();
        job.world.window.atEventPass(1, [&] {
            if (onCreate) {
                job.handlers.cmd_Create_Click();
            } else {
                job.handlers.cmd_Sign_Click();
            }
        });

        job.click();

        ASSERT_EQ(job.world.window.messages().size(), 3u);
        EXPECT_EQ(job.world.window.messages()[0].text, texts::kRunInProgress);
        EXPECT_EQ(job.world.window.messages()[0].style, kStyleWarning);
        expectCompletedThenAsked(job.world.window.messages(), 1);
        EXPECT_EQ(job.world.runner.calls().size(), 1u) << "one run only";
        EXPECT_EQ(job.world.window.logEntriesStartingWith("status:正在產生 server.pfx").size(), 1u);
        EXPECT_EQ(contentsOf(job.inProgramFolder("ca.db.index")), kIndexBefore);
        EXPECT_EQ(namesIn(job.outputFolder), kExportedNames);
    }
}

// A signed job over the in-memory file system, spelt by one host's conventions (Windows unless told).
struct MemorySigningJob {
    explicit MemorySigningJob(const HostConventions& conventions = HostConventions::windows(),
                              std::string folder = "C:\\Pellomir", const std::string& saveFolder = "C:\\Certs",
                              const std::string& address = "www.example.com")
        : world(conventions), programFolder(std::move(folder)) {
        world.files.addFolder(saveFolder);
        world.window.type(Control::txt_URL, address);
        world.window.type(Control::txt_SavePath, saveFolder);
        for (const std::string& name : {world.host.toolName, std::string("openssl.cnf"), world.host.scriptName}) {
            world.files.addFile(inProgramFolder(name), name);
        }
        for (const char* name : {"ca.key", "server.key", "02.pem", "random.rnd", "ca.db.index.attr"}) {
            world.files.addFile(inProgramFolder(name), name);
        }
        world.files.addFile(inProgramFolder("ca.crt"), kCaCertificate);
        world.files.addFile(inProgramFolder("server.csr"), kServerRequest);
        world.files.addFile(inProgramFolder("server.crt"), kSignedCrt);
        world.files.addFile(inProgramFolder("ca.db.index"), kIndexAfter);
        world.files.addFile(inProgramFolder("ca.db.index.old"), kIndexBefore);
        world.files.addFile(inProgramFolder("ca.db.serial"), kSerialAfter);
        world.files.addFile(inProgramFolder("ca.db.serial.old"), kSerialBefore);
        world.runner.behaviour = [this](const testing::FakeRunner::Call& call) {
            if (call.command.find(" pkcs12 ") != std::string::npos) {
                world.files.writeFile(inProgramFolder("server.pfx"), kPfx);
            }
            return 0;
        };
    }

    std::string inProgramFolder(const std::string& name) const { return world.host.join(programFolder, name); }

    FakeWorld world;
    std::string programFolder;
    WindowHandlers handlers{{world.window, world.services, world.host, programFolder}, "https://maker.example/"};
};

TEST(SigningCompletion, ServerPfxCommandOnBothHosts) {
    struct Case {
        const char* name;
        const HostConventions& host;
        const char* programFolder;
        const char* saveFolder;
        const char* address;
        const char* prefix;
        std::string command;
    };
    // The command in C:\Pellomir or /opt/pellomir, with `name` (" -name" and the host, or nothing).
    const auto onWindows = [](const std::string& name) {
        return "C:\\Pellomir\\openssl.exe pkcs12 -export -in server.cer -inkey server.key -certfile ca.crt" + name +
               " -keypbe PBE-SHA1-3DES -certpbe PBE-SHA1-3DES -macalg sha1 -out server.pfx";
    };
    const auto onPosix = [](const std::string& name) {
        return "/opt/pellomir/openssl pkcs12 -export -in server.cer -inkey server.key -certfile ca.crt" + name +
               " -keypbe PBE-SHA1-3DES -certpbe PBE-SHA1-3DES -macalg sha1 -out server.pfx";
    };
    // The files are named relative to the program folder, where the command runs: only the tool is quoted.
    const Case cases[] = {
        {"Windows", HostConventions::windows(), "C:\\Pellomir", "C:\\Certs", "www.example.com", "cmd.exe /c",
         onWindows(" -name www.example.com")},
        {"Windows, a folder with a blank", HostConventions::windows(), "C:\\Program Files\\Pellomir", "C:\\Certs",
         "www.example.com", "cmd.exe /c",
         "\"\"C:\\Program Files\\Pellomir\\openssl.exe\" pkcs12 -export -in server.cer -inkey server.key"
         " -certfile ca.crt -name www.example.com -keypbe PBE-SHA1-3DES -certpbe PBE-SHA1-3DES -macalg sha1"
         " -out server.pfx\""},
        {"POSIX, the host without port and path", HostConventions::posix(), "/opt/pellomir", "/certs",
         "https://www.example.com:8443/x", "/bin/sh -c", onPosix(" -name www.example.com")},
        {"POSIX, a folder with a blank", HostConventions::posix(), "/home/a b/pellomir", "/certs", "www.example.com",
         "/bin/sh -c",
         "'/home/a b/pellomir/openssl' pkcs12 -export -in server.cer -inkey server.key -certfile ca.crt"
         " -name www.example.com -keypbe PBE-SHA1-3DES -certpbe PBE-SHA1-3DES -macalg sha1 -out server.pfx"},
        {"an international name in its ASCII form", HostConventions::posix(), "/opt/pellomir", "/certs",
         "https://測試.example/", "/bin/sh -c", onPosix(" -name xn--g6w251d.example")},
        {"an IPv6 address", HostConventions::windows(), "C:\\Pellomir", "C:\\Certs", "https://[::1]:8443/",
         "cmd.exe /c", onWindows(" -name ::1")},
        {"a wildcard name is left out", HostConventions::windows(), "C:\\Pellomir", "C:\\Certs", "*.example.com",
         "cmd.exe /c", onWindows("")},
        {"a wildcard name is left out on POSIX", HostConventions::posix(), "/opt/pellomir", "/certs", "*.example.com",
         "/bin/sh -c", onPosix("")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MemorySigningJob job(c.host, c.programFolder, c.saveFolder, c.address);

        job.handlers.cmd_Sign_Click();

        ASSERT_EQ(job.world.runner.calls().size(), 1u);
        EXPECT_EQ(job.world.runner.calls()[0].prefix, c.prefix);
        EXPECT_EQ(job.world.runner.calls()[0].command, c.command);
        expectCompletedThenAsked(job.world.window.messages());
    }
}

TEST(SigningCompletionOnWindows, EveryStepInOrder) {
    MemorySigningJob job;
    job.world.files.addFile("C:\\.rnd", "random state at the root");

    job.handlers.cmd_Sign_Click();

    const std::string out = "C:\\Certs\\www.example.com\\";
    const std::string pf = "C:\\Pellomir\\";
    EXPECT_EQ(job.world.files.operations(), (std::vector<std::string>{
                                                "mkdir C:\\Certs\\www.example.com",
                                                "write " + pf + "server.cer",
                                                "copy " + pf + "ca.key -> " + out + "client.key",
                                                "copy " + pf + "ca.crt -> " + out + "client.crt",
                                                "copy " + pf + "ca.crt -> " + out + "client.cer",
                                                "copy " + pf + "server.key -> " + out + "server.key",
                                                "copy " + pf + "server.key -> " + out + "privkey.pem",
                                                "copy " + pf + "server.csr -> " + out + "server.csr",
                                                "copy " + pf + "server.crt -> " + out + "server.crt",
                                                "copy " + pf + "server.cer -> " + out + "server.cer",
                                                "copy " + pf + "02.pem -> " + out + "02.pem",
                                                "write " + pf + "server.pfx",  // the console's pkcs12
                                                "copy " + pf + "server.pfx -> " + out + "server.pfx",
                                                "remove " + pf + "ca.key",
                                                "remove " + pf + "ca.crt",
                                                "remove " + pf + "server.key",
                                                "remove " + pf + "server.csr",
                                                "remove " + pf + "server.crt",
                                                "remove " + pf + "server.cer",
                                                "remove " + pf + "server.pfx",
                                                "remove " + pf + "02.pem",
                                                "remove " + pf + "random.rnd",
                                                "remove C:\\.rnd",
                                                "remove " + pf + "ca.db.Index",
                                                "remove " + pf + "ca.db.serial",
                                                "remove " + pf + "ca.db.index.attr",
                                                "rename " + pf + "ca.db.index.old -> " + pf + "ca.db.index",
                                                "rename " + pf + "ca.db.serial.old -> " + pf + "ca.db.serial",
                                            }));
    EXPECT_EQ(job.world.files.contents(pf + "ca.db.index"), kIndexBefore);
    EXPECT_EQ(job.world.files.contents(out + "server.cer"), kSignedCer);
    EXPECT_EQ(job.world.files.contents(out + "server.pfx"), kPfx);
    const std::string exportStatus = "status:輸出憑證到 C:\\Certs\\www.example.com 中, 請稍後 ...";
    EXPECT_EQ(job.world.window.logEntriesStartingWith("status:"),
              (std::vector<std::string>{exportStatus, "status:正在產生 server.pfx ...", exportStatus, "status:"}));
    expectCompletedThenAsked(job.world.window.messages());
}

TEST(SigningCompletionOnWindows, TheRootRandomStateFileGoesOnlyWhenItExists) {
    for (const bool present : {false, true}) {
        SCOPED_TRACE(present ? "C:\\.rnd there" : "no C:\\.rnd");
        MemorySigningJob job;
        if (present) {
            job.world.files.addFile("C:\\.RND", "random state at the root");
        }
        job.handlers.cmd_Sign_Click();
        const auto& operations = job.world.files.operations();
        const auto removed = std::count(operations.begin(), operations.end(), "remove C:\\.rnd");
        EXPECT_EQ(removed, present ? 1 : 0);
        EXPECT_FALSE(job.world.files.fileExists("C:\\.rnd"));
        EXPECT_EQ(job.world.files.contents("C:\\Pellomir\\ca.db.serial"), kSerialBefore) << "the run goes on";
        expectCompletedThenAsked(job.world.window.messages());
    }
}

TEST(SigningCompletionOnWindows, TheIndexNamedInAnotherCaseIsRemoved) {
    MemorySigningJob job;
    job.world.files.unwritable.insert("C:\\Certs\\www.example.com\\privkey.pem");
    job.handlers.cmd_Sign_Click();
    const auto& operations = job.world.files.operations();
    EXPECT_NE(std::find(operations.begin(), operations.end(), "remove C:\\Pellomir\\ca.db.Index"), operations.end());
    EXPECT_EQ(job.world.files.contents("C:\\Pellomir\\ca.db.index"), kIndexBefore);
    EXPECT_FALSE(job.world.files.fileExists("C:\\Pellomir\\ca.db.index.old"));
    EXPECT_EQ(job.world.files.contents("C:\\Pellomir\\server.key"), "server.key") << "its second copy failed";
}

}  // namespace
}  // namespace pellomir::core
