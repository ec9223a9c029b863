// server.pfx as the signing completion makes it, imported with the CryptoAPI into the current user's
// certificate store, as Windows' certificate import and IIS take it. The key, the CA, the request and
// the signed certificate come from the real openssl.exe with the program's own configuration, command
// lines and signing script; only the pass phrases are given on the command lines instead of typed.
#include <windows.h>

#include <wincrypt.h>

#include <gtest/gtest.h>

#include <string>

#include "core/certificate_blocks.h"
#include "core/command_lines.h"
#include "core/file_names.h"
#include "core/signing_script.h"
#include "platform/host_conventions.h"
#include "platform/win32/wide_text.h"
#include "platform/win32/win32_clock.h"
#include "platform/win32/win32_file_system.h"
#include "platform/win32/win32_trust_store.h"
#include "tests/support/system_test_support.h"

namespace pellomir::platform::win32 {
namespace {

using testing::runShell;
using testing::ShellResult;
using testing::TempFolder;
namespace names = core::names;

constexpr const char* kHost = "www.pellomir.test";
constexpr const char* kCaPassPhrase = "ca pass";
constexpr const char* kServerPassPhrase = "server pass";
constexpr const wchar_t* kExportPassword = L"export pass";

// A certificate store or context, closed or freed at the end of the scope.
struct StoreHandle {
    HCERTSTORE store = nullptr;
    ~StoreHandle() {
        if (store != nullptr) {
            ::CertCloseStore(store, 0);
        }
    }
};
struct CertificateHandle {
    PCCERT_CONTEXT context = nullptr;
    ~CertificateHandle() {
        if (context != nullptr) {
            ::CertFreeCertificateContext(context);
        }
    }
};

std::string errorText(const char* what) {
    return std::string(what) + " failed with error " + std::to_string(::GetLastError());
}

PCCERT_CONTEXT findBySubject(HCERTSTORE store, const char* subject) {
    const std::wstring wide = widened(subject);
    return ::CertFindCertificateInStore(store, X509_ASN_ENCODING | PKCS_7_ASN_ENCODING, 0, CERT_FIND_SUBJECT_STR_W,
                                        wide.c_str(), nullptr);
}

// The subjects of the store's certificates, for the failure messages.
std::string subjectsIn(HCERTSTORE store) {
    std::string subjects;
    for (PCCERT_CONTEXT each = nullptr; (each = ::CertEnumCertificatesInStore(store, each)) != nullptr;) {
        wchar_t subject[256];
        ::CertNameToStrW(X509_ASN_ENCODING, &each->pCertInfo->Subject, CERT_SIMPLE_NAME_STR, subject, 256);
        subjects += "[" + narrowed(subject) + "] ";
    }
    return subjects;
}

// The certificate of a PEM text, as ca.crt holds it.
PCCERT_CONTEXT certificateOf(const std::string& pem) {
    DWORD size = 0;
    const auto length = static_cast<DWORD>(pem.size());
    if (!::CryptStringToBinaryA(pem.data(), length, CRYPT_STRING_BASE64HEADER, nullptr, &size, nullptr, nullptr)) {
        return nullptr;
    }
    std::string der(size, '\0');
    auto* bytes = reinterpret_cast<BYTE*>(der.data());
    if (!::CryptStringToBinaryA(pem.data(), length, CRYPT_STRING_BASE64HEADER, bytes, &size, nullptr, nullptr)) {
        return nullptr;
    }
    return ::CertCreateCertificateContext(X509_ASN_ENCODING, bytes, size);
}

bool hasKeyProviderInfo(PCCERT_CONTEXT certificate) {
    DWORD size = 0;
    return ::CertGetCertificateContextProperty(certificate, CERT_KEY_PROV_INFO_PROP_ID, nullptr, &size) != FALSE;
}

// The public half of the private key that the store gives for `certificate`, compared with the
// certificate's own public key: the key that came with the certificate is the one that belongs to it.
::testing::AssertionResult privateKeyMatches(PCCERT_CONTEXT certificate) {
    HCRYPTPROV_OR_NCRYPT_KEY_HANDLE key = 0;
    DWORD keySpec = 0;
    BOOL mustFree = FALSE;
    if (!::CryptAcquireCertificatePrivateKey(certificate, 0, nullptr, &key, &keySpec, &mustFree)) {
        return ::testing::AssertionFailure() << errorText("CryptAcquireCertificatePrivateKey");
    }
    // Wine records the provider's key kinds, both bits, for the key it imported as the exchange key.
    if (keySpec == (AT_KEYEXCHANGE | AT_SIGNATURE)) {
        keySpec = AT_KEYEXCHANGE;
    }
    DWORD size = 0;
    ::CryptExportPublicKeyInfo(key, keySpec, X509_ASN_ENCODING, nullptr, &size);
    std::string buffer(size, '\0');
    auto* publicKey = reinterpret_cast<PCERT_PUBLIC_KEY_INFO>(buffer.data());
    const bool exported = size > 0 && ::CryptExportPublicKeyInfo(key, keySpec, X509_ASN_ENCODING, publicKey, &size);
    const std::string exportError = exported ? std::string() : errorText("CryptExportPublicKeyInfo");
    const bool matches = exported && ::CertComparePublicKeyInfo(X509_ASN_ENCODING, publicKey,
                                                                &certificate->pCertInfo->SubjectPublicKeyInfo);
    if (mustFree && keySpec != CERT_NCRYPT_KEY_SPEC) {
        ::CryptReleaseContext(key, 0);
    }
    if (!exported) {
        return ::testing::AssertionFailure() << exportError;
    }
    return matches ? ::testing::AssertionSuccess()
                   : ::testing::AssertionFailure() << "another key than the certificate's";
}

// Removes the key container that the import made for the certificate's key.
void deleteKeyContainer(PCCERT_CONTEXT certificate) {
    DWORD size = 0;
    if (!::CertGetCertificateContextProperty(certificate, CERT_KEY_PROV_INFO_PROP_ID, nullptr, &size)) {
        return;
    }
    std::string buffer(size, '\0');
    auto* info = reinterpret_cast<PCRYPT_KEY_PROV_INFO>(buffer.data());
    if (::CertGetCertificateContextProperty(certificate, CERT_KEY_PROV_INFO_PROP_ID, info, &size)) {
        HCRYPTPROV gone = 0;
        ::CryptAcquireContextW(&gone, info->pwszContainerName, info->pwszProvName, info->dwProvType,
                               (info->dwFlags & CRYPT_MACHINE_KEYSET) | CRYPT_DELETEKEYSET);
    }
}

// A program folder as the build lays it, where a client-and-server job has run up to its completion:
// ca.key and ca.crt, server.key, a request for the site, the signed server.crt and its server.cer,
// and then server.pfx by the completion's own command line.
class ServerPfx : public ::testing::Test {
protected:
    void SetUp() override {
        const std::string built = PELLOMIR_TEST_PROGRAM_FOLDER;
        ASSERT_TRUE(files.createFolder(folder));
        ASSERT_TRUE(files.copyFile(built + "\\openssl.exe", in(host.toolName)));
        ASSERT_TRUE(files.copyFile(built + "\\openssl.cnf", in(names::kConfig)));
        ASSERT_TRUE(files.writeFile(in(names::kCaDatabaseIndex), ""));
        ASSERT_TRUE(files.writeFile(in(names::kCaDatabaseSerial), "01\n"));
        ASSERT_TRUE(files.writeFile(in(names::kHostConfig), core::hostConfig({std::string("DNS:") + kHost})));

        ASSERT_NO_FATAL_FAILURE(run(newKey(names::kCaKey, kCaPassPhrase)));
        ASSERT_NO_FATAL_FAILURE(run(commands.selfSignedCertificate(365) + passOption("-passin", kCaPassPhrase) +
                                    " -subj \"/C=TW/O=Pellomir Test/CN=Pellomir Test CA\""));
        ASSERT_NO_FATAL_FAILURE(run(newKey(names::kServerKey, kServerPassPhrase)));
        ASSERT_NO_FATAL_FAILURE(run(commands.serverRequest() + passOption("-passin", kServerPassPhrase) +
                                    " -subj \"/C=TW/O=Pellomir Test/CN=" + kHost + "\""));
        ASSERT_NO_FATAL_FAILURE(sign());
        const auto signedCertificate = files.readFile(in(names::kServerCertificate));
        ASSERT_TRUE(signedCertificate.has_value());
        ASSERT_TRUE(files.writeFile(in(names::kServerCer), core::certificateBlocksOf(*signedCertificate)));

        ASSERT_NO_FATAL_FAILURE(run(commands.serverPfx(kHost) + passOption("-passin", kServerPassPhrase) +
                                    " -passout \"pass:" + narrowed(kExportPassword) + "\""));
        const auto pfx = files.readFile(in(names::kServerPfx));
        ASSERT_TRUE(pfx.has_value());
        pfxBytes = *pfx;
        ASSERT_FALSE(pfxBytes.empty());
    }

