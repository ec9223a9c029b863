#include "core/command_lines.h"

#include <algorithm>

#include "platform/windows_name.h"

namespace pellomir::core {
namespace {

// Letters, digits, '.', '-' and the ':' of an IPv6 address: neither sh nor cmd reads anything into
// these, and there is no '*' (of a wildcard name) that a Windows program may expand as a file pattern.
bool isPlainHostName(std::string_view name) {
    return !name.empty() && std::all_of(name.begin(), name.end(), [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' || c == '-' ||
               c == ':';
    });
}

}  // namespace

std::string interpreterPrefix(const platform::HostConventions& host, const platform::VersionQuery& version) {
    return host.interpreterPrefix(platform::GetWindowsName(version.windowsVersion()));
}

long caValidityDays(const platform::ClockReading& now, const platform::Date& expiry) {
    return platform::daysBetween(platform::utcDateOf(now), expiry) + 1;
}

std::string CommandLines::tool() const {
    return host_.quotedPath(host_.join(programFolder_, host_.toolName));
}

// The commands run in the program folder, so its files go by their names alone: OpenSSL's prompts then
// show plain names, and the folder's own name never reaches OpenSSL, whatever characters it holds.
std::string CommandLines::path(std::string_view name) const {
    return host_.quotedPath(name);
}

std::string CommandLines::newKey(std::string_view keyFile, std::string_view keyLength) const {
    return tool() + " genrsa -des3 -out " + path(keyFile) + " " + std::string(keyLength);
}

std::string CommandLines::selfSignedCertificate(long days) const {
    return tool() + " req -config " + path(names::kConfig) + " -new -x509 -days " + std::to_string(days) + " -key " +
           path(names::kCaKey) + " -out " + path(names::kCaCertificate);
}

std::string CommandLines::serverRequest() const {
    return tool() + " req -config " + path(names::kConfig) + " -new -key " + path(names::kServerKey) + " -out " +
           path(names::kServerRequest);
}

std::string CommandLines::nameOf(std::string_view command) const {
    const std::string toolAndBlank = tool() + " ";
    if (command.starts_with(toolAndBlank)) {
        const std::string_view rest = command.substr(toolAndBlank.size());
        return host_.toolName + " " + std::string(rest.substr(0, rest.find(' ')));
    }
    return std::string(command.substr(0, command.find(' ')));
}

// OpenSSL 3 encrypts a PKCS#12 file with AES-256 and PBKDF2 by default, which Windows Server 2016 and
// earlier and Windows 7 refuse to import (they report a wrong password). Triple DES with a SHA-1 MAC is
// what every Windows imports, and OpenSSL 3 still makes it without the legacy provider.
std::string CommandLines::pfxExport(std::string_view certificate, std::string_view key, std::string_view chain,
                                    std::string_view friendlyName, std::string_view pfx) const {
    const std::string name = isPlainHostName(friendlyName) ? " -name " + std::string(friendlyName) : std::string();
    const std::string certfile = chain.empty() ? std::string() : " -certfile " + path(chain);
    return tool() + " pkcs12 -export -in " + path(certificate) + " -inkey " + path(key) + certfile + name +
           " -keypbe PBE-SHA1-3DES -certpbe PBE-SHA1-3DES -macalg sha1 -out " + path(pfx);
}

std::string CommandLines::serverPfx(std::string_view friendlyName) const {
    return pfxExport(names::kServerCer, names::kServerKey, names::kCaCertificate, friendlyName, names::kServerPfx);
}

std::string CommandLines::clientPfx(std::string_view friendlyName) const {
    return pfxExport(names::kCaCertificate, names::kCaKey, {}, friendlyName, names::kClientPfx);
}

}  // namespace pellomir::core
