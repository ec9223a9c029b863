#include "platform/win32/win32_trust_store.h"

#include <windows.h>
// After windows.h, whose types it uses.
#include <wincrypt.h>

#include <algorithm>
#include <cstdio>
#include <iterator>
#include <optional>
#include <vector>

#include "platform/win32/system_library.h"
#include "platform/win32/wide_text.h"

namespace pellomir::platform::win32 {
namespace {

std::optional<std::string> readWhole(const std::string& path) {
    const std::wstring wide = widened(path);
    if (wide.empty()) {
        return std::nullopt;
    }
    HANDLE file = ::CreateFileW(wide.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        return std::nullopt;
    }
    std::string bytes;
    char buffer[4096];
    DWORD got = 0;
    while (::ReadFile(file, buffer, sizeof buffer, &got, nullptr) && got > 0) {
        bytes.append(buffer, got);
    }
    ::CloseHandle(file);
    return bytes;
}

// What Windows says about an error, in the system's own language, with its code.
std::string systemMessage(DWORD code) {
    wchar_t* text = nullptr;
    const DWORD length =
        ::FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                         nullptr, code, 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
    std::wstring message = length > 0 && text != nullptr ? std::wstring(text, length) : std::wstring();
    ::LocalFree(text);
    while (!message.empty() && (message.back() == L'\r' || message.back() == L'\n' || message.back() == L' ')) {
        message.pop_back();
    }
    char hex[16];
    std::snprintf(hex, sizeof hex, "0x%08lX", static_cast<unsigned long>(code));
    return message.empty() ? std::string(hex) : narrowed(message) + " (" + hex + ")";
}

// crypt32 is loaded when a CA is first trusted, not at the program's start.
struct Crypt32 {
    template <typename Function>
    static Function named(const char* name) {
        return systemFunctionAs<Function>(L"crypt32.dll", name);
    }
    decltype(&::CryptStringToBinaryA) stringToBinary = named<decltype(stringToBinary)>("CryptStringToBinaryA");
    decltype(&::CertCreateCertificateContext) createContext =
        named<decltype(createContext)>("CertCreateCertificateContext");
    decltype(&::CertSetCertificateContextProperty) setProperty =
        named<decltype(setProperty)>("CertSetCertificateContextProperty");
    decltype(&::CertOpenSystemStoreW) openSystemStore = named<decltype(openSystemStore)>("CertOpenSystemStoreW");
    decltype(&::CertOpenStore) openStore = named<decltype(openStore)>("CertOpenStore");
    decltype(&::CertAddCertificateContextToStore) addToStore =
        named<decltype(addToStore)>("CertAddCertificateContextToStore");
    decltype(&::CertCloseStore) closeStore = named<decltype(closeStore)>("CertCloseStore");
    decltype(&::CertFreeCertificateContext) freeContext = named<decltype(freeContext)>("CertFreeCertificateContext");
    decltype(&::CertEnumCertificatesInStore) enumerate = named<decltype(enumerate)>("CertEnumCertificatesInStore");
    decltype(&::CertGetCertificateContextProperty) getProperty =
        named<decltype(getProperty)>("CertGetCertificateContextProperty");
    decltype(&::CertDuplicateCertificateContext) duplicate =
        named<decltype(duplicate)>("CertDuplicateCertificateContext");
    decltype(&::CertDeleteCertificateFromStore) deleteFromStore =
        named<decltype(deleteFromStore)>("CertDeleteCertificateFromStore");
    decltype(&::CryptEncodeObject) encodeObject = named<decltype(encodeObject)>("CryptEncodeObject");