    std::string in(std::string_view name) const { return host.join(folder, name); }
    static std::string passOption(const char* option, const char* passPhrase) {
        return std::string(" ") + option + " \"pass:" + passPhrase + "\"";
    }
    // genrsa takes its options before the key length, which ends the command.
    std::string newKey(std::string_view keyFile, const char* passPhrase) const {
        std::string command = commands.newKey(keyFile, "2048");
        command.insert(command.rfind(' '), passOption("-passout", passPhrase));
        return command;
    }
    void run(const std::string& command) const {
        const ShellResult result = runShell(command, folder);
        ASSERT_EQ(result.status, 0) << command << "\n" << result.output;
    }
    // The signing script as the program writes it, with the CA's pass phrase and the answers to its
    // two questions on its signing command line.
    void sign() {
        const Date today = utcDateOf(Win32Clock().reading());
        std::string script = core::signingScript(host, today, addOneYear(today));
        const std::string signingEnd = " -out " + std::string(names::kServerCertificate);
        const auto at = script.find(signingEnd);
        ASSERT_NE(at, std::string::npos) << script;
        script.insert(at + signingEnd.size(), passOption("-passin", kCaPassPhrase) + " -batch");
        const std::string scriptPath = in(host.scriptName);
        ASSERT_TRUE(files.writeFile(scriptPath, script));
        ASSERT_NO_FATAL_FAILURE(run(host.quotedPath(scriptPath)));
    }

