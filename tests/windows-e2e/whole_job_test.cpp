// A whole client-and-server job in the real Win32 window, with the real openssl.exe in real consoles
// that the scripted console types into, and the user's run of UserSign.bat between the two buttons.
#include <gtest/gtest.h>
#include <windows.h>
// After windows.h, whose types it uses.
#include <wincrypt.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "app/win32/frm_main.h"
#include "core/texts.h"
#include "platform/host_conventions.h"
#include "platform/wait.h"
#include "platform/win32/wide_text.h"
#include "platform/win32/win32_services.h"
#include "tests/support/system_test_support.h"
#include "tests/support/win32/scripted_console.h"

namespace pellomir::app::win32 {
namespace {

namespace fs = std::filesystem;
using core::Control;
using platform::win32::widened;

// The site whose export check_on_linux.sh serves.
constexpr const char* kHost = "www.pellomir.test";

// What a person types at OpenSSL's questions for `site`, the pass phrase at each of its prompts.
std::vector<platform::testing::ConsoleRule> personAtTheConsole(const std::string& site) {
    return platform::testing::consoleRules(
        "pass phrase => correct horse battery\n"
        "Country Name => TW\n"
        "State or Province Name => \n"
        "Locality Name => \n"
        // Typed in Chinese, as a company in Taiwan has it.
        "Organization Name => 範例公司\n"
        "Organizational Unit Name => \n"
        "Common Name => " +
        site +
        "\n"
        "Email Address => \n"
        "A challenge password => \n"
        "An optional company name => \n"
        "Sign the certificate? => y\n"
        "commit? => y\n"
        // "Enter Export Password:", "Verifying - Enter Export Password:"; check_on_linux.sh opens server.pfx with it.
        "Export Password => export pfx 2026\n"
        // A failed command holds its console for a key: the job then goes on, and fails its checks.
        "Press any key => \n");
}

// The window with the person at its consoles in every wait, and its message boxes noted and
// answered OK, as the user reads them.
class WatchedWindow : public frmMain {
public:
    WatchedWindow(platform::Services& services, const std::string& programFolder,
                  platform::testing::ScriptedConsole& console)
        : frmMain(GetModuleHandleW(nullptr), services, platform::HostConventions::windows(), programFolder,
                  "https://maker.test/"),
          console_(console) {}

    std::vector<std::string> messages;

    // The answers to the question whether to trust the CA, and to the one whether to sign with an
    // earlier job's CA.
    int trustAnswer = core::kButtonNo;
    int renewalAnswer = core::kButtonNo;

    int messageBox(const std::string& text, int style) override {
        messages.push_back(text);
        if (text.find(core::texts::kRenewalQuestionBefore) != std::string::npos) {
            return renewalAnswer;
        }
        return style == core::kStyleQuestionYesNoDefaultNo ? trustAnswer : core::kButtonOk;
    }
    void processPendingEvents() override {
        console_.processPendingEvents();
        frmMain::processPendingEvents();
    }
    void waitForEvents(std::optional<std::chrono::milliseconds> limit, platform::NativeWaitHandle wake) override {
        console_.waitForEvents(limit, wake);
    }

private:
    platform::testing::ScriptedConsole& console_;
};

fs::path pathOf(const std::string& utf8) {
    return fs::path(widened(utf8));
}

std::string bytesOf(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::vector<std::string> filesIn(const fs::path& folder) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder)) {
        names.push_back(platform::testing::utf8Of(entry.path().filename()));
    }
    std::sort(names.begin(), names.end());
    return names;
}

// The window shown and filled as a user fills it for a server job with a generated request.
void fillForAServerJob(WatchedWindow& window, const std::string& site, const std::string& saveFolder) {
    window.Form_Load();
    ShowWindow(window.handle(), SW_SHOWNORMAL);
    window.setText(Control::cmb_MaxLen, "2048");
    window.setText(Control::txt_URL, site);
    window.setText(Control::txt_SavePath, saveFolder);
    SendMessageW(window.control(Control::opt_Type1), BM_CLICK, 0, 0);
    SendMessageW(window.control(Control::chk_AutoReq), BM_CLICK, 0, 0);
}

// A Linux path as Wine shows it on its drive for the root.
std::string windowsPathOf(std::string linuxPath) {
    std::replace(linuxPath.begin(), linuxPath.end(), '/', '\\');
    return "Z:" + linuxPath;
}

