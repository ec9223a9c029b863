#include "core/signing_script.h"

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

std::string hostConfig(std::string_view subjectAltName) {
    std::string config = "[ server_request_extensions ]\n";
    if (!subjectAltName.empty()) {
        config += "subjectAltName = " + std::string(subjectAltName) + "\n";
    }
    return config;
}

}  // namespace pellomir::core