    CRYPT_DATA_BLOB blob() {
        return CRYPT_DATA_BLOB{static_cast<DWORD>(pfxBytes.size()), reinterpret_cast<BYTE*>(pfxBytes.data())};
    }

    const HostConventions& host = HostConventions::windows();
    TempFolder root;
    // Named in Chinese with a blank, as a program folder may be: the command lines quote it.
    std::string folder = root.path() + "\\程式 資料夾";
    Win32FileSystem files;
    core::CommandLines commands{host, folder};
    std::string pfxBytes;
};

TEST_F(ServerPfx, ImportsIntoTheUsersStoreWithTheKeyThatGoesWithTheCertificate) {
    CRYPT_DATA_BLOB data = blob();
    ASSERT_TRUE(::PFXIsPFXBlob(&data));
    StoreHandle imported{::PFXImportCertStore(&data, kExportPassword, CRYPT_USER_KEYSET)};
    ASSERT_NE(imported.store, nullptr) << errorText("PFXImportCertStore");

    CertificateHandle server{findBySubject(imported.store, kHost)};
    ASSERT_NE(server.context, nullptr) << "no server certificate in " << subjectsIn(imported.store);
    EXPECT_TRUE(hasKeyProviderInfo(server.context));
    EXPECT_TRUE(privateKeyMatches(server.context));
    const auto caText = files.readFile(in(names::kCaCertificate));
    ASSERT_TRUE(caText.has_value());
    CertificateHandle ca{certificateOf(*caText)};
    ASSERT_NE(ca.context, nullptr) << errorText("reading ca.crt");
    EXPECT_TRUE(::CertCompareCertificateName(X509_ASN_ENCODING, &server.context->pCertInfo->Issuer,
                                             &ca.context->pCertInfo->Subject));
    EXPECT_TRUE(::CryptVerifyCertificateSignatureEx(
        0, X509_ASN_ENCODING, CRYPT_VERIFY_CERT_SIGN_SUBJECT_CERT, const_cast<CERT_CONTEXT*>(server.context),
        CRYPT_VERIFY_CERT_SIGN_ISSUER_CERT, const_cast<CERT_CONTEXT*>(ca.context), 0, nullptr))
        << "ca.crt signed the imported certificate: " << errorText("CryptVerifyCertificateSignatureEx");

    // Into the user's own personal store, as the certificate import puts it, and from there with its key.
    StoreHandle personal{::CertOpenStore(CERT_STORE_PROV_SYSTEM_W, 0, 0, CERT_SYSTEM_STORE_CURRENT_USER, L"My")};
    ASSERT_NE(personal.store, nullptr) << errorText("CertOpenStore");
    CertificateHandle added;
    ASSERT_TRUE(::CertAddCertificateContextToStore(personal.store, server.context, CERT_STORE_ADD_REPLACE_EXISTING,
                                                   &added.context))
        << errorText("CertAddCertificateContextToStore");
    {
        CertificateHandle stored{findBySubject(personal.store, kHost)};
        if (stored.context != nullptr) {
            EXPECT_TRUE(privateKeyMatches(stored.context));
        } else {
            ADD_FAILURE() << "not in the personal store: " << subjectsIn(personal.store);
        }
    }
    // The prefix keeps neither the certificate nor its key.
    deleteKeyContainer(server.context);
    ::CertDeleteCertificateFromStore(::CertDuplicateCertificateContext(added.context));
}

// Wine's import keeps only the certificates that lead from the key to its issuers and leaves a
// self-signed one out, and it drops the friendly name (Windows imports every certificate of the file,
// and lists the server's under its name). What the file holds is seen with openssl.exe instead.
TEST_F(ServerPfx, HoldsTheServerCertificateUnderTheHostNameAndTheCaCertificate) {
    const std::string contents = in("contents.pem");
    ASSERT_NO_FATAL_FAILURE(
        run(host.quotedPath(in(host.toolName)) + " pkcs12 -in " + host.quotedPath(in(names::kServerPfx)) +
            " -nokeys -passin \"pass:" + narrowed(kExportPassword) + "\" -out " + host.quotedPath(contents)));
    const auto contentsText = files.readFile(contents);
    const auto serverText = files.readFile(in(names::kServerCer));
    const auto caText = files.readFile(in(names::kCaCertificate));
    ASSERT_TRUE(contentsText && serverText && caText);
    EXPECT_EQ(core::certificateBlocksOf(*contentsText),
              core::certificateBlocksOf(*serverText) + core::certificateBlocksOf(*caText));
    EXPECT_NE(contentsText->find(std::string("friendlyName: ") + kHost), std::string::npos) << *contentsText;
}

TEST_F(ServerPfx, AWrongPasswordIsRefused) {
    CRYPT_DATA_BLOB data = blob();
    for (const wchar_t* password : {L"export pas", L"", L"EXPORT PASS"}) {
        SCOPED_TRACE(narrowed(password));
        StoreHandle imported{::PFXImportCertStore(&data, password, CRYPT_USER_KEYSET)};
        EXPECT_EQ(imported.store, nullptr);
    }
}

// The job's CA goes into the current user's root store through the CryptoAPI, named by the host, and
// is found there again through the store and its registry key; the test takes it out again.
TEST_F(ServerPfx, TheCaGoesIntoTheCurrentUsersRootStoreUnderTheHostsName) {
    // A site of its own: trusting a site's CA replaces what the store holds under its name, and other
    // tests trust theirs meanwhile.
    const char* site = "root.pellomir.test";
    const auto outcomes = Win32TrustStore().trustCertificateAuthority(in(names::kCaCertificate), site);
    ASSERT_EQ(outcomes.size(), 1u);
    EXPECT_EQ(outcomes[0].store, TrustOutcome::Store::windowsUserRoot);
    ASSERT_EQ(outcomes[0].result, TrustOutcome::Result::added) << outcomes[0].detail;

    const auto pem = files.readFile(in(names::kCaCertificate));
    ASSERT_TRUE(pem.has_value());
    DWORD size = 0;
    ASSERT_TRUE(CryptStringToBinaryA(pem->data(), static_cast<DWORD>(pem->size()), CRYPT_STRING_BASE64HEADER, nullptr,
                                     &size, nullptr, nullptr));
    std::string der(size, '\0');
    CryptStringToBinaryA(pem->data(), static_cast<DWORD>(pem->size()), CRYPT_STRING_BASE64HEADER,
                         reinterpret_cast<BYTE*>(der.data()), &size, nullptr, nullptr);
    BYTE thumbprint[20];
    DWORD thumbprintSize = sizeof thumbprint;
    ASSERT_TRUE(CryptHashCertificate(0, CALG_SHA1, 0, reinterpret_cast<const BYTE*>(der.data()), size, thumbprint,
                                     &thumbprintSize));

    StoreHandle root{CertOpenSystemStoreW(0, L"ROOT")};
    ASSERT_NE(root.store, nullptr);
    CRYPT_HASH_BLOB hash{thumbprintSize, thumbprint};
    PCCERT_CONTEXT found =
        CertFindCertificateInStore(root.store, X509_ASN_ENCODING, 0, CERT_FIND_SHA1_HASH, &hash, nullptr);
    ASSERT_NE(found, nullptr) << "in the store";
    wchar_t name[128] = {};
    DWORD nameSize = sizeof name;
    EXPECT_TRUE(CertGetCertificateContextProperty(found, CERT_FRIENDLY_NAME_PROP_ID, name, &nameSize));
    EXPECT_EQ(narrowed(name), site);

    std::wstring key = L"Software\\Microsoft\\SystemCertificates\\Root\\Certificates\\";
    for (const BYTE byte : thumbprint) {
        wchar_t digits[3];
        swprintf(digits, 3, L"%02X", byte);
        key += digits;
    }
    HKEY opened = nullptr;
    EXPECT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, key.c_str(), 0, KEY_READ, &opened), ERROR_SUCCESS)
        << "the current user's own store, no administrator needed";
    if (opened != nullptr) {
        RegCloseKey(opened);
    }
    EXPECT_TRUE(CertDeleteCertificateFromStore(found));
}

}  // namespace
}  // namespace pellomir::platform::win32