// The subject of a certificate as OpenSSL prints it in UTF-8, without "subject=".
std::string subjectOf(const fs::path& certificate, const std::string& programFolder) {
    const platform::testing::ShellResult shown = platform::testing::runShell(
        "openssl.exe x509 -in \"" + platform::testing::utf8Of(certificate) + "\" -noout -nameopt utf8 -subject",
        programFolder);
    return shown.output;
}

PCCERT_CONTEXT certificateOf(const fs::path& file) {
    const std::string pem = bytesOf(file);
    DWORD size = 0;
    if (!CryptStringToBinaryA(pem.data(), static_cast<DWORD>(pem.size()), CRYPT_STRING_BASE64HEADER, nullptr, &size,
                              nullptr, nullptr)) {
        return nullptr;
    }
    std::vector<BYTE> der(size);
    CryptStringToBinaryA(pem.data(), static_cast<DWORD>(pem.size()), CRYPT_STRING_BASE64HEADER, der.data(), &size,
                         nullptr, nullptr);
    return CertCreateCertificateContext(X509_ASN_ENCODING, der.data(), size);
}

// The purposes Windows takes a certificate of the store to be good for: with `flags` 0 those both of
// its extension and of the store's record; with CERT_FIND_PROP_ONLY_ENHKEY_USAGE_FLAG the record alone.
std::vector<std::string> purposesOf(PCCERT_CONTEXT certificate, DWORD flags) {
    DWORD size = 0;
    if (!CertGetEnhancedKeyUsage(certificate, flags, nullptr, &size)) {
        return {"(none read)"};
    }
    std::vector<BYTE> buffer(size);
    auto* usage = reinterpret_cast<CERT_ENHKEY_USAGE*>(buffer.data());
    if (!CertGetEnhancedKeyUsage(certificate, flags, usage, &size)) {
        return {"(none read)"};
    }
    return {usage->rgpszUsageIdentifier, usage->rgpszUsageIdentifier + usage->cUsageIdentifier};
}

// The trusted CA in the root store: trusted for TLS servers and clients alone, in the certificate and in
// the store's record, so that Windows takes nothing signed under it for code or mail; and the job's own
// server certificate chains to it for a server.
void expectTrustedForTlsAlone(PCCERT_CONTEXT trusted, const fs::path& out) {
    const std::vector<std::string> tls{szOID_PKIX_KP_SERVER_AUTH, szOID_PKIX_KP_CLIENT_AUTH};
    EXPECT_EQ(purposesOf(trusted, CERT_FIND_PROP_ONLY_ENHKEY_USAGE_FLAG), tls);
    EXPECT_EQ(purposesOf(trusted, 0), tls);

    LPSTR serverAuthentication[] = {const_cast<LPSTR>(szOID_PKIX_KP_SERVER_AUTH)};
    CERT_CHAIN_PARA parameters{};
    parameters.cbSize = sizeof parameters;
    parameters.RequestedUsage.dwType = USAGE_MATCH_TYPE_AND;
    parameters.RequestedUsage.Usage.cUsageIdentifier = 1;
    parameters.RequestedUsage.Usage.rgpszUsageIdentifier = serverAuthentication;
    PCCERT_CONTEXT server = certificateOf(out / "server.cer");
    ASSERT_NE(server, nullptr);
    PCCERT_CHAIN_CONTEXT chain = nullptr;
    ASSERT_TRUE(CertGetCertificateChain(nullptr, server, nullptr, nullptr, &parameters, 0, nullptr, &chain));
    const DWORD errors = chain->TrustStatus.dwErrorStatus;
    EXPECT_EQ(errors & (CERT_TRUST_IS_NOT_VALID_FOR_USAGE | CERT_TRUST_IS_UNTRUSTED_ROOT | CERT_TRUST_IS_PARTIAL_CHAIN |
                        CERT_TRUST_IS_NOT_SIGNATURE_VALID),
              0u)
        << std::hex << errors;
    CertFreeCertificateChain(chain);
    CertFreeCertificateContext(server);
}

// A program folder as the zip lays it, at `programFolder`: openssl.exe, openssl.cnf and a CA database
// that starts out empty.
fs::path laidProgramFolder(const std::string& programFolder) {
    const fs::path pf = pathOf(programFolder);
    fs::create_directories(pf);
    const fs::path built = pathOf(windowsPathOf(PELLOMIR_TEST_PROGRAM_FOLDER));
    fs::copy_file(built / "openssl.exe", pf / "openssl.exe");
    fs::copy_file(built / "openssl.cnf", pf / "openssl.cnf");
    std::ofstream(pf / "ca.db.index", std::ios::binary);
    std::ofstream(pf / "ca.db.serial", std::ios::binary) << "01\n";
    return pf;
}

