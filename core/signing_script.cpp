#include "core/signing_script.h"

#include <algorithm>

#include "core/command_lines.h"

namespace pellomir::core {

std::string signingScript(const platform::HostConventions& host, const platform::Date& startUtc,
                          const std::optional<platform::Date>& end) {
    const std::string lineEnd(host.scriptLineEnd);
    std::string script;
    std::string tool = host.toolName;
    if (host.kind == platform::HostConventions::Kind::posix) {
        script += "#!/bin/sh" + lineEnd;
        // The file names stand without a folder: the script must work wherever it is started from.
        script += "cd \"$(dirname \"$0\")\" || exit 1" + lineEnd;
        tool = "./" + tool;
    } else {
        script += "@echo off" + lineEnd;
    }
    if (!end) {
        return script;
    }
    script += tool + " ca -config " + std::string(names::kConfig) + " -startdate " + platform::formatYymmdd(startUtc) +
              "000000Z -enddate " + platform::formatYymmdd(*end) + "235959Z -cert " +
              std::string(names::kCaCertificate) + " -keyfile " + std::string(names::kCaKey) + " -in " +
              std::string(names::kServerRequest) + " -out " + std::string(names::kServerCertificate) + lineEnd;
    return script;
}

std::optional<std::string> serialFileText(std::vector<std::uint8_t> random) {
    if (random.size() < 8) {
        return std::nullopt;
    }
    random.front() &= 0x7f;
    if (std::all_of(random.begin(), random.end(), [](std::uint8_t byte) { return byte == 0; })) {
        random.back() = 1;
    }
    static constexpr char kHexDigits[] = "0123456789ABCDEF";
    std::string text;
    for (const std::uint8_t byte : random) {
        text += kHexDigits[byte >> 4];
        text += kHexDigits[byte & 0x0f];
    }
    return text + "\n";
}

std::string hostConfig(const std::vector<std::string>& subjectAltNames) {
    std::string entry;
    for (const std::string& name : subjectAltNames) {
        entry += (entry.empty() ? "subjectAltName = " : ",") + name;
    }
    if (!entry.empty()) {
        entry += "\n";
    }
    // Both sections are opened in openssl.cnf; these lines add to them.
    return "[ server_request_extensions ]\n" + entry + "\n[ server_certificate_extensions ]\n" + entry;
}

}  // namespace pellomir::core
