#include "core/generation_run.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

#include "core/ca_trust.h"
#include "core/file_names.h"
#include "core/signing_script.h"
#include "core/texts.h"
#include "core/window_handlers.h"
#include "tests/support/fake_services.h"
#include "tests/support/system_test_support.h"
#include "tests/support/window_texts.h"

namespace pellomir::core {
namespace {

using platform::Date;
using platform::HostConventions;
using testing::FakeRunner;
using testing::FakeWorld;
using testing::ModelWindow;
using testing::pathAfter;

using Log = std::vector<std::string>;

// A request that openssl made for www.example.com, as the window gives it: CR LF line ends, no line
// end after the last line.
std::string pastedRequestText() {
    std::string text;
    for (const char c : platform::testing::readText(std::string(PELLOMIR_TEST_FIXTURES) + "/server_request.csr")) {
        text += c == '\n' ? std::string("\r\n") : std::string(1, c);
    }
    while (text.ends_with("\r\n")) {
        text.resize(text.size() - 2);
    }
    return text;
}

// The message that asks the user to run the signing script, on either host.
bool isSigningPrompt(const std::string& message) {
    return message.starts_with(texts::kSigningPromptFirst) || message.starts_with(texts::kSigningPromptFirstInTerminal);
}

// A job whose entries pass every check, in a program folder that holds the tool.
struct Job {
    explicit Job(const HostConventions& host = HostConventions::windows(), std::string folder = "")
        : world(host),
          programFolder(!folder.empty() ? folder
                        : posix()       ? "/opt/pellomir"
                                        : "C:\\P"),
          saveFolder(posix() ? "/home/user/certs" : "C:\\Certs"),
          outputFolder(host.join(saveFolder, "www.example.com")) {
        world.files.addFolder(programFolder);
        world.files.addFolder(saveFolder);
        world.window.onOptionClick = [this](int index) { handlers.opt_Type_Click(index); };
        world.window.type(Control::cmb_MaxLen, "4096");
        world.window.type(Control::meb_EndDate, "2027/12/20");
        world.window.type(Control::txt_URL, "www.example.com");
        world.window.type(Control::txt_SavePath, saveFolder);
        world.window.control(Control::opt_Type0).selected = true;
        openSslMakesFiles();
    }

    bool posix() const { return world.host.kind == HostConventions::Kind::posix; }
    std::string inProgram(std::string_view name) const { return world.host.join(programFolder, name); }
    // The file after `option`: the commands run in the program folder and name its files alone.
    std::optional<std::string> fileAfter(const std::string& command, std::string_view option) const {
        const auto name = pathAfter(command, option);
        return name ? std::optional(inProgram(*name)) : std::nullopt;
    }
    std::string inOutput(std::string_view name) const { return world.host.join(outputFolder, name); }

    void clientAndServer(int autoRequest, const std::string& request = "") {
        world.window.pick(Control::opt_Type1);
        world.window.tick(autoRequest);
        world.window.type(Control::txt_SrvReq, request);
    }

    // The runner makes the file after "-out" as OpenSSL would: a request or certificate only when its
    // key is there. Each req command (the CA's and the request's) also notes the host configuration it would read.
    void openSslMakesFiles() {
        world.runner.behaviour = [this](const FakeRunner::Call& call) {
            // The commands run in the program folder and name its files alone.
            const auto out = fileAfter(call.command, "-out");
            if (!out) {
                return 1;
            }
            if (call.command.find(" genrsa ") != std::string::npos) {
                world.files.addFile(*out, "-----BEGIN ENCRYPTED PRIVATE KEY-----\n");
                return 0;
            }
            if (call.command.find(" pkcs12 ") != std::string::npos) {
                const auto key = fileAfter(call.command, "-inkey");
                if (!key || !world.files.fileExists(*key)) {
                    return 1;
                }
                world.files.addFile(*out, "PKCS#12\n");
                return 0;
            }
            const auto key = fileAfter(call.command, "-key");
            if (!key || !world.files.fileExists(*key)) {
                return 1;
            }
            const bool certificate = call.command.find(" -x509 ") != std::string::npos;
            hostConfigSeen.push_back(world.files.contents(inProgram(names::kHostConfig)));
            world.files.addFile(*out, certificate ? "-----BEGIN CERTIFICATE-----\n" : "generated request\n");
            return 0;
        };
    }

    Environment environment() { return {world.window, world.services, world.host, programFolder}; }

    // The run alone, with the reading that checks of the entries as they stand would hand on.
    void generate(const std::string& subjectAltName = "DNS:www.example.com",
                  std::vector<std::string> certificateNames = {}) {
        const ModelWindow& window = world.window;
        if (certificateNames.empty()) {
            certificateNames = {subjectAltName};
        }
        CheckedEntries checked{.outputFolder = outputFolder,
                               .subjectAltName = subjectAltName,
                               .certificateNames = std::move(certificateNames)};
        checked.keyLength = window.control(Control::cmb_MaxLen).text;
        checked.endDate = platform::parseSlashed(window.control(Control::meb_EndDate).text).value();
        checked.serverCertificate = window.control(Control::opt_Type1).selected;
        checked.generatedRequest = checked.serverCertificate && window.control(Control::chk_AutoReq).value == kChecked;
        if (checked.serverCertificate && !checked.generatedRequest) {
            checked.pastedRequest = window.control(Control::txt_SrvReq).text;
        }
        world.files.addFolder(outputFolder);
        logStart = world.window.log().size();
        RunContext run(environment());
        runGeneration(run, checked);
    }

    // The click on "產生 SSL 憑證", checks included.
    void click() {
        logStart = world.window.log().size();
        handlers.cmd_Create_Click();
    }

    // What the window saw from the start of the run on.
    Log runLog() const {
        return Log(world.window.log().begin() + static_cast<long>(logStart), world.window.log().end());
    }

    std::vector<std::string> operationsStartingWith(const std::string& prefix) const {
        std::vector<std::string> found;
        for (const std::string& operation : world.files.operations()) {
            if (operation.starts_with(prefix)) {
                found.push_back(operation);
            }
        }
        return found;
    }

    Log statusesAndCommands() const {
        Log found;
        for (const std::string& entry : world.window.log()) {
            if (entry.starts_with("status:") || entry.starts_with("run:")) {
                found.push_back(entry);
            }
        }
        return found;
    }

    // The run's own last message: the question that follows a success is left out, and looked at by
    // the tests of the question.
    std::string lastMessage() const {
        auto messages = world.window.messages();
        if (!messages.empty() && messages.back().style == kStyleQuestionYesNoDefaultNo) {
            messages.pop_back();
        }
        return messages.empty() ? std::string() : messages.back().text;
    }