namespace pellomir::platform::win32 {
namespace {

// The current user's own root certificates; Wine keeps a certificate deleted through the system store.
HCERTSTORE usersOwnRoot() {
    return ::CertOpenStore(CERT_STORE_PROV_SYSTEM_REGISTRY_W, 0, 0, CERT_SYSTEM_STORE_CURRENT_USER, L"Root");
}

// The certificates of the store whose friendly name is `name`, each a context for the caller to free.
std::vector<PCCERT_CONTEXT> certificatesNamed(HCERTSTORE store, const char* name) {
    std::vector<PCCERT_CONTEXT> named;
    for (PCCERT_CONTEXT each = nullptr; store != nullptr && (each = ::CertEnumCertificatesInStore(store, each));) {
        wchar_t friendly[128] = {};
        DWORD size = sizeof friendly;
        if (::CertGetCertificateContextProperty(each, CERT_FRIENDLY_NAME_PROP_ID, friendly, &size) &&
            narrowed(friendly) == name) {
            named.push_back(::CertDuplicateCertificateContext(each));
        }
    }
    return named;
}

// The DER of each certificate of the current user's root store whose friendly name is `name`.
std::vector<std::string> rootCertificatesNamed(const char* name) {
    StoreHandle root{usersOwnRoot()};
    std::vector<std::string> named;
    for (PCCERT_CONTEXT each : certificatesNamed(root.store, name)) {
        named.emplace_back(reinterpret_cast<const char*>(each->pbCertEncoded), each->cbCertEncoded);
        ::CertFreeCertificateContext(each);
    }
    return named;
}

std::string derOf(const std::string& pem) {
    CertificateHandle certificate{certificateOf(pem)};
    return certificate.context == nullptr
               ? std::string()
               : std::string(reinterpret_cast<const char*>(certificate.context->pbCertEncoded),
                             certificate.context->cbCertEncoded);
}

// Puts a certificate under `name` the way an earlier program did, beside whatever is there.
void addBeside(const std::string& pem, const char* name) {
    CertificateHandle certificate{certificateOf(pem)};
    ASSERT_NE(certificate.context, nullptr);
    std::wstring wide = widened(name);
    CRYPT_DATA_BLOB nameBlob{static_cast<DWORD>((wide.size() + 1) * sizeof(wchar_t)),
                             reinterpret_cast<BYTE*>(wide.data())};
    ASSERT_TRUE(::CertSetCertificateContextProperty(certificate.context, CERT_FRIENDLY_NAME_PROP_ID, 0, &nameBlob));
    StoreHandle root{CertOpenSystemStoreW(0, L"ROOT")};
    ASSERT_TRUE(::CertAddCertificateContextToStore(root.store, certificate.context, CERT_STORE_ADD_NEW, nullptr))
        << errorText("CertAddCertificateContextToStore");
}

void removeEveryNamed(const char* name) {
    StoreHandle root{usersOwnRoot()};
    for (PCCERT_CONTEXT each : certificatesNamed(root.store, name)) {
        ::CertDeleteCertificateFromStore(each);
    }
}

// A site's three jobs, each trusted: a new CA, the same CA again (a renewal), another new CA. The store
// holds one certificate under the host's name after each, the latest; an earlier program's two under the
// name become one as well.
TEST_F(ServerPfx, TrustingAgainReplacesTheSitesCaInsteadOfStackingIt) {
    const char* site = "again.pellomir.test";  // of its own, as above
    removeEveryNamed(site);
    ASSERT_NO_FATAL_FAILURE(run(host.quotedPath(in(host.toolName)) +
                                " req -config openssl.cnf -new -x509 -days 30 -newkey rsa:2048 -nodes -keyout "
                                "other.key -out other.crt -subj \"/CN=Another CA\""));
    const auto first = files.readFile(in(names::kCaCertificate));
    const auto other = files.readFile(in("other.crt"));
    ASSERT_TRUE(first && other);
    Win32TrustStore trust;

    EXPECT_FALSE(trust.holdsAnotherUnder(in(names::kCaCertificate), site)) << "nothing there yet";
    auto outcomes = trust.trustCertificateAuthority(in(names::kCaCertificate), site);
    ASSERT_EQ(outcomes.size(), 1u);
    EXPECT_EQ(outcomes[0].result, TrustOutcome::Result::added) << outcomes[0].detail;
    EXPECT_EQ(rootCertificatesNamed(site), std::vector<std::string>{derOf(*first)});

    EXPECT_FALSE(trust.holdsAnotherUnder(in(names::kCaCertificate), site));
    outcomes = trust.trustCertificateAuthority(in(names::kCaCertificate), site);
    EXPECT_EQ(outcomes[0].result, TrustOutcome::Result::alreadyTrusted) << outcomes[0].detail;
    EXPECT_EQ(rootCertificatesNamed(site), std::vector<std::string>{derOf(*first)});

    EXPECT_TRUE(trust.holdsAnotherUnder(in("other.crt"), site)) << "the question says it replaces the first";
    outcomes = trust.trustCertificateAuthority(in("other.crt"), site);
    EXPECT_EQ(outcomes[0].result, TrustOutcome::Result::added) << outcomes[0].detail;
    EXPECT_EQ(rootCertificatesNamed(site), std::vector<std::string>{derOf(*other)});

    ASSERT_NO_FATAL_FAILURE(addBeside(*first, site));
    ASSERT_EQ(rootCertificatesNamed(site).size(), 2u);
    outcomes = trust.trustCertificateAuthority(in("other.crt"), site);
    EXPECT_EQ(outcomes[0].result, TrustOutcome::Result::added) << outcomes[0].detail;
    EXPECT_EQ(rootCertificatesNamed(site), std::vector<std::string>{derOf(*other)});
    removeEveryNamed(site);
}

}  // namespace
}  // namespace pellomir::platform::win32