// A whole job for `site` with the program folder named `folderName`, exporting into `saveFolder`. Each
// test has a site of its own: trusting a site's CA replaces what the root store holds under its name.
void runWholeJob(const std::string& folderName, const std::string& saveFolder, const std::string& site) {
    platform::testing::TempFolder root;
    const std::string programFolder = root.path() + "\\" + folderName;
    const fs::path pf = laidProgramFolder(programFolder);
    const std::string indexBefore = bytesOf(pf / "ca.db.index");
    const fs::path out = pathOf(saveFolder) / site;
    fs::remove_all(out);
    fs::create_directories(pathOf(saveFolder));

    platform::win32::Win32Services services(programFolder);
    platform::testing::ScriptedConsole console(personAtTheConsole(site));
    WatchedWindow window(services.services, programFolder, console);
    ASSERT_NE(window.handle(), nullptr);
    fillForAServerJob(window, site, saveFolder);

    SendMessageW(window.control(Control::cmd_Create), BM_CLICK, 0, 0);
    const std::string script = programFolder + "\\UserSign.bat";
    ASSERT_FALSE(window.messages.empty()) << console.transcript();
    ASSERT_NE(window.messages.back().find(core::texts::kSigningPromptFirst), std::string::npos)
        << window.messages.back() << console.transcript();
    EXPECT_NE(window.messages.back().find(script), std::string::npos) << window.messages.back();

    // The user runs the signing script from the program folder.
    const platform::HostConventions& host = platform::HostConventions::windows();
    platform::testing::ScriptedConsole signer(personAtTheConsole(site));
    const std::string laidSerial = bytesOf(pf / "ca.db.serial");
    const platform::RunOutcome signing = platform::RunAndWait(
        services.runner, signer, host.interpreterPrefix("Windows 7"), host.interpreterCommand(host.quotedPath(script)));
    ASSERT_EQ(signing.exitCode, 0) << signer.transcript();
    ASSERT_TRUE(fs::exists(pf / "server.crt")) << signer.transcript();

    window.trustAnswer = core::kButtonYes;
    SendMessageW(window.control(Control::cmd_Sign), BM_CLICK, 0, 0);
    ASSERT_GE(window.messages.size(), 3u);
    ASSERT_EQ(window.messages[window.messages.size() - 3], core::texts::kCompleted) << console.transcript();
    EXPECT_TRUE(window.messages[window.messages.size() - 2].starts_with(core::texts::kTrustQuestionBefore));
    EXPECT_EQ(window.messages.back(), std::string(core::texts::kTrustAddedBefore) + site +
                                          std::string(core::texts::kTrustAddedAfter) + "\r\n" +
                                          std::string(core::texts::kTrustStoreWindowsUserRoot));
    {
        // Yes put the exported CA into the current user's root store; the test takes it out again.
        PCCERT_CONTEXT exported = certificateOf(pathOf(saveFolder) / site / "client.crt");
        ASSERT_NE(exported, nullptr);
        HCERTSTORE rootStore = CertOpenSystemStoreW(0, L"ROOT");
        ASSERT_NE(rootStore, nullptr);
        PCCERT_CONTEXT found =
            CertFindCertificateInStore(rootStore, X509_ASN_ENCODING, 0, CERT_FIND_EXISTING, exported, nullptr);
        EXPECT_NE(found, nullptr) << "the CA is in the current user's root store";
        if (found != nullptr) {
            expectTrustedForTlsAlone(found, out);
            CertDeleteCertificateFromStore(found);
        }
        CertFreeCertificateContext(exported);
        CertCloseStore(rootStore, 0);
    }

    // The signing's copy of the certificate is named by its serial, which the run wrote.
    const platform::testing::ShellResult serial = platform::testing::runShell(
        "openssl.exe x509 -in \"" + saveFolder + "\\" + site + "\\server.cer\" -noout -serial", programFolder);
    ASSERT_TRUE(serial.output.starts_with("serial=")) << serial.output;
    const std::string serialHex = serial.output.substr(7, serial.output.find_first_of("\r\n") - 7);
    EXPECT_EQ(filesIn(out), (std::vector<std::string>{serialHex + ".pem", "client.cer", "client.crt", "client.key",
                                                      "client.pfx", "privkey.pem", "server.cer", "server.crt",
                                                      "server.csr", "server.key", "server.pfx"}));
    EXPECT_EQ(bytesOf(out / "privkey.pem"), bytesOf(out / "server.key"));
    const std::string cer = bytesOf(out / "server.cer");
    EXPECT_TRUE(cer.starts_with("-----BEGIN CERTIFICATE-----\r\n")) << cer;
    EXPECT_TRUE(cer.ends_with("-----END CERTIFICATE-----\r\n")) << cer;

    // The program folder keeps only what belongs beside the program.
    EXPECT_EQ(filesIn(pf),
              (std::vector<std::string>{"UserSign.bat", "ca.db.index", "ca.db.serial", "openssl.cnf", "openssl.exe"}));
    // The CA database as the job laid it before the signing, which took a random serial of its own.
    EXPECT_EQ(bytesOf(pf / "ca.db.index"), indexBefore);
    EXPECT_EQ(bytesOf(pf / "ca.db.serial"), laidSerial);
    EXPECT_NE(laidSerial, serialHex + "\n");
    EXPECT_TRUE(IsWindowEnabled(window.control(Control::cmd_Create)));

    // What was typed in Chinese at the organisation's question is in both certificates, as UTF-8.
    for (const char* certificate : {"client.crt", "server.cer"}) {
        const std::string subject = subjectOf(out / certificate, programFolder);
        EXPECT_NE(subject.find("O=範例公司,"), std::string::npos) << certificate << ": " << subject;
    }
    // The prompts name the files alone: the program folder is the commands' own.
    const std::string transcript = console.transcript() + signer.transcript();
    for (const char* prompt : {"Enter pass phrase for ca.key:", "Enter pass phrase for server.key:"}) {
        EXPECT_NE(transcript.find(prompt), std::string::npos) << prompt << "\n" << transcript;
    }
    EXPECT_EQ(transcript.find(folderName), std::string::npos) << transcript;
}