    FakeWorld world;
    std::string programFolder;
    std::string saveFolder;
    std::string outputFolder;
    WindowHandlers handlers{environment(), "https://maker.example/"};
    std::vector<std::optional<std::string>> hostConfigSeen;
    std::size_t logStart = 0;
};

std::string missingMessage(const std::vector<std::string>& paths) {
    std::string message(texts::kFilesMissing);
    for (const std::string& path : paths) {
        message += "\r\n" + path;
    }
    return message;
}

long waits(const Log& log) {
    return std::count(log.begin(), log.end(), "wait");
}

TEST(GenerationRun, ClientOnlyStepByStep) {
    Job job;
    job.generate();
    const Log expected = {
        "pointer:11",
        "enable:cmd_Create:0",
        "status:正在產生用戶端憑證 Key ...",
        "run:C:\\P\\openssl.exe genrsa -des3 -out ca.key 4096",
        "events",  // inside the wait for the command
        "events",  // the pass after it
        "events",  // the fixed pause
        "wait",
        "status:正在產生用戶端憑證 ...",
        "run:C:\\P\\openssl.exe req -config openssl.cnf -new -x509 -days 366 -key ca.key -out "
        "ca.crt",
        "events",
        "events",
        "status:正在產生 client.pfx ...",
        "run:C:\\P\\openssl.exe pkcs12 -export -in ca.crt -inkey ca.key -name www.example.com -keypbe PBE-SHA1-3DES "
        "-certpbe PBE-SHA1-3DES -macalg sha1 -out client.pfx",
        "events",
        "events",
        "status:輸出憑證到 C:\\Certs\\www.example.com 中, 請稍後 ...",
        "events",
        "wait",
        "pointer:0",
        "enable:cmd_Create:1",
        "status:",
        "message:64:SSL 憑證產生完成!",
        "message:292:" + trustQuestion("www.example.com", {"www.example.com"}, false),
    };
    EXPECT_EQ(job.runLog(), expected);
    EXPECT_EQ(waits(job.runLog()), 2);
    for (const FakeRunner::Call& call : job.world.runner.calls()) {
        EXPECT_EQ(call.prefix, "cmd.exe /c");
    }
    EXPECT_EQ(job.operationsStartingWith("copy"),
              (Log{"copy C:\\P\\ca.key -> C:\\Certs\\www.example.com\\client.key",
                   "copy C:\\P\\ca.crt -> C:\\Certs\\www.example.com\\client.crt",
                   "copy C:\\P\\ca.crt -> C:\\Certs\\www.example.com\\client.cer",
                   "copy C:\\P\\client.pfx -> C:\\Certs\\www.example.com\\client.pfx"}));
    EXPECT_EQ(job.operationsStartingWith("remove"),
              (Log{"remove C:\\P\\ca.key", "remove C:\\P\\ca.crt", "remove C:\\P\\client.pfx",
                   "remove C:\\P\\openssl-host.cnf"}));
    EXPECT_EQ(job.world.files.contents(job.inOutput("client.cer")), "-----BEGIN CERTIFICATE-----\n");
    EXPECT_EQ(job.operationsStartingWith("write C:\\P\\openssl-host.cnf").size(), 1u);
    EXPECT_FALSE(job.world.files.fileExists(job.inProgram(names::kHostConfig)))
        << "the job's names are no result and do not stay behind";
    ASSERT_EQ(job.hostConfigSeen.size(), 1u);
    EXPECT_NE(job.hostConfigSeen[0]->find("commonName_default = www.example.com CA\n"), std::string::npos)
        << *job.hostConfigSeen[0];
}

TEST(GenerationRun, ClientAndServerWithPastedRequestStepByStep) {
    Job job;
    job.clientAndServer(kUnchecked, "pasted");
    job.generate("DNS:www.example.com", {"DNS:www.example.com", "DNS:api.www.example.com", "IP:192.0.2.1"});
    const Log expected = {
        "pointer:11",
        "enable:cmd_Create:0",
        "status:正在產生用戶端憑證 Key ...",
        "run:C:\\P\\openssl.exe genrsa -des3 -out ca.key 4096",
        "events",
        "events",
        "events",
        "wait",
        "status:正在產生用戶端憑證 ...",
        "run:C:\\P\\openssl.exe req -config openssl.cnf -new -x509 -days 366 -key ca.key -out "
        "ca.crt",
        "events",
        "events",
        "status:正在產生 client.pfx ...",
        "run:C:\\P\\openssl.exe pkcs12 -export -in ca.crt -inkey ca.key -name www.example.com -keypbe PBE-SHA1-3DES "
        "-certpbe PBE-SHA1-3DES -macalg sha1 -out client.pfx",
        "events",
        "events",
        // No server key and no request: the pasted request is written at once.
        "status:正在初始化伺服器憑證請求檔 ...",
        "events",  // the pause before the script
        "wait",
        "status:正在產生伺服器憑證簽章指令檔 ...",
        "events",
        "events",
        "wait",
        "pointer:0",
        "enable:cmd_Create:1",
        "bold:1",
        "status:請點選執行:C:\\P\\UserSign.bat",
        "message:64:簽核伺服器憑證需要您的參與, 請點選執行:\r\nC:\\P\\UserSign.bat\r\n後按『已完成簽章』來產生憑證!",
    };
    EXPECT_EQ(job.runLog(), expected);
    EXPECT_EQ(waits(job.runLog()), 3);
    EXPECT_TRUE(job.operationsStartingWith("copy").empty());
    EXPECT_TRUE(job.operationsStartingWith("remove C:\\P\\ca.").empty()) << "the CA stays for the signing";
    for (const char* name : {"ca.key", "ca.crt", "server.csr", "UserSign.bat"}) {
        EXPECT_TRUE(job.world.files.fileExists(job.inProgram(name))) << name;
    }
    EXPECT_FALSE(job.world.files.fileExists(job.inProgram("server.key"))) << "the user holds the request's key";
    EXPECT_EQ(job.world.files.contents(job.inProgram(names::kHostConfig)),
              "[ req_distinguished_name ]\ncommonName_default = www.example.com CA\n\n"
              "[ server_request_extensions ]\n"
              "subjectAltName = DNS:www.example.com,DNS:api.www.example.com,IP:192.0.2.1\n\n"
              "[ server_certificate_extensions ]\n"
              "subjectAltName = DNS:www.example.com,DNS:api.www.example.com,IP:192.0.2.1\n\n"
              "[ ca_extensions ]\n"
              "nameConstraints = critical, permitted;DNS:www.example.com, permitted;DNS:api.www.example.com, "
              "permitted;IP:192.0.2.1/255.255.255.255, permitted;DNS:192.0.2.1\n")
        << "the signing gives the certificate the agreed names";
    EXPECT_TRUE(job.world.window.statusBold());
}

TEST(GenerationRun, CommandsAndStatusesOnEitherHost) {
    struct Case {
        const char* name;
        const HostConventions& host;
        std::optional<platform::VersionRecord> version;
        const char* prefix;
        Log expected;
    };
    const Case cases[] = {
        {"Windows NT",
         HostConventions::windows(),
         std::nullopt,
         "cmd.exe /c",
         {
             "status:正在產生用戶端憑證 Key ...",
             "run:C:\\P\\openssl.exe genrsa -des3 -out ca.key 4096",
             "status:正在產生用戶端憑證 ...",
             "run:C:\\P\\openssl.exe req -config openssl.cnf -new -x509 -days 366 -key ca.key -out "
             "ca.crt",
             "status:正在產生 client.pfx ...",
             "run:C:\\P\\openssl.exe pkcs12 -export -in ca.crt -inkey ca.key -name www.example.com -keypbe "
             "PBE-SHA1-3DES -certpbe PBE-SHA1-3DES -macalg sha1 -out client.pfx",
             "status:正在產生伺服器端憑證 Key ...",
             "run:C:\\P\\openssl.exe genrsa -des3 -out server.key 4096",
             "status:正在初始化伺服器憑證請求檔 ...",
             "run:C:\\P\\openssl.exe req -config openssl.cnf -new -key server.key -out "
             "server.csr",
             "status:正在產生伺服器憑證簽章指令檔 ...",
             "status:請點選執行:C:\\P\\UserSign.bat",
         }},
        {"Windows 98",
         HostConventions::windows(),
         platform::VersionRecord{1, 4, 10, " A"},
         "command.com /c",
         {
             "status:正在產生用戶端憑證 Key ...",
             "run:C:\\P\\openssl.exe genrsa -des3 -out ca.key 4096",
             "status:正在產生用戶端憑證 ...",
             "run:C:\\P\\openssl.exe req -config openssl.cnf -new -x509 -days 366 -key ca.key -out "
             "ca.crt",
             "status:正在產生 client.pfx ...",
             "run:C:\\P\\openssl.exe pkcs12 -export -in ca.crt -inkey ca.key -name www.example.com -keypbe "
             "PBE-SHA1-3DES -certpbe PBE-SHA1-3DES -macalg sha1 -out client.pfx",
             "status:正在產生伺服器端憑證 Key ...",
             "run:C:\\P\\openssl.exe genrsa -des3 -out server.key 4096",
             "status:正在初始化伺服器憑證請求檔 ...",
             "run:C:\\P\\openssl.exe req -config openssl.cnf -new -key server.key -out "
             "server.csr",
             "status:正在產生伺服器憑證簽章指令檔 ...",
             "status:請點選執行:C:\\P\\UserSign.bat",
         }},
        {"POSIX, whatever the version record says",
         HostConventions::posix(),
         platform::VersionRecord{1, 4, 10, " A"},
         "/bin/sh -c",
         {
             "status:正在產生用戶端憑證 Key ...",
             "run:/opt/pellomir/openssl genrsa -des3 -out ca.key 4096",
             "status:正在產生用戶端憑證 ...",
             "run:/opt/pellomir/openssl req -config openssl.cnf -new -x509 -days 366 -key "
             "ca.key -out ca.crt",
             "status:正在產生 client.pfx ...",
             "run:/opt/pellomir/openssl pkcs12 -export -in ca.crt -inkey ca.key -name www.example.com -keypbe "
             "PBE-SHA1-3DES -certpbe PBE-SHA1-3DES -macalg sha1 -out client.pfx",
             "status:正在產生伺服器端憑證 Key ...",
             "run:/opt/pellomir/openssl genrsa -des3 -out server.key 4096",
             "status:正在初始化伺服器憑證請求檔 ...",
             "run:/opt/pellomir/openssl req -config openssl.cnf -new -key server.key "
             "-out server.csr",
             "status:正在產生伺服器憑證簽章指令檔 ...",
             "status:請在終端機執行: sh /opt/pellomir/UserSign.sh",
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Job job(c.host);
        job.world.version.record = c.version;
        job.clientAndServer(kChecked);
        job.generate();
        EXPECT_EQ(job.statusesAndCommands(), c.expected);
        for (const FakeRunner::Call& call : job.world.runner.calls()) {
            EXPECT_EQ(call.prefix, c.prefix);
        }
        EXPECT_EQ(job.world.window.messages().size(), 1u);
        EXPECT_EQ(job.world.window.messages().back().style, kStyleInformation);
        EXPECT_EQ(job.world.files.contents(job.inProgram("server.csr")), "generated request\n")
            << "with the box ticked the generated request stays";
    }
}

TEST(GenerationRun, ProgramFolderWithABlankIsQuotedInTheToolsPath) {
    struct Case {
        const char* name;
        const HostConventions& host;
        const char* folder;
        Log commands;
        const char* status;
    };
    const Case cases[] = {
        {"Windows: the tool quoted inside one more pair, its files by their names",
         HostConventions::windows(),
         "C:\\Program Files\\Pellomir",
         {
             R"(""C:\Program Files\Pellomir\openssl.exe" genrsa -des3 -out ca.key 4096")",
             R"(""C:\Program Files\Pellomir\openssl.exe" req -config openssl.cnf -new -x509 -days 366 -key ca.key )"
             R"(-out ca.crt")",
             R"(""C:\Program Files\Pellomir\openssl.exe" pkcs12 -export -in ca.crt -inkey ca.key -name www.example.com )"
             R"(-keypbe PBE-SHA1-3DES -certpbe PBE-SHA1-3DES -macalg sha1 -out client.pfx")",
             R"(""C:\Program Files\Pellomir\openssl.exe" genrsa -des3 -out server.key 4096")",
             R"(""C:\Program Files\Pellomir\openssl.exe" req -config openssl.cnf -new -key server.key -out server.csr")",
         },
         "請點選執行:C:\\Program Files\\Pellomir\\UserSign.bat"},
        {"POSIX: the tool in shell quoting",
         HostConventions::posix(),
         "/opt/my certs",
         {
             "'/opt/my certs/openssl' genrsa -des3 -out ca.key 4096",
             "'/opt/my certs/openssl' req -config openssl.cnf -new -x509 -days 366 -key ca.key -out ca.crt",
             "'/opt/my certs/openssl' pkcs12 -export -in ca.crt -inkey ca.key -name www.example.com -keypbe "
             "PBE-SHA1-3DES -certpbe PBE-SHA1-3DES -macalg sha1 -out client.pfx",
             "'/opt/my certs/openssl' genrsa -des3 -out server.key 4096",
             "'/opt/my certs/openssl' req -config openssl.cnf -new -key server.key -out server.csr",
         },
         "請在終端機執行: sh '/opt/my certs/UserSign.sh'"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Job job(c.host, c.folder);
        job.clientAndServer(kChecked);
        job.click();
        EXPECT_EQ(job.world.runner.commands(), c.commands);
        EXPECT_EQ(job.world.window.statusText(), c.status) << "the path as the user runs it";
        ASSERT_FALSE(job.world.window.messages().empty());
        EXPECT_EQ(job.world.window.messages().back().style, kStyleInformation) << job.lastMessage();
    }
}

// Seconds since 1970 of a "yymmddhhmmssZ" time as the signing script writes it.
std::optional<std::int64_t> scriptTime(const std::string& script, std::string_view option) {
    const auto at = script.find(" " + std::string(option) + " ");
    if (at == std::string::npos) {
        return std::nullopt;
    }
    const std::string digits = script.substr(at + option.size() + 2, 13);
    const auto field = [&digits](std::size_t from) { return std::stoi(digits.substr(from, 2)); };
    const platform::DateTime time{{2000 + field(0), field(2), field(4)}, field(6), field(8), field(10)};
    return platform::readingAt(time, 0).utcSeconds;
}

// The CA (req -x509 -days N) ends N days after the instant it is made; the server certificate ends at
// the script's -enddate. In every zone and at every hour the CA must end no earlier, and within a day
// of it, so that the expiry date the user chose is the day both end.
TEST(GenerationRun, TheCaEndsNoEarlierThanTheServerCertificateInEveryZoneAndHour) {
    using std::chrono::hours;
    using std::chrono::minutes;
    struct Case {
        const char* name;
        platform::DateTime local;
        minutes offset;
        const char* endDate;
        const char* startDate;  // the script's -startdate: Greenwich's date
        long days;
    };
    const Case cases[] = {
        {"UTC at midnight", {{2026, 12, 20}, 0, 0, 0}, hours(0), "2027/06/30", "261220000000Z", 193},
        {"UTC at the last second", {{2026, 12, 20}, 23, 59, 59}, hours(0), "2027/06/30", "261220000000Z", 193},
        {"Asia/Taipei at 07:59, Greenwich on the day before",
         {{2026, 12, 20}, 7, 59, 0},
         hours(8),
         "2027/06/30",
         "261219000000Z",
         194},
        {"Asia/Taipei at 08:00, the same day", {{2026, 12, 20}, 8, 0, 0}, hours(8), "2027/06/30", "261220000000Z", 193},
        {"Pacific/Kiritimati in the morning", {{2026, 12, 20}, 9, 0, 0}, hours(14), "2027/06/30", "261219000000Z", 194},
        {"Pacific/Kiritimati in the afternoon",
         {{2026, 12, 20}, 14, 0, 0},
         hours(14),
         "2027/06/30",
         "261220000000Z",
         193},
        {"America/Los_Angeles at 23:30, Greenwich on the next day",
         {{2026, 12, 20}, 23, 30, 0},
         -hours(8),
         "2027/06/30",
         "261221000000Z",
         192},
        {"Asia/Taipei at 07:59, expiry tomorrow",
         {{2026, 12, 20}, 7, 59, 0},
         hours(8),
         "2026/12/21",
         "261219000000Z",
         3},
        {"America/Los_Angeles at 23:30, expiry tomorrow",
         {{2026, 12, 20}, 23, 30, 0},
         -hours(8),
         "2026/12/21",
         "261221000000Z",
         1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Job job;
        job.world.clock.setLocal(c.local, c.offset);
        job.clientAndServer(kChecked);
        job.world.window.type(Control::meb_EndDate, c.endDate);
        job.click();
        ASSERT_EQ(job.world.runner.calls().size(), 5u) << job.lastMessage();
        const std::string caCommand = job.world.runner.commands()[1];
        const auto daysText = pathAfter(caCommand, "-days");
        ASSERT_TRUE(daysText) << caCommand;
        const long days = std::stol(*daysText);
        EXPECT_EQ(days, c.days) << caCommand;
        const auto script = job.world.files.contents(job.inProgram("UserSign.bat"));
        ASSERT_TRUE(script);
        EXPECT_NE(script->find(std::string(" -startdate ") + c.startDate + " "), std::string::npos) << *script;

        const std::int64_t instant = job.world.clock.reading().utcSeconds;
        const std::int64_t caNotAfter = instant + std::int64_t{days} * 86400;
        const auto serverNotAfter = scriptTime(*script, "-enddate");
        const auto serverNotBefore = scriptTime(*script, "-startdate");
        ASSERT_TRUE(serverNotAfter && serverNotBefore);
        const auto expiry = platform::parseSlashed(c.endDate).value();
        EXPECT_EQ(*serverNotAfter, platform::readingAt({expiry, 23, 59, 59}, 0).utcSeconds)
            << "the server certificate ends on the expiry date at Greenwich";
        EXPECT_GE(caNotAfter, *serverNotAfter) << "the CA must outlive what it signs";
        EXPECT_LE(caNotAfter - *serverNotAfter, 86400 + 1) << "the CA ends the day after at the latest";
        EXPECT_LE(*serverNotBefore, instant) << "the server certificate is valid from the start";
    }
}

// The type read at the click decides the branch and the export; a switch during the run counts from
// the next click on.
TEST(GenerationRun, BranchAndExportFollowTheTypeReadAtTheClick) {
    struct Case {
        const char* name;
        std::function<void(Job&)> arrange;
        bool serverBranch;
    };
    const Case cases[] = {
        {"client only", [](Job&) {}, false},
        {"client and server", [](Job& job) { job.clientAndServer(kChecked); }, true},
        {"switched to client and server during the export pause",
         [](Job& job) {
             job.world.window.afterStatus(std::string(texts::kStatusExportBefore),
                                          [&job] { job.clientAndServer(kChecked); });
         },
         false},
        {"switched to client and server while the client key is made",
         [](Job& job) {
             job.world.window.afterStatus(std::string(texts::kStatusClientKey),
                                          [&job] { job.clientAndServer(kUnchecked, "not a request"); });
         },
         false},
        {"switched to client only before the branch",
         [](Job& job) {
             job.clientAndServer(kChecked);
             job.world.window.afterStatus(std::string(texts::kStatusClientCertificate),
                                          [&job] { job.world.window.pick(Control::opt_Type0); });
         },
         true},
        {"the box cleared and garbage pasted during the server key",
         [](Job& job) {
             job.clientAndServer(kChecked);
             job.world.window.afterStatus(std::string(texts::kStatusServerKey), [&job] {
                 job.world.window.tick(kUnchecked);
                 job.world.window.type(Control::txt_SrvReq, "garbage");
             });
         },
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Job job;
        c.arrange(job);
        job.click();
        EXPECT_EQ(job.world.runner.calls().size(), c.serverBranch ? 5u : 3u);
        EXPECT_EQ(job.world.files.fileExists(job.inProgram("UserSign.bat")), c.serverBranch);
        EXPECT_EQ(job.operationsStartingWith("copy").size(), c.serverBranch ? 0u : 4u);
        EXPECT_EQ(job.operationsStartingWith("remove " + job.inProgram("ca.")).size(), c.serverBranch ? 0u : 2u);
        EXPECT_EQ(job.world.files.fileExists(job.inProgram("ca.key")), c.serverBranch);
        EXPECT_EQ(job.world.window.pointer(), MousePointer::normal);
        EXPECT_TRUE(job.world.window.control(Control::cmd_Create).enabled);
        ASSERT_EQ(job.world.window.messages().size(), c.serverBranch ? 1u : 2u)
            << "a client-only success is followed by the question";
        if (c.serverBranch) {
            EXPECT_TRUE(isSigningPrompt(job.lastMessage())) << job.lastMessage();
            EXPECT_EQ(job.world.files.contents(job.inProgram("server.csr")), "generated request\n");
        } else {
            EXPECT_EQ(job.lastMessage(), texts::kCompleted);
        }
    }
}

// Both keys get the length read at the click, whatever is typed into the box while the run waits.
TEST(GenerationRun, KeyLengthIsReadOnceAtTheClick) {
    struct Case {
        const char* name;
        std::optional<std::string> typed;  // nothing: the entry cannot be read any more
    };
    const Case cases[] = {
        {"other digits", "2048"},
        {"too short for clients", "1024"},
        {"read as octal by openssl", "010000"},
        {"more options", "2048 -aes256"},
        {"a second command", "2048 & del C:\\P\\ca.key"},
        {"empty", ""},
        {"unreadable", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Job job;
        job.clientAndServer(kChecked);
        // Typed while the client certificate is made, after the client key was.
        job.world.window.afterStatus(std::string(texts::kStatusClientCertificate), [&job, &c] {
            if (c.typed) {
                job.world.window.type(Control::cmb_MaxLen, *c.typed);
            } else {
                job.world.window.failReadsOf(Control::cmb_MaxLen);
            }
        });
        job.click();
        const Log commands = job.world.runner.commands();
        ASSERT_EQ(commands.size(), 5u);
        EXPECT_EQ(commands[0], "C:\\P\\openssl.exe genrsa -des3 -out ca.key 4096");
        EXPECT_EQ(commands[3], "C:\\P\\openssl.exe genrsa -des3 -out server.key 4096");
        EXPECT_TRUE(isSigningPrompt(job.lastMessage())) << job.lastMessage();
    }

    Job next;
    next.clientAndServer(kChecked);
    next.click();
    next.world.window.type(Control::cmb_MaxLen, "2048");
    next.click();
    ASSERT_EQ(next.world.runner.commands().size(), 10u);
    EXPECT_EQ(next.world.runner.commands()[8], "C:\\P\\openssl.exe genrsa -des3 -out server.key 2048")
        << "a change counts from the next click on";
}

TEST(GenerationRun, KeyLengthThatIsNoNumberRunsNoCommand) {
    Job job;
    job.world.window.type(Control::cmb_MaxLen, "4096 -passout pass:x");
    job.click();
    EXPECT_TRUE(job.world.runner.calls().empty());
    EXPECT_EQ(job.lastMessage(), texts::kKeyLengthOutOfRange);
    EXPECT_EQ(job.world.window.focus(), Control::cmb_MaxLen);
}

TEST(GenerationRun, PastedRequestIsWrittenByteForByteAndNoServerKeyIsMade) {
    const std::string pasted = pastedRequestText();
    struct Case {
        const char* name;
        const HostConventions& host;
        int autoRequest;
        bool pastedUsed;
    };
    const Case cases[] = {
        {"unchecked", HostConventions::windows(), kUnchecked, true},
        {"grayed", HostConventions::windows(), 2, true},
        {"unchecked on POSIX, still CR LF", HostConventions::posix(), kUnchecked, true},
        {"checked: the generated request", HostConventions::windows(), kChecked, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Job job(c.host);
        job.clientAndServer(c.autoRequest, pasted);
        job.click();
        EXPECT_EQ(job.world.files.contents(job.inProgram("server.csr")),
                  c.pastedUsed ? pasted + "\r\n" : "generated request\n");
        EXPECT_EQ(job.world.runner.calls().size(), c.pastedUsed ? 3u : 5u) << "no server key and no request";
        EXPECT_EQ(job.world.files.fileExists(job.inProgram("server.key")), !c.pastedUsed);
        EXPECT_TRUE(isSigningPrompt(job.lastMessage()))
            << "a server.key is not expected with a pasted request: " << job.lastMessage();
    }
}

TEST(GenerationRun, PastedRequestIsTheTextReadAtTheClick) {
    const std::string pasted = pastedRequestText();
    Job job;
    job.clientAndServer(kUnchecked, pasted);
    job.world.window.afterStatus(std::string(texts::kStatusClientCertificate),
                                 [&job] { job.world.window.type(Control::txt_SrvReq, "changed text"); });
    job.click();
    EXPECT_EQ(job.world.files.contents(job.inProgram("server.csr")), pasted + "\r\n");
}

TEST(GenerationRun, PastedRequestThatCannotBeWrittenIsNamed) {
    Job job;
    job.clientAndServer(kUnchecked, "pasted");
    job.world.files.addFile(job.inProgram("server.csr"), "an earlier job's request");
    job.world.files.unwritable.insert(job.inProgram("server.csr"));
    job.generate();
    EXPECT_EQ(job.world.window.messages().back().text,
              missingMessage({job.inProgram("server.csr")}) +
                  "\r\n先前留下的工作檔已移到:" + job.inProgram("kept-20261220-093005"))
        << "the earlier request was moved away and is no result of this job";
    EXPECT_EQ(job.world.window.statusText(), "");
}

// What the scripts do around the signing: change into their own folder first, sign only when the
// request and the CA are there, and after a failed signing, or with nothing to sign, keep their window
// open with the reason until a key is pressed.
const std::string kWindowsScriptHead =
    "@echo off\r\ncd /d \"%~dp0\"\r\n"
    "for %%f in (server.csr ca.key ca.crt) do if not exist %%f goto nothing\r\n"
    "for %%f in (server.csr ca.key ca.crt) do if %%~zf equ 0 goto nothing\r\n";
const std::string kWindowsScriptTail =
    "if %errorlevel% equ 0 exit /b 0\r\necho " + std::string(testing::windowText("signing failed").text) +
    "\r\ngoto wait_for_key\r\n:nothing\r\necho " + std::string(testing::windowText("nothing to sign").text) +
    "\r\n:wait_for_key\r\npause >nul\r\nexit /b 1\r\n";
const std::string kPosixScriptHead =
    "#!/bin/sh\ncd \"$(dirname \"$0\")\" || exit 1\n"
    "end_after_key() {\n"
    "    echo \"$1\"\n"
    "    saved=$(stty -g 2>/dev/null) && trap 'stty \"$saved\"' EXIT && trap 'exit 1' HUP INT TERM &&\n"
    "        stty -icanon -echo min 1 time 0\n"
    "    dd bs=1 count=1 >/dev/null 2>&1\n"
    "    exit 1\n"
    "}\n"
    "[ -s server.csr ] && [ -s ca.key ] && [ -s ca.crt ] || end_after_key '" +
    std::string(testing::windowText("nothing to sign").text) + "'\n";
const std::string kPosixScriptTail =
    "end_after_key '" + std::string(testing::windowText("signing failed").text) + "'\n";

TEST(GenerationRun, SigningScriptLines) {
    using std::chrono::hours;
    struct Case {
        const char* name;
        const HostConventions& host;
        const char* endDate;
        platform::DateTime local;
        std::chrono::minutes offset;
        std::string script;
    };
    const Case cases[] = {
        {"expiry in 2007",
         HostConventions::windows(),
         "2007/10/19",
         {{2026, 12, 20}, 9, 30, 0},
         hours(8),
         kWindowsScriptHead +
             "openssl.exe ca -config openssl.cnf -startdate 261220000000Z -enddate 071019235959Z -cert ca.crt "
             "-keyfile ca.key -in server.csr -out server.crt -rand_serial\r\n" +
             kWindowsScriptTail},
        {"expiry in 2031, Greenwich still on the day before",
         HostConventions::windows(),
         "2031/03/05",
         {{2026, 12, 21}, 7, 0, 0},
         hours(8),
         kWindowsScriptHead +
             "openssl.exe ca -config openssl.cnf -startdate 261220000000Z -enddate 310305235959Z -cert ca.crt "
             "-keyfile ca.key -in server.csr -out server.crt -rand_serial\r\n" +
             kWindowsScriptTail},
        {"Greenwich already on the next day",
         HostConventions::windows(),
         "2031/3/5",
         {{2026, 12, 31}, 20, 0, 0},
         -hours(8),
         kWindowsScriptHead +
             "openssl.exe ca -config openssl.cnf -startdate 270101000000Z -enddate 310305235959Z -cert ca.crt "
             "-keyfile ca.key -in server.csr -out server.crt -rand_serial\r\n" +
             kWindowsScriptTail},
        {"POSIX",
         HostConventions::posix(),
         "2031/03/05",
         {{2026, 12, 21}, 7, 0, 0},
         hours(8),
         kPosixScriptHead +
             "./openssl ca -config openssl.cnf -startdate 261220000000Z -enddate 310305235959Z -cert ca.crt "
             "-keyfile ca.key -in server.csr -out server.crt -rand_serial && exit 0\n" +
             kPosixScriptTail},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Job job(c.host);
        job.clientAndServer(kChecked);
        job.world.window.type(Control::meb_EndDate, c.endDate);
        job.world.clock.setLocal(c.local, c.offset);
        job.generate();
        const std::string script = job.inProgram(c.host.scriptName);
        EXPECT_EQ(job.world.files.contents(script), c.script);
        EXPECT_EQ(job.world.files.isExecutable(script), job.posix());
        EXPECT_TRUE(isSigningPrompt(job.lastMessage())) << "the check does not look inside the script";
    }
}

// The date read at the click makes both the CA and the script, whatever the box holds by the time
// the script is written; a new date counts from the next click on.
TEST(GenerationRun, ExpiryDateIsReadOnceAtTheClick) {
    struct Case {
        const char* name;
        const char* typed;
        std::string_view duringStatus;
    };
    const Case cases[] = {
        {"partly filled, during the server key", "2031/0_/__", texts::kStatusServerKey},
        {"no calendar date, during the server request", "2031/02/30", texts::kStatusServerRequest},
        {"emptied, while the CA is made", "____/__/__", texts::kStatusClientCertificate},
        {"another date, during the server key", "2031/03/05", texts::kStatusServerKey},
    };
    for (const HostConventions* host : {&HostConventions::windows(), &HostConventions::posix()}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.name) + ", " + host->scriptName);
            Job job(*host);
            job.clientAndServer(kChecked);
            job.world.window.afterStatus(std::string(c.duringStatus),
                                         [&job, &c] { job.world.window.type(Control::meb_EndDate, c.typed); });
            job.click();
            ASSERT_EQ(job.world.runner.calls().size(), 5u);
            EXPECT_NE(job.world.runner.commands()[1].find(" -days 366 "), std::string::npos)
                << job.world.runner.commands()[1];
            const auto script = job.world.files.contents(job.inProgram(host->scriptName));
            ASSERT_TRUE(script);
            EXPECT_NE(script->find(" -startdate 261220000000Z -enddate 271220235959Z "), std::string::npos) << *script;
            EXPECT_TRUE(isSigningPrompt(job.lastMessage())) << job.lastMessage();
        }
    }

    Job next;
    next.clientAndServer(kChecked);
    next.click();
    next.world.window.type(Control::meb_EndDate, "2028/03/05");
    next.click();
    EXPECT_NE(next.world.files.contents(next.inProgram("UserSign.bat"))->find("-enddate 280305235959Z"),
              std::string::npos)
        << next.lastMessage();
}

// Every job's CA is bound to the job's names: the configuration is there before the CA is made, in
// each type of job, and a client-only job leaves none behind.
TEST(GenerationRun, HostConfigurationBindsTheCaOfEveryJobAndGivesTheRequestItsNames) {
    const std::string ipv6 = hostConfig({"IP:2001:db8::1"});
    const std::string twoNames = hostConfig({"DNS:shop.example", "DNS:api.shop.example"});
    ASSERT_NE(ipv6.find("nameConstraints = critical, permitted;IP:2001:db8::1/"), std::string::npos) << ipv6;
    ASSERT_NE(twoNames.find("permitted;DNS:shop.example, permitted;DNS:api.shop.example"), std::string::npos);
    for (const HostConventions* host : {&HostConventions::windows(), &HostConventions::posix()}) {
        SCOPED_TRACE(host->scriptName);
        {
            Job job(*host);
            job.world.files.addFile(job.inProgram(names::kHostConfig), "[ server_request_extensions ]\nstale\n");
            job.clientAndServer(kChecked);
            job.generate("IP:2001:db8::1");
            ASSERT_EQ(job.hostConfigSeen.size(), 2u) << "the CA and the request";
            // With the Common Name that Enter gives the CA, then the request.
            EXPECT_EQ(job.hostConfigSeen[0], hostConfig({"IP:2001:db8::1"}, "2001:db8::1 CA"))
                << "written before the CA is made";
            EXPECT_EQ(job.hostConfigSeen[1], hostConfig({"IP:2001:db8::1"}, "2001:db8::1"));
        }
        {
            Job job(*host);
            job.clientAndServer(kUnchecked, "pasted");
            job.generate("DNS:shop.example", {"DNS:shop.example", "DNS:api.shop.example"});
            ASSERT_EQ(job.hostConfigSeen.size(), 1u) << "the CA alone";
            const std::string forTheCa = hostConfig({"DNS:shop.example", "DNS:api.shop.example"}, "shop.example CA");
            EXPECT_EQ(job.hostConfigSeen[0], forTheCa) << "a pasted request's names bind the CA";
            EXPECT_EQ(job.world.files.contents(job.inProgram(names::kHostConfig)), forTheCa)
                << "left for the signing completion's clean-up";
        }
        {
            Job job(*host);
            job.generate("DNS:www.example.com");
            ASSERT_EQ(job.hostConfigSeen.size(), 1u);
            EXPECT_NE(job.hostConfigSeen[0]->find("permitted;DNS:www.example.com,"), std::string::npos)
                << *job.hostConfigSeen[0];
            EXPECT_FALSE(job.world.files.fileExists(job.inProgram(names::kHostConfig)))
                << "a client-only job has no later step that reads it";
        }
    }
}

TEST(GenerationRun, HostConfigurationIsThereForTheServerRequestAndTheSigning) {
    for (const HostConventions* host : {&HostConventions::windows(), &HostConventions::posix()}) {
        SCOPED_TRACE(host->scriptName);
        Job job(*host);
        job.world.files.addFile(job.inProgram(names::kHostConfig), "[ server_request_extensions ]\nstale\n");
        job.clientAndServer(kChecked);
        job.generate("IP:2001:db8::1");
        const std::string sections =
            "[ server_request_extensions ]\nsubjectAltName = IP:2001:db8::1\n\n"
            "[ server_certificate_extensions ]\nsubjectAltName = IP:2001:db8::1\n\n[ ca_extensions ]\n"
            "nameConstraints = critical, permitted;IP:2001:db8::1/ffff:ffff:ffff:ffff:ffff:ffff:ffff:ffff, "
            "permitted;DNS:invalid\n\n[ pellomir_ca ]\npolicy = policy_without_common_name\n";
        ASSERT_EQ(job.hostConfigSeen.size(), 2u) << "the CA and the request";
        EXPECT_EQ(job.hostConfigSeen[0],
                  "[ req_distinguished_name ]\ncommonName_default = 2001:db8::1 CA\n\n" + sections)
            << "written before the CA is made, with the CA's own name";
        EXPECT_EQ(job.hostConfigSeen[1], "[ req_distinguished_name ]\ncommonName_default = 2001:db8::1\n\n" + sections)
            << "written anew before the request is made, with the host";
        EXPECT_EQ(job.world.files.contents(job.inProgram(names::kHostConfig)), job.hostConfigSeen[1])
            << "and left for the signing";
    }
}

TEST(GenerationRun, JobsNamesThatCannotBeWrittenStopTheRunBeforeAnyConsole) {
    for (const bool server : {false, true}) {
        SCOPED_TRACE(server ? "client and server" : "client only");
        Job job;
        if (server) {
            job.clientAndServer(kChecked);
        }
        job.world.files.unwritable.insert(job.inProgram(names::kHostConfig));
        job.generate();
        EXPECT_TRUE(job.world.runner.commands().empty());
        EXPECT_EQ(job.lastMessage(), missingMessage({job.inProgram(names::kHostConfig)}));
        EXPECT_EQ(job.world.window.messages().back().style, kStyleWarning);
        EXPECT_EQ(job.world.window.pointer(), MousePointer::normal);
    }
}

TEST(GenerationRun, MissingFilesAreNamedInsteadOfTheFinalMessage) {
    struct Case {
        const char* name;
        bool server;
        std::function<void(Job&)> arrange;
        std::function<std::vector<std::string>(const Job&)> missing;
        std::size_t calls;
        bool toldNoConsole = false;
    };
    const Case cases[] = {
        // A tool that ends well and makes nothing: every step runs, and the check at the end finds it out.
        {"a tool that makes nothing: client only", false, [](Job& job) { job.world.runner.behaviour = nullptr; },
         [](const Job& job) -> std::vector<std::string> {
             return {job.inOutput("client.key"), job.inOutput("client.crt"), job.inOutput("client.cer"),
                     job.inOutput("client.pfx")};
         },
         3},
        {"a tool that makes nothing: client and server", true, [](Job& job) { job.world.runner.behaviour = nullptr; },
         [](const Job& job) -> std::vector<std::string> {
             return {job.inProgram("ca.key"), job.inProgram("ca.crt"), job.inProgram("client.pfx"),
                     job.inProgram("server.key"), job.inProgram("server.csr")};
         },
         5},
        {"no console: the first command cannot run, so the run ends there", true,
         [](Job& job) { job.world.runner.startError = platform::StartError::noConsole; },
         [](const Job& job) -> std::vector<std::string> {
             return {job.inProgram("ca.key"), job.inProgram("ca.crt"), job.inProgram("client.pfx"),
                     job.inProgram("server.key"), job.inProgram("server.csr")};
         },
         1, true},
        {"an empty certificate", false,
         [](Job& job) {
             auto makes = job.world.runner.behaviour;
             job.world.runner.behaviour = [&job, makes](const FakeRunner::Call& call) {
                 const auto code = makes(call);
                 if (call.command.find(" -x509 ") != std::string::npos) {
                     job.world.files.addFile(job.inProgram("ca.crt"), "");
                 }
                 return code;
             };
         },
         [](const Job& job) -> std::vector<std::string> {
             return {job.inOutput("client.crt"), job.inOutput("client.cer")};
         },
         3},
        {"script cannot be written", true,
         [](Job& job) { job.world.files.unwritable.insert(job.inProgram("UserSign.bat")); },
         [](const Job& job) -> std::vector<std::string> { return {job.inProgram("UserSign.bat")}; }, 5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Job job;
        if (c.server) {
            job.clientAndServer(kChecked);
        }
        c.arrange(job);
        job.click();
        const auto& messages = job.world.window.messages();
        ASSERT_EQ(messages.size(), c.toldNoConsole ? 2u : 1u);
        if (c.toldNoConsole) {
            EXPECT_EQ(messages[0].text, texts::kNoConsole) << "told once per run";
        }
        EXPECT_EQ(messages.back().text, missingMessage(c.missing(job)));
        EXPECT_EQ(messages.back().style, kStyleWarning);
        EXPECT_EQ(job.world.window.pointer(), MousePointer::normal);
        EXPECT_TRUE(job.world.window.control(Control::cmd_Create).enabled);
        EXPECT_EQ(job.world.runner.calls().size(), c.calls);
        EXPECT_EQ(job.world.window.statusText(), "") << "no call to run the script";
        EXPECT_FALSE(job.world.window.statusBold());
    }
}

// A failed command ends the run: nothing after it could succeed. The warning names the command and
// the files the job did not make; what the run made stays, and an empty file the command left goes.
TEST(GenerationRun, ARunStopsAtItsFirstFailedCommand) {
    struct Case {
        const char* name;
        bool server;
        std::size_t failing;               // the command that fails, counted from 1
        std::optional<int> exitCode;       // nothing: its console is closed before it ends
        std::vector<std::string> missing;  // in the output folder for a client job, else the program folder
        const char* failureLine;
    };
    const Case cases[] = {
        {"client only: the key",
         false,
         1,
         1,
         {"client.key", "client.crt", "client.cer", "client.pfx"},
         "openssl.exe genrsa 結束代碼 1"},
        {"client only: the certificate",
         false,
         2,
         1,
         {"client.key", "client.crt", "client.cer", "client.pfx"},
         "openssl.exe req 結束代碼 1"},
        {"the CA key",
         true,
         1,
         1,
         {"ca.key", "ca.crt", "client.pfx", "server.key", "server.csr"},
         "openssl.exe genrsa 結束代碼 1"},
        {"the CA key's console closed",
         true,
         1,
         std::nullopt,
         {"ca.key", "ca.crt", "client.pfx", "server.key", "server.csr"},
         "openssl.exe genrsa 的視窗在完成前被關閉"},
        {"the CA certificate",
         true,
         2,
         1,
         {"ca.crt", "client.pfx", "server.key", "server.csr"},
         "openssl.exe req 結束代碼 1"},
        {"the server key", true, 4, 1, {"server.key", "server.csr"}, "openssl.exe genrsa 結束代碼 1"},
        {"the server request", true, 5, 1, {"server.csr"}, "openssl.exe req 結束代碼 1"},
        {"the server request's console closed",
         true,
         5,
         std::nullopt,
         {"server.csr"},
         "openssl.exe req 的視窗在完成前被關閉"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Job job;
        if (c.server) {
            job.clientAndServer(kChecked);
        }
        auto makes = job.world.runner.behaviour;
        job.world.runner.behaviour = [&](const FakeRunner::Call& call) -> std::optional<int> {
            if (job.world.runner.calls().size() != c.failing) {
                return makes(call);
            }
            // As OpenSSL does after pass phrases that did not match: an empty file under its name.
            job.world.files.addFile(*job.fileAfter(call.command, "-out"), "");
            return c.exitCode;
        };
        job.click();

        EXPECT_EQ(job.world.runner.calls().size(), c.failing) << "no command after the failed one starts";
        ASSERT_EQ(job.world.window.messages().size(), 1u);
        std::vector<std::string> missing;
        for (const std::string& name : c.missing) {
            missing.push_back(c.server ? job.inProgram(name) : job.inOutput(name));
        }
        EXPECT_EQ(job.lastMessage(), missingMessage(missing) + "\r\n" + c.failureLine);
        EXPECT_EQ(job.world.window.messages().back().style, kStyleWarning);
        // What each command makes, in order.
        const std::vector<std::string> made = {"ca.key", "ca.crt", "client.pfx", "server.key", "server.csr"};
        for (std::size_t step = 0; step < made.size(); ++step) {
            EXPECT_EQ(job.world.files.fileExists(job.inProgram(made[step])), step + 1 < c.failing)
                << made[step] << ": what the run made stays; no empty file is left as if it were one";
        }
        EXPECT_FALSE(job.world.files.fileExists(job.inProgram(names::kHostConfig)));
        EXPECT_FALSE(job.world.files.fileExists(job.inProgram("UserSign.bat")));
        EXPECT_TRUE(job.operationsStartingWith("copy").empty());
        EXPECT_TRUE(job.operationsStartingWith("write C:\\P\\ca.db").empty()) << "the CA database is not touched";
        EXPECT_EQ(job.world.window.pointer(), MousePointer::normal);
        EXPECT_TRUE(job.world.window.control(Control::cmd_Create).enabled);
        EXPECT_EQ(job.world.window.statusText(), "");
        EXPECT_FALSE(job.world.window.statusBold());
    }
}

TEST(GenerationRun, WorkingFileStaysWhenItsCopyFails) {
    struct Case {
        const char* failingCopy;
        bool keyKept;
        bool certificateKept;
    };
    const Case cases[] = {
        {"client.key", true, false},
        {"client.crt", false, true},
        {"client.cer", false, true},
    };
    for (const Case& c : cases) {
        // A file of that name left by an earlier job is no copy of this one's.
        for (bool earlierExport : {false, true}) {
            SCOPED_TRACE(std::string(c.failingCopy) + (earlierExport ? ", earlier export there" : ""));
            Job job;
            if (earlierExport) {
                for (const char* name : {"client.key", "client.crt", "client.cer"}) {
                    job.world.files.addFile(job.inOutput(name), "earlier job");
                }
            }
            job.world.files.unwritable.insert(job.inOutput(c.failingCopy));
            job.generate();
            EXPECT_EQ(job.world.files.fileExists(job.inProgram("ca.key")), c.keyKept);
            EXPECT_EQ(job.world.files.fileExists(job.inProgram("ca.crt")), c.certificateKept);
            EXPECT_EQ(job.operationsStartingWith("copy").size(), 3u) << "the other copies are still made";
            EXPECT_EQ(job.lastMessage(), missingMessage({job.inOutput(c.failingCopy)}));
        }
    }
}

TEST(GenerationRun, ClicksDuringARunStartNothing) {
    Job job;
    job.clientAndServer(kChecked);
    std::size_t commandsAtClick = 0;
    // Inside the wait for the client key's command, and again inside a fixed pause.
    job.world.window.atEventPass(1, [&job, &commandsAtClick] {
        commandsAtClick = job.world.runner.calls().size();
        job.handlers.cmd_Create_Click();
        job.handlers.cmd_Sign_Click();
    });
    job.world.window.afterStatus(std::string(texts::kStatusServerKey), [&job] { job.handlers.cmd_Create_Click(); });
    job.click();
    EXPECT_EQ(commandsAtClick, 1u);
    EXPECT_EQ(job.world.runner.calls().size(), 5u);
    const auto& messages = job.world.window.messages();
    ASSERT_EQ(messages.size(), 4u);
    for (std::size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(messages[i].text, texts::kRunInProgress);
        EXPECT_EQ(messages[i].style, kStyleWarning);
    }
    EXPECT_TRUE(messages[3].text.starts_with(texts::kSigningPromptFirst)) << "the first run goes on to its end";

    job.click();
    EXPECT_EQ(job.world.runner.calls().size(), 10u) << "once the run has ended the button works again";
}

TEST(GenerationRun, ClosingDuringAWaitEndsTheRunAtOnce) {
    struct Case {
        const char* name;
        std::function<void(Job&)> arrange;
    };
    const Case cases[] = {
        {"client only", [](Job&) {}},
        {"client and server, pasted request", [](Job& job) { job.clientAndServer(kUnchecked, "pasted"); }},
    };
    for (const Case& c : cases) {
        Job whole;
        c.arrange(whole);
        whole.generate();
        const int passes = whole.world.window.eventPasses();
        for (int pass = 1; pass <= passes; ++pass) {
            SCOPED_TRACE(std::string(c.name) + ", closed in pass " + std::to_string(pass));
            Job job;
            c.arrange(job);
            std::size_t logAtClose = 0;
            std::size_t operationsAtClose = 0;
            std::size_t commandsAtClose = 0;
            job.world.window.atEventPass(pass, [&] {
                job.world.window.unload();
                logAtClose = job.world.window.log().size();
                operationsAtClose = job.world.files.operations().size();
                commandsAtClose = job.world.runner.calls().size();
            });
            job.generate();
            const Log& log = job.world.window.log();
            EXPECT_EQ(log.size(), logAtClose) << "after closing: " << (log.size() > logAtClose ? log[logAtClose] : "");
            EXPECT_EQ(job.world.files.operations().size(), operationsAtClose);
            EXPECT_EQ(job.world.runner.calls().size(), commandsAtClose);
            EXPECT_TRUE(job.world.window.messages().empty());
        }
    }
}

// What an earlier job may leave in the program folder, and what is no working file of a job.
constexpr const char* kEarlierWorkingFiles[] = {"ca.key",     "ca.crt",     "server.key",      "server.csr",
                                                "server.crt", "server.cer", "server.pfx",      "client.pfx",
                                                "0A1B.pem",   "Other.PEM",  "openssl-host.cnf"};
constexpr const char* kNoWorkingFiles[] = {"openssl.cnf", "ca.db.index", "random.rnd", "notes.txt"};

TEST(GenerationRun, AnEarlierJobsWorkingFilesAreKeptAsideAndNamedInTheLastMessage) {
    struct Case {
        const char* name;
        bool earlierFiles;
        std::function<void(Job&)> arrange;
        std::function<std::string(const Job&)> lastMessage;  // without the line about the kept files
    };
    const Case cases[] = {
        {"client only", true, [](Job&) {}, [](const Job&) { return std::string(texts::kCompleted); }},
        {"client and server", true, [](Job& job) { job.clientAndServer(kChecked); },
         [](const Job&) {
             return std::string(texts::kSigningPromptFirst) + "\r\nC:\\P\\UserSign.bat\r\n" +
                    std::string(texts::kSigningPromptLast);
         }},
        {"files missing: the earlier ones do not count", true,
         [](Job& job) {
             job.clientAndServer(kChecked);
             job.world.runner.behaviour = nullptr;
         },
         [](const Job& job) {
             return missingMessage({job.inProgram("ca.key"), job.inProgram("ca.crt"), job.inProgram("client.pfx"),
                                    job.inProgram("server.key"), job.inProgram("server.csr")});
         }},
        {"nothing left by an earlier job", false, [](Job&) {},
         [](const Job&) { return std::string(texts::kCompleted); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Job job;
        c.arrange(job);
        for (const char* name : kNoWorkingFiles) {
            job.world.files.addFile(job.inProgram(name), std::string("not a working file: ") + name);
        }
        if (c.earlierFiles) {
            for (const char* name : kEarlierWorkingFiles) {
                job.world.files.addFile(job.inProgram(name), std::string("earlier job: ") + name);
            }
        }
        job.generate();

        const std::string kept = job.inProgram("kept-20261220-093005");
        for (const char* name : kEarlierWorkingFiles) {
            EXPECT_EQ(job.world.files.contents(job.world.host.join(kept, name)),
                      c.earlierFiles ? std::optional<std::string>(std::string("earlier job: ") + name) : std::nullopt)
                << name;
            EXPECT_NE(job.world.files.contents(job.inProgram(name)), std::string("earlier job: ") + name) << name;
        }
        for (const char* name : kNoWorkingFiles) {
            EXPECT_EQ(job.world.files.contents(job.inProgram(name)), std::string("not a working file: ") + name);
        }
        EXPECT_EQ(job.world.files.exists(kept), c.earlierFiles);
        ASSERT_FALSE(job.world.window.messages().empty());
        EXPECT_EQ(job.lastMessage(),
                  c.lastMessage(job) + (c.earlierFiles ? "\r\n先前留下的工作檔已移到:" + kept : std::string()));
    }
}

TEST(GenerationRun, AnEarlierFileThatCannotBeMovedEndsTheRunBeforeAnyCommand) {
    Job job;
    for (const char* name : kEarlierWorkingFiles) {
        job.world.files.addFile(job.inProgram(name), std::string("earlier job: ") + name);
    }
    const std::string kept = job.inProgram("kept-20261220-093005");
    job.world.files.unwritable.insert(job.world.host.join(kept, "ca.crt"));
    job.generate();

    EXPECT_TRUE(job.world.runner.calls().empty());
    EXPECT_EQ(job.world.files.contents(job.inProgram("ca.crt")), "earlier job: ca.crt");
    EXPECT_EQ(job.world.files.contents(job.world.host.join(kept, "ca.key")), "earlier job: ca.key");
    ASSERT_EQ(job.world.window.messages().size(), 1u);
    EXPECT_EQ(job.lastMessage(), "無法移走先前留下的工作檔:\r\nC:\\P\\ca.crt\r\n先前留下的工作檔已移到:" + kept);
    EXPECT_EQ(job.world.window.messages().back().style, kStyleWarning);
    EXPECT_EQ(job.world.window.pointer(), MousePointer::normal);
    EXPECT_TRUE(job.world.window.control(Control::cmd_Create).enabled);
    EXPECT_EQ(job.world.window.statusText(), "");
}

TEST(GenerationRun, EachSigningGetsAFreshRandomSerialBeforeItsScript) {
    Job job;
    job.clientAndServer(kChecked);
    job.generate();
    const std::string serial = job.inProgram("ca.db.serial");
    EXPECT_EQ(job.world.files.contents(serial), "0102030405060708090A0B0C0D0E0F10\n");
    EXPECT_EQ(job.world.files.contents(job.inProgram("ca.db.index")), "") << "laid where it was missing";
    const auto& operations = job.world.files.operations();
    const auto serialWritten = std::find(operations.begin(), operations.end(), "write " + serial);
    const auto scriptWritten = std::find(operations.begin(), operations.end(), "write C:\\P\\UserSign.bat");
    EXPECT_LT(serialWritten, scriptWritten);

    job.world.files.addFile(job.inProgram("ca.db.index"), "V\t271220235959Z\t\t0102\tunknown\t/CN=a\n");
    job.generate();
    EXPECT_EQ(job.world.files.contents(serial), "1112131415161718191A1B1C1D1E1F20\n") << "a new serial each job";
    EXPECT_EQ(job.world.files.contents(job.inProgram("ca.db.index")), "V\t271220235959Z\t\t0102\tunknown\t/CN=a\n")
        << "an index that is there stays";
    EXPECT_TRUE(isSigningPrompt(job.lastMessage())) << job.lastMessage();
}

TEST(GenerationRun, WithoutAFreshSerialNoScriptIsLeftToSign) {
    struct Case {
        const char* name;
        std::function<void(Job&)> arrange;
        std::function<std::string(const Job&)> message;
        int style;
    };
    const Case cases[] = {
        {"the random source fails", [](Job& job) { job.world.random.fails = true; },
         [](const Job&) { return std::string(texts::kNoRandomSerial); }, kStyleWarning},
        {"too few random bytes",
         [](Job& job) {
             job.world.random.scripted.push_back({1, 2, 3});
         },
         [](const Job&) { return std::string(texts::kNoRandomSerial); }, kStyleWarning},
        {"the serial cannot be written",
         [](Job& job) { job.world.files.unwritable.insert(job.inProgram("ca.db.serial")); },
         [](const Job& job) {
             return missingMessage({job.inProgram("ca.db.serial"), job.inProgram("UserSign.bat")});
         },
         kStyleWarning},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Job job;
        job.clientAndServer(kChecked);
        job.world.files.addFile(job.inProgram("UserSign.bat"), "an earlier job's script");
        job.world.files.addFile(job.inProgram("ca.db.serial"), "0102\n");
        c.arrange(job);
        job.generate();

        EXPECT_FALSE(job.world.files.fileExists(job.inProgram("UserSign.bat")));
        EXPECT_EQ(job.world.files.contents(job.inProgram("ca.db.serial")), "0102\n");
        ASSERT_EQ(job.world.window.messages().size(), 1u);
        EXPECT_EQ(job.lastMessage(), c.message(job));
        EXPECT_EQ(job.world.window.messages().back().style, c.style);
        EXPECT_EQ(job.world.window.pointer(), MousePointer::normal);
        EXPECT_TRUE(job.world.window.control(Control::cmd_Create).enabled);
        EXPECT_EQ(job.world.window.statusText(), "");
        EXPECT_FALSE(job.world.window.statusBold());
    }
}

TEST(GenerationRun, ClientOnlyExportKeepsADifferentEarlierResult) {
    Job job;
    job.world.files.addFile(job.inOutput("client.key"), "an earlier CA key, which may have signed certificates");
    job.world.files.addFile(job.inOutput("client.crt"), "-----BEGIN CERTIFICATE-----\n");  // the same bytes
    job.generate();

    const std::string previous = job.inOutput("previous-20261220-093005");
    EXPECT_EQ(job.world.files.contents(job.world.host.join(previous, "client.key")),
              "an earlier CA key, which may have signed certificates");
    EXPECT_FALSE(job.world.files.exists(job.world.host.join(previous, "client.crt"))) << "identical: just replaced";
    EXPECT_EQ(job.world.files.contents(job.inOutput("client.key")), "-----BEGIN ENCRYPTED PRIVATE KEY-----\n");
    EXPECT_EQ(job.lastMessage(), texts::kCompleted);
}

TEST(GenerationRun, AnEmptyKeyIsNeverExported) {
    Job job;
    auto makes = job.world.runner.behaviour;
    // The console was closed at the pass-phrase prompt: OpenSSL leaves an empty key.
    job.world.runner.behaviour = [&job, makes](const FakeRunner::Call& call) {
        const auto code = makes(call);
        if (call.command.find(" genrsa ") != std::string::npos) {
            job.world.files.addFile(job.inProgram("ca.key"), "");
        }
        return code;
    };
    job.world.files.addFile(job.inOutput("client.key"), "an earlier CA key");
    job.generate();

    EXPECT_EQ(job.world.files.contents(job.inOutput("client.key")), "an earlier CA key");
    EXPECT_EQ(job.lastMessage(), missingMessage({job.inOutput("client.key")}));
}

}  // namespace
}  // namespace pellomir::core

namespace pellomir::core {
namespace {

// After the completion, and only then, the question; the CA handed to the stores is the exported
// client.crt, named by the host.
TEST(GenerationRun, AClientOnlySuccessAsksWhetherToTrustTheCaAndAddsItOnlyOnYes) {
    for (const int answer : {kButtonYes, kButtonNo}) {
        Job job;
        std::optional<std::string> certificateAtTheCall;
        job.world.trust.onCall = [&](const testing::FakeTrustStore::Call& call) {
            certificateAtTheCall = job.world.files.contents(call.certificateFile);
        };
        job.world.window.answerNext(kButtonOk);
        job.world.window.answerNext(answer);
        job.generate();
        const auto& messages = job.world.window.messages();
        ASSERT_EQ(messages.size(), answer == kButtonYes ? 3u : 2u);
        EXPECT_EQ(messages[0].text, texts::kCompleted);
        EXPECT_EQ(messages[1].text, trustQuestion("www.example.com", {"www.example.com"}, false));
        EXPECT_EQ(messages[1].style, 4 + 32 + 256);
        if (answer == kButtonNo) {
            EXPECT_TRUE(job.world.trust.calls.empty()) << "No touches no store";
            continue;
        }
        ASSERT_EQ(job.world.trust.calls.size(), 1u);
        EXPECT_EQ(job.world.trust.calls[0].certificateFile, job.inOutput("client.crt"));
        EXPECT_EQ(job.world.trust.calls[0].nickname, "www.example.com");
        EXPECT_EQ(certificateAtTheCall, "-----BEGIN CERTIFICATE-----\n");
        EXPECT_EQ(messages[2].text, trustReportOf(job.world.trust.outcomes, "www.example.com").text);
        EXPECT_EQ(messages[2].style, kStyleInformation);
    }
}

TEST(GenerationRun, NoQuestionWithoutSuccess) {
    Job job;
    job.world.files.unwritable.insert(job.inOutput("client.cer"));
    job.world.window.answerNext(kButtonOk);
    job.world.window.answerNext(kButtonYes);
    job.generate();
    ASSERT_EQ(job.world.window.messages().size(), 1u);
    EXPECT_TRUE(job.world.window.messages()[0].text.starts_with(texts::kFilesMissing));
    EXPECT_TRUE(job.world.trust.calls.empty());

    Job server;
    server.clientAndServer(kChecked);
    server.generate();
    EXPECT_TRUE(server.lastMessage().starts_with(texts::kSigningPromptFirst)) << "the CA is trusted after signing";
    EXPECT_EQ(server.world.window.messages().size(), 1u);
}

}  // namespace
}  // namespace pellomir::core

namespace pellomir::core {
namespace {

std::string fixture(const std::string& name) {
    return platform::testing::readText(std::string(PELLOMIR_TEST_FIXTURES) + "/" + name);
}

constexpr const char* kRenewalQuestion =
    "www.example.com 已有先前產生的 CA (有效至 2031/01/01)。要沿用它簽署新的伺服器憑證嗎?\r\n\r\n"
    "沿用時, 已信任它的電腦與用戶端憑證都不必更換; 簽章時請輸入它原本的密碼。";

// The output folder as an earlier server job left it, with `caFile` of the fixtures as its client.crt.
void earlierJobIn(Job& job, const std::string& caFile) {
    job.world.files.addFolder(job.outputFolder);
    job.world.files.addFile(job.inOutput("client.key"), "earlier client.key");
    job.world.files.addFile(job.inOutput("client.crt"), fixture(caFile));
    job.world.files.addFile(job.inOutput("client.cer"), fixture(caFile));
    job.world.files.addFile(job.inOutput("client.pfx"), "earlier client.pfx");
}

// Yes: asked before anything is touched, and no CA, no client.pfx made; the earlier client files become
// the CA that the script signs with.
TEST(Renewal, YesSignsWithTheEarlierCaAndMakesNoClientFiles) {
    for (const HostConventions* host : {&HostConventions::windows(), &HostConventions::posix()}) {
        Job job(*host);
        SCOPED_TRACE(host->scriptName);
        job.clientAndServer(kChecked);
        earlierJobIn(job, "ca_www_example_com.crt");
        job.world.window.answerNext(kButtonYes);
        job.click();
        const Log log = job.runLog();
        const auto question = std::find(log.begin(), log.end(), "message:36:" + std::string(kRenewalQuestion));
        ASSERT_NE(question, log.end()) << "Yes is the default";
        EXPECT_EQ(std::find_if(log.begin(), question, [](const std::string& e) { return e.starts_with("run:"); }),
                  question)
            << "before any console";
        EXPECT_EQ(std::find(log.begin(), question, "pointer:11"), question) << "before the run starts";
        const Log commands = job.world.runner.commands();
        ASSERT_EQ(commands.size(), 2u);
        EXPECT_NE(commands[0].find(" genrsa -des3 -out server.key 4096"), std::string::npos) << commands[0];
        EXPECT_NE(commands[1].find(" req -config openssl.cnf -new -key server.key"), std::string::npos) << commands[1];
        EXPECT_EQ(job.world.files.contents(job.inProgram("ca.key")), "earlier client.key");
        EXPECT_EQ(job.world.files.contents(job.inProgram("ca.crt")), fixture("ca_www_example_com.crt"));
        EXPECT_FALSE(job.world.files.fileExists(job.inProgram("client.pfx")));
        EXPECT_TRUE(job.world.files.fileExists(job.inProgram(host->scriptName)));
        EXPECT_TRUE(isSigningPrompt(job.lastMessage())) << job.lastMessage();
        for (const auto& [name, bytes] : {std::pair("client.key", std::string("earlier client.key")),
                                          std::pair("client.crt", fixture("ca_www_example_com.crt")),
                                          std::pair("client.pfx", std::string("earlier client.pfx"))}) {
            EXPECT_EQ(job.world.files.contents(job.inOutput(name)), bytes) << name;
        }
    }
}

// No, and every CA that cannot serve the job: a new CA as before, and no question where it cannot serve.
TEST(Renewal, ANewCaWhenTheUserSaysNoOrTheEarlierOneCannotServe) {
    struct Case {
        const char* name;
        std::function<void(Job&)> arrange;
        bool asked;
    };
    const Case cases[] = {
        {"No at the question",
         [](Job& job) {
             earlierJobIn(job, "ca_www_example_com.crt");
             job.world.window.answerNext(kButtonNo);
         },
         true},
        {"client only: always a new CA",
         [](Job& job) {
             job.world.window.pick(Control::opt_Type0);
             earlierJobIn(job, "ca_www_example_com.crt");
         },
         false},
        {"no earlier job", [](Job&) {}, false},
        {"no client.key",
         [](Job& job) {
             earlierJobIn(job, "ca_www_example_com.crt");
             job.world.files.removeFile(job.inOutput("client.key"));
         },
         false},
        {"an empty client.key",
         [](Job& job) {
             earlierJobIn(job, "ca_www_example_com.crt");
             job.world.files.addFile(job.inOutput("client.key"), "");
         },
         false},
        {"a client.crt that is no certificate",
         [](Job& job) {
             earlierJobIn(job, "ca_www_example_com.crt");
             job.world.files.addFile(job.inOutput("client.crt"), "-----BEGIN CERTIFICATE-----\n");
         },
         false},
        {"no CA", [](Job& job) { earlierJobIn(job, "not_a_ca.crt"); }, false},
        {"a CA for any name", [](Job& job) { earlierJobIn(job, "ca_without_constraints.crt"); }, false},
        {"a CA for another name", [](Job& job) { earlierJobIn(job, "ca_address.crt"); }, false},
        {"a CA that ends before the new certificate",
         [](Job& job) {
             earlierJobIn(job, "ca_www_example_com.crt");
             job.world.window.type(Control::meb_EndDate, "2031/01/01");
             job.world.window.answerNext(kButtonYes);  // over Apple's limit: go on
         },
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Job job;
        job.clientAndServer(kChecked);
        c.arrange(job);
        job.click();
        bool asked = false;
        for (const auto& message : job.world.window.messages()) {
            asked = asked || message.text == kRenewalQuestion;
        }
        EXPECT_EQ(asked, c.asked);
        const Log commands = job.world.runner.commands();
        ASSERT_GE(commands.size(), 3u) << job.lastMessage();
        EXPECT_NE(commands[0].find(" genrsa -des3 -out ca.key "), std::string::npos) << commands[0];
        EXPECT_NE(commands[1].find(" -x509 "), std::string::npos) << commands[1];
        EXPECT_NE(commands[2].find(" pkcs12 -export -in ca.crt -inkey ca.key "), std::string::npos) << commands[2];
    }
}

// The question names what the exported CA permits, read from it, as the user reads the names, and says
// when a store holds another CA under the host's name.
TEST(TrustQuestion, NamesWhatTheExportedCaPermits) {
    struct Case {
        const char* name;
        const char* caFile;
        bool another;
        std::string question;
    };
    const Case cases[] = {
        {"two agreed names", "ca_www_and_api.crt", false,
         trustQuestion("www.example.com", {"www.example.com", "api.www.example.com"}, false)},
        {"an international name", "ca_www_idn.crt", false, trustQuestion("www.example.com", {"www.例子.tw"}, false)},
        {"another CA under the name", "ca_www_example_com.crt", true,
         trustQuestion("www.example.com", {"www.example.com"}, true)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Job job;
        job.world.hostNames.unicodeForms.emplace("www.xn--fsqu00a.tw", "www.例子.tw");
        job.world.trust.another = c.another;
        auto makes = job.world.runner.behaviour;
        job.world.runner.behaviour = [&](const FakeRunner::Call& call) {
            const auto code = makes(call);
            if (call.command.find(" -x509 ") != std::string::npos) {
                job.world.files.addFile(job.inProgram("ca.crt"), fixture(c.caFile));
            }
            return code;
        };
        job.world.window.answerNext(kButtonOk);
        job.generate();
        const auto& messages = job.world.window.messages();
        ASSERT_EQ(messages.size(), 2u);
        EXPECT_EQ(messages[1].text, c.question);
        ASSERT_EQ(job.world.trust.looks.size(), 1u);
        EXPECT_EQ(job.world.trust.looks[0].certificateFile, job.inOutput("client.crt"));
        EXPECT_EQ(job.world.trust.looks[0].nickname, "www.example.com");
    }
}

// The client.pfx of a new CA: one more console right after the CA, tried again on Yes; after No the run
// goes on, and its last message names the missing file.
TEST(ClientPfx, AFailedExportMayBeTriedAgainAndIsNamedWhenItStaysMissing) {
    for (const bool server : {false, true}) {
        for (const bool tryAgain : {true, false}) {
            SCOPED_TRACE(std::string(server ? "client and server" : "client only") + (tryAgain ? ", again" : ""));
            Job job;
            if (server) {
                job.clientAndServer(kChecked);
            }
            auto makes = job.world.runner.behaviour;
            int pkcs12Runs = 0;
            job.world.runner.behaviour = [&](const FakeRunner::Call& call) -> std::optional<int> {
                if (call.command.find(" pkcs12 ") != std::string::npos && ++pkcs12Runs == 1) {
                    return 1;  // a mistyped pass phrase
                }
                return makes(call);
            };
            job.world.window.answerNext(tryAgain ? kButtonYes : kButtonNo);
            job.generate();
            const auto& messages = job.world.window.messages();
            ASSERT_GE(messages.size(), 2u);
            EXPECT_EQ(messages[0].text, "無法產生 client.pfx, 要重新輸入匯出密碼再試一次嗎?");
            EXPECT_EQ(messages[0].style, kStyleQuestionYesNo);
            EXPECT_EQ(pkcs12Runs, tryAgain ? 2 : 1);
            EXPECT_EQ(job.world.runner.calls().size(), (tryAgain ? 4u : 3u) + (server ? 2u : 0u))
                << "the run goes on either way";
            const std::string pfx = server ? job.inProgram("client.pfx") : job.inOutput("client.pfx");
            if (tryAgain) {
                EXPECT_EQ(job.world.files.contents(pfx), "PKCS#12\n");
                EXPECT_TRUE(server ? isSigningPrompt(job.lastMessage()) : job.lastMessage() == texts::kCompleted)
                    << job.lastMessage();
            } else {
                EXPECT_EQ(job.lastMessage(), missingMessage({pfx}) + "\r\nopenssl.exe pkcs12 結束代碼 1");
            }
        }
    }
}

}  // namespace
}  // namespace pellomir::core