    bool complete() const {
        return stringToBinary && createContext && setProperty && openSystemStore && openStore && addToStore &&
               closeStore && freeContext && enumerate && getProperty && duplicate && deleteFromStore && encodeObject;
    }
};

const Crypt32& crypt32() {
    static const Crypt32 functions;
    return functions;
}

// The current user's own root certificates, where an added CA goes: the system store "ROOT" shows the
// machine's too, and a certificate deleted through it stays in the registry under Wine.
HCERTSTORE openUsersOwnRoot() {
    return crypt32().openStore(CERT_STORE_PROV_SYSTEM_REGISTRY_W, 0, 0, CERT_SYSTEM_STORE_CURRENT_USER, L"Root");
}

// The DER of the PEM file; nothing, with the system's word in `detail`, when it cannot be read.
std::optional<std::vector<BYTE>> certificateDer(const std::string& certificateFile, std::string& detail) {
    const auto pem = readWhole(certificateFile);
    if (!pem) {
        detail = systemMessage(::GetLastError());
        return std::nullopt;
    }
    DWORD size = 0;
    if (!crypt32().stringToBinary(pem->data(), static_cast<DWORD>(pem->size()), CRYPT_STRING_BASE64HEADER, nullptr,
                                  &size, nullptr, nullptr)) {
        detail = systemMessage(::GetLastError());
        return std::nullopt;
    }
    std::vector<BYTE> der(size);
    crypt32().stringToBinary(pem->data(), static_cast<DWORD>(pem->size()), CRYPT_STRING_BASE64HEADER, der.data(), &size,
                             nullptr, nullptr);
    der.resize(size);
    return der;
}

std::wstring friendlyNameOf(PCCERT_CONTEXT certificate) {
    DWORD size = 0;
    if (!crypt32().getProperty(certificate, CERT_FRIENDLY_NAME_PROP_ID, nullptr, &size) || size < sizeof(wchar_t)) {
        return {};
    }
    std::wstring name(size / sizeof(wchar_t), L'\0');
    if (!crypt32().getProperty(certificate, CERT_FRIENDLY_NAME_PROP_ID, name.data(), &size)) {
        return {};
    }
    name.resize(size / sizeof(wchar_t));
    while (!name.empty() && name.back() == L'\0') {
        name.pop_back();
    }
    return name;
}

// The certificates of the store named `name`, each a context of its own for the caller to free.
std::vector<PCCERT_CONTEXT> certificatesNamed(HCERTSTORE store, const std::wstring& name) {
    std::vector<PCCERT_CONTEXT> named;
    PCCERT_CONTEXT certificate = nullptr;
    while ((certificate = crypt32().enumerate(store, certificate)) != nullptr) {
        if (friendlyNameOf(certificate) == name) {
            named.push_back(crypt32().duplicate(certificate));
        }
    }
    return named;
}

// The store's own record of what the CA is trusted for: TLS servers and clients, as the certificate's
// extended key usage says, so that Windows trusts nothing signed under it for code or mail even where a
// program reads the store's purposes rather than the certificate's.
bool setTlsPurposes(PCCERT_CONTEXT certificate) {
    LPSTR purposes[] = {const_cast<LPSTR>(szOID_PKIX_KP_SERVER_AUTH), const_cast<LPSTR>(szOID_PKIX_KP_CLIENT_AUTH)};
    CERT_ENHKEY_USAGE usage{static_cast<DWORD>(std::size(purposes)), purposes};
    DWORD size = 0;
    if (!crypt32().encodeObject(X509_ASN_ENCODING, X509_ENHANCED_KEY_USAGE, &usage, nullptr, &size)) {
        return false;
    }
    std::vector<BYTE> encoded(size);
    if (!crypt32().encodeObject(X509_ASN_ENCODING, X509_ENHANCED_KEY_USAGE, &usage, encoded.data(), &size)) {
        return false;
    }
    CRYPT_DATA_BLOB blob{size, encoded.data()};
    return crypt32().setProperty(certificate, CERT_ENHKEY_USAGE_PROP_ID, 0, &blob);
}

bool sameCertificate(PCCERT_CONTEXT certificate, const std::vector<BYTE>& der) {
    return certificate->cbCertEncoded == der.size() && std::equal(der.begin(), der.end(), certificate->pbCertEncoded);
}

}  // namespace

bool Win32TrustStore::holdsAnotherUnder(const std::string& certificateFile, const std::string& nickname) {
    std::string detail;
    const auto der = crypt32().complete() ? certificateDer(certificateFile, detail) : std::nullopt;
    HCERTSTORE root = der ? openUsersOwnRoot() : nullptr;
    if (root == nullptr) {
        return false;
    }
    bool another = false;
    for (PCCERT_CONTEXT certificate : certificatesNamed(root, widened(nickname))) {
        another = another || !sameCertificate(certificate, *der);
        crypt32().freeContext(certificate);
    }
    crypt32().closeStore(root, 0);
    return another;
}

std::vector<TrustOutcome> Win32TrustStore::trustCertificateAuthority(const std::string& certificateFile,
                                                                     const std::string& nickname) {
    TrustOutcome outcome{TrustOutcome::Store::windowsUserRoot, {}, TrustOutcome::Result::failed, {}};
    if (!crypt32().complete()) {
        outcome.detail = systemMessage(ERROR_PROC_NOT_FOUND);
        return {outcome};
    }
    auto der = certificateDer(certificateFile, outcome.detail);
    if (!der) {
        return {outcome};
    }
    PCCERT_CONTEXT certificate =
        crypt32().createContext(X509_ASN_ENCODING, der->data(), static_cast<DWORD>(der->size()));
    if (certificate == nullptr) {
        outcome.detail = systemMessage(::GetLastError());
        return {outcome};
    }
    // The name and the purposes go in with the certificate, in the one write that Windows confirms.
    const std::wstring wideName = widened(nickname);
    std::wstring name = wideName;
    CRYPT_DATA_BLOB nameBlob{static_cast<DWORD>((name.size() + 1) * sizeof(wchar_t)),
                             reinterpret_cast<BYTE*>(name.data())};
    crypt32().setProperty(certificate, CERT_FRIENDLY_NAME_PROP_ID, 0, &nameBlob);
    if (!setTlsPurposes(certificate)) {
        outcome.detail = systemMessage(::GetLastError());
        crypt32().freeContext(certificate);
        return {outcome};
    }
    HCERTSTORE root = openUsersOwnRoot();
    if (root == nullptr) {
        outcome.detail = systemMessage(::GetLastError());
        crypt32().freeContext(certificate);
        return {outcome};
    }
    std::vector<PCCERT_CONTEXT> named = certificatesNamed(root, wideName);
    if (named.size() == 1 && sameCertificate(named.front(), *der)) {
        // An earlier program may have put it there without its purposes.
        setTlsPurposes(named.front());
        outcome.result = TrustOutcome::Result::alreadyTrusted;
    } else {
        // Every other certificate of the name goes first, so that the store keeps one under it. Deleting
        // frees the context it is given.
        DWORD error = ERROR_SUCCESS;
        for (PCCERT_CONTEXT& earlier : named) {
            if (error != ERROR_SUCCESS) {
                continue;  // freed below
            }
            if (!crypt32().deleteFromStore(earlier)) {
                error = ::GetLastError();
            }
            earlier = nullptr;
        }
        // The CA goes in through the system store, on a handle that sees the store as the removal left it.
        crypt32().closeStore(root, 0);
        root = crypt32().openSystemStore(0, L"ROOT");
        if (error == ERROR_SUCCESS && root == nullptr) {
            error = ::GetLastError();
        }
        if (error == ERROR_SUCCESS) {
            if (!crypt32().addToStore(root, certificate, CERT_STORE_ADD_REPLACE_EXISTING, nullptr)) {
                error = ::GetLastError();
            }
        }
        // The confirmation's No comes back as a cancelled operation, plain or as an HRESULT.
        if (error == ERROR_SUCCESS) {
            outcome.result = TrustOutcome::Result::added;
        } else if (error == ERROR_CANCELLED || error == static_cast<DWORD>(HRESULT_FROM_WIN32(ERROR_CANCELLED))) {
            outcome.result = TrustOutcome::Result::refused;
        } else {
            outcome.detail = systemMessage(error);
        }
    }
    for (PCCERT_CONTEXT left : named) {
        if (left != nullptr) {
            crypt32().freeContext(left);
        }
    }
    if (root != nullptr) {
        crypt32().closeStore(root, 0);
    }
    crypt32().freeContext(certificate);
    return {outcome};
}

}  // namespace pellomir::platform::win32