TEST(WindowsWholeJob, ClientAndServerCertificatesAreSignedExportedAndTheProgramFolderTidied) {
    // The program folder named in Chinese with a blank and brackets, as a user unpacks it.
    runWholeJob("程式 資料夾 (1)", windowsPathOf(PELLOMIR_TEST_EXPORT_FOLDER), kHost);
}

TEST(WindowsWholeJob, AProgramFolderNamedOutsideTheCodePageWorksAsWell) {
    // Simplified characters, which code page 950 has no place for.
    platform::testing::TempFolder saves;
    runWholeJob("测试", saves.path(), "folder.pellomir.test");
}

// The DER of each certificate of the current user's own root certificates under the friendly name
// `name`; with `remove`, they are taken out too. Wine keeps a certificate deleted through the system store.
std::vector<std::string> usersRootCertificatesNamed(const std::string& name, bool remove = false) {
    std::vector<std::string> named;
    HCERTSTORE store = CertOpenStore(CERT_STORE_PROV_SYSTEM_REGISTRY_W, 0, 0, CERT_SYSTEM_STORE_CURRENT_USER, L"Root");
    std::vector<PCCERT_CONTEXT> found;
    for (PCCERT_CONTEXT each = nullptr; store != nullptr && (each = CertEnumCertificatesInStore(store, each));) {
        wchar_t friendly[128] = {};
        DWORD size = sizeof friendly;
        if (CertGetCertificateContextProperty(each, CERT_FRIENDLY_NAME_PROP_ID, friendly, &size) &&
            friendly == widened(name)) {
            named.emplace_back(reinterpret_cast<const char*>(each->pbCertEncoded), each->cbCertEncoded);
            found.push_back(CertDuplicateCertificateContext(each));
        }
    }
    for (PCCERT_CONTEXT each : found) {
        if (remove) {
            CertDeleteCertificateFromStore(each);
        } else {
            CertFreeCertificateContext(each);
        }
    }
    if (store != nullptr) {
        CertCloseStore(store, 0);
    }
    return named;
}

std::string derOf(const fs::path& certificate) {
    PCCERT_CONTEXT context = certificateOf(certificate);
    if (context == nullptr) {
        return {};
    }
    std::string der(reinterpret_cast<const char*>(context->pbCertEncoded), context->cbCertEncoded);
    CertFreeCertificateContext(context);
    return der;
}

