#include "platform/win32/win32_trust_store.h"

#include <windows.h>
// After windows.h, whose types it uses.
#include <wincrypt.h>

#include <cstdio>
#include <iterator>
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
    decltype(&::CertAddCertificateContextToStore) addToStore =
        named<decltype(addToStore)>("CertAddCertificateContextToStore");
    decltype(&::CertCloseStore) closeStore = named<decltype(closeStore)>("CertCloseStore");
    decltype(&::CertFreeCertificateContext) freeContext = named<decltype(freeContext)>("CertFreeCertificateContext");
    decltype(&::CryptEncodeObject) encodeObject = named<decltype(encodeObject)>("CryptEncodeObject");

    bool complete() const {
        return stringToBinary && createContext && setProperty && openSystemStore && addToStore && closeStore &&
               freeContext && encodeObject;
    }
};

// The store's own record of what the CA is trusted for: TLS servers and clients, as the certificate's
// extended key usage says, so that Windows trusts nothing signed under it for code or mail even where a
// program reads the store's purposes rather than the certificate's.
bool setTlsPurposes(const Crypt32& crypt32, PCCERT_CONTEXT certificate) {
    LPSTR purposes[] = {const_cast<LPSTR>(szOID_PKIX_KP_SERVER_AUTH), const_cast<LPSTR>(szOID_PKIX_KP_CLIENT_AUTH)};
    CERT_ENHKEY_USAGE usage{static_cast<DWORD>(std::size(purposes)), purposes};
    DWORD size = 0;
    if (!crypt32.encodeObject(X509_ASN_ENCODING, X509_ENHANCED_KEY_USAGE, &usage, nullptr, &size)) {
        return false;
    }
    std::vector<BYTE> encoded(size);
    if (!crypt32.encodeObject(X509_ASN_ENCODING, X509_ENHANCED_KEY_USAGE, &usage, encoded.data(), &size)) {
        return false;
    }
    CRYPT_DATA_BLOB blob{size, encoded.data()};
    return crypt32.setProperty(certificate, CERT_ENHKEY_USAGE_PROP_ID, 0, &blob);
}

}  // namespace

std::vector<TrustOutcome> Win32TrustStore::trustCertificateAuthority(const std::string& certificateFile,
                                                                     const std::string& nickname) {
    TrustOutcome outcome{TrustOutcome::Store::windowsUserRoot, {}, TrustOutcome::Result::failed, {}};
    const auto pem = readWhole(certificateFile);
    if (!pem) {
        outcome.detail = systemMessage(::GetLastError());
        return {outcome};
    }
    static const Crypt32 crypt32;
    if (!crypt32.complete()) {
        outcome.detail = systemMessage(ERROR_PROC_NOT_FOUND);
        return {outcome};
    }
    DWORD size = 0;
    if (!crypt32.stringToBinary(pem->data(), static_cast<DWORD>(pem->size()), CRYPT_STRING_BASE64HEADER, nullptr, &size,
                                nullptr, nullptr)) {
        outcome.detail = systemMessage(::GetLastError());
        return {outcome};
    }
    std::vector<BYTE> der(size);
    crypt32.stringToBinary(pem->data(), static_cast<DWORD>(pem->size()), CRYPT_STRING_BASE64HEADER, der.data(), &size,
                           nullptr, nullptr);
    PCCERT_CONTEXT certificate = crypt32.createContext(X509_ASN_ENCODING, der.data(), size);
    if (certificate == nullptr) {
        outcome.detail = systemMessage(::GetLastError());
        return {outcome};
    }
    // The name goes in with the certificate, in the one write that Windows confirms.
    std::wstring name = widened(nickname);
    CRYPT_DATA_BLOB nameBlob{static_cast<DWORD>((name.size() + 1) * sizeof(wchar_t)),
                             reinterpret_cast<BYTE*>(name.data())};
    crypt32.setProperty(certificate, CERT_FRIENDLY_NAME_PROP_ID, 0, &nameBlob);
    if (!setTlsPurposes(crypt32, certificate)) {
        outcome.detail = systemMessage(::GetLastError());
        crypt32.freeContext(certificate);
        return {outcome};
    }

    HCERTSTORE root = crypt32.openSystemStore(0, L"ROOT");
    if (root == nullptr) {
        outcome.detail = systemMessage(::GetLastError());
        crypt32.freeContext(certificate);
        return {outcome};
    }
    if (crypt32.addToStore(root, certificate, CERT_STORE_ADD_REPLACE_EXISTING, nullptr)) {
        outcome.result = TrustOutcome::Result::added;
    } else {
        const DWORD error = ::GetLastError();
        // The confirmation's No comes back as a cancelled operation, plain or as an HRESULT.
        if (error == ERROR_CANCELLED || error == static_cast<DWORD>(HRESULT_FROM_WIN32(ERROR_CANCELLED))) {
            outcome.result = TrustOutcome::Result::refused;
        } else {
            outcome.detail = systemMessage(error);
        }
    }
    crypt32.closeStore(root, 0);
    crypt32.freeContext(certificate);
    return {outcome};
}

}  // namespace pellomir::platform::win32