// A site's three jobs in one window, each trusted: a new CA, the same CA signing again, and a new CA
// again, which replaces the first. The user's root store holds one certificate under the host's name
// after each, the latest job's.
TEST(WindowsWholeJob, ThreeJobsOfASiteLeaveOneCaUnderItsNameInTheRootStore) {
    // A site of its own: the other jobs trust theirs meanwhile.
    const std::string site = "renew.pellomir.test";
    usersRootCertificatesNamed(site, true);
    platform::testing::TempFolder root;
    const std::string programFolder = root.path() + "\\程式";
    const fs::path pf = laidProgramFolder(programFolder);
    platform::testing::TempFolder saves;
    const fs::path out = pathOf(saves.path()) / site;

    // Enter at the names: the CA's and the server's own defaults.
    const auto person = [] {
        return platform::testing::consoleRules(
            "pass phrase => correct horse battery\nCountry Name => TW\nState or Province Name => \n"
            "Locality Name => \nOrganization Name => \nOrganizational Unit Name => \nCommon Name => \n"
            "Email Address => \nA challenge password => \nAn optional company name => \n"
            "Sign the certificate? => y\ncommit? => y\nExport Password => export pfx 2026\nPress any key => \n");
    };
    platform::win32::Win32Services services(programFolder);
    platform::testing::ScriptedConsole console(person());
    WatchedWindow window(services.services, programFolder, console);
    ASSERT_NE(window.handle(), nullptr);
    fillForAServerJob(window, site, saves.path());
    window.trustAnswer = core::kButtonYes;

    struct Step {
        const char* name;
        int renewalAnswer;
        bool asked;
        const char* report;
    };
    const Step steps[] = {
        {"a new CA", core::kButtonNo, false, core::texts::kTrustAddedBefore.data()},
        {"the same CA again", core::kButtonYes, true, core::texts::kTrustAlreadyTrusted.data()},
        {"a new CA again", core::kButtonNo, true, core::texts::kTrustAddedBefore.data()},
    };
    std::string firstCa;
    for (const Step& step : steps) {
        SCOPED_TRACE(step.name);
        window.renewalAnswer = step.renewalAnswer;
        window.messages.clear();
        SendMessageW(window.control(Control::cmd_Create), BM_CLICK, 0, 0);
        ASSERT_FALSE(window.messages.empty()) << console.transcript();
        EXPECT_EQ(window.messages.front().starts_with(site + std::string(core::texts::kRenewalQuestionBefore)),
                  step.asked)
            << window.messages.front();
        ASSERT_NE(window.messages.back().find(core::texts::kSigningPromptFirst), std::string::npos)
            << window.messages.back() << console.transcript();
        const platform::HostConventions& host = platform::HostConventions::windows();
        platform::testing::ScriptedConsole signer(person());
        const platform::RunOutcome signing =
            platform::RunAndWait(services.runner, signer, host.interpreterPrefix("Windows 7"),
                                 host.interpreterCommand(host.quotedPath(programFolder + "\\UserSign.bat")));
        ASSERT_EQ(signing.exitCode, 0) << signer.transcript();
        SendMessageW(window.control(Control::cmd_Sign), BM_CLICK, 0, 0);
        ASSERT_GE(window.messages.size(), 3u);
        ASSERT_EQ(window.messages[window.messages.size() - 3], core::texts::kCompleted) << console.transcript();
        const std::string& question = window.messages[window.messages.size() - 2];
        EXPECT_EQ(question.find("這台電腦已信任 " + site + " 先前的 CA") != std::string::npos,
                  firstCa.size() > 0 && step.renewalAnswer == core::kButtonNo)
            << question;
        EXPECT_TRUE(window.messages.back().starts_with(step.report)) << window.messages.back();
        const std::string ca = derOf(out / "client.crt");
        ASSERT_FALSE(ca.empty());
        EXPECT_EQ(usersRootCertificatesNamed(site), std::vector<std::string>{ca}) << "the latest CA, alone";
        EXPECT_EQ(ca == firstCa, step.renewalAnswer == core::kButtonYes) << "a renewal keeps the CA";
        if (firstCa.empty()) {
            firstCa = ca;
        }
    }
    usersRootCertificatesNamed(site, true);
}

}  // namespace
}  // namespace pellomir::app::win32
