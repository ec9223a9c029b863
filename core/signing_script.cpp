#include "core/signing_script.h"

#include <algorithm>

#include "core/command_lines.h"
#include "core/site_address.h"
#include "core/texts.h"

namespace pellomir::core {

std::string signingScript(const platform::HostConventions& host, const platform::Date& startUtc,
                          const std::optional<platform::Date>& end) {
    const std::string lineEnd(host.scriptLineEnd);
    std::string script;
    std::string tool = host.toolName;
    const bool posix = host.kind == platform::HostConventions::Kind::posix;
    // The file names stand without a folder: the script must work wherever it is started from.
    if (posix) {
        script += "#!/bin/sh" + lineEnd;
        script += "cd \"$(dirname \"$0\")\" || exit 1" + lineEnd;
        tool = "./" + tool;
    } else {
        script += "@echo off" + lineEnd;
        script += "cd /d \"%~dp0\"" + lineEnd;
    }
    if (!end) {
        return script;
    }
    const std::string request(names::kServerRequest);
    const std::string caKey(names::kCaKey);
    const std::string caCertificate(names::kCaCertificate);
    const std::string nothingToSign(texts::kNothingToSign);
    const std::string failed(texts::kSigningFailed);
    // A fresh random serial at every run, also when the script is run again: the serial file gives the
    // last one plus one. ca still reads the serial file and leaves its backup, for the roll-back.
    const std::string signing = tool + " ca -config " + std::string(names::kConfig) + " -startdate " +
                                platform::formatYymmdd(startUtc) + "000000Z -enddate " + platform::formatYymmdd(*end) +
                                "235959Z -cert " + caCertificate + " -keyfile " + caKey + " -in " + request + " -out " +
                                std::string(names::kServerCertificate) + " -rand_serial";
    // Nothing to sign (a missing or empty request, CA key or CA certificate) is said as such, before
    // openssl runs and changes anything, and not blamed on the pass phrase.
    if (posix) {
        // The reason, then one key without Enter; the terminal's settings are put back however the
        // wait ends.
        script += "end_after_key() {" + lineEnd;
        script += "    echo \"$1\"" + lineEnd;
        script += "    saved=$(stty -g 2>/dev/null) && trap 'stty \"$saved\"' EXIT && trap 'exit 1' HUP INT TERM &&" +
                  lineEnd;
        script += "        stty -icanon -echo min 1 time 0" + lineEnd;
        script += "    dd bs=1 count=1 >/dev/null 2>&1" + lineEnd;
        script += "    exit 1" + lineEnd;
        script += "}" + lineEnd;
        script += "[ -s " + request + " ] && [ -s " + caKey + " ] && [ -s " + caCertificate + " ] || end_after_key '" +
                  nothingToSign + "'" + lineEnd;
        script += signing + " && exit 0" + lineEnd;
        script += "end_after_key '" + failed + "'" + lineEnd;
    } else {
        const std::string files = " in (" + request + " " + caKey + " " + caCertificate + ") do if ";
        script += "for %%f" + files + "not exist %%f goto nothing" + lineEnd;
        script += "for %%f" + files + "%%~zf equ 0 goto nothing" + lineEnd;
        // errorlevel tests "at least": a negative code (a crash) would pass for success.
        script += signing + lineEnd + "if %errorlevel% equ 0 exit /b 0" + lineEnd;
        script += "echo " + failed + lineEnd;
        script += "goto wait_for_key" + lineEnd;
        script += ":nothing" + lineEnd;
        script += "echo " + nothingToSign + lineEnd;
        script += ":wait_for_key" + lineEnd;
        script += "pause >nul" + lineEnd;
        script += "exit /b 1" + lineEnd;
    }
    return script;
}

std::string scriptCommand(const platform::HostConventions& host, const std::string& scriptPath) {
    if (host.kind == platform::HostConventions::Kind::windows) {
        return scriptPath;
    }
    return std::string(texts::kScriptInterpreter) + host.quotedPath(scriptPath);
}

SigningPrompt signingPrompt(const platform::HostConventions& host, const std::string& scriptPath) {
    const std::string last(texts::kSigningPromptLast);
    const std::string command = scriptCommand(host, scriptPath);
    if (host.kind == platform::HostConventions::Kind::windows) {
        return {std::string(texts::kStatusRunScript) + command,
                std::string(texts::kSigningPromptFirst) + "\r\n" + command + "\r\n" + last};
    }
    return {std::string(texts::kStatusRunScriptInTerminal) + command,
            std::string(texts::kSigningPromptFirstInTerminal) + "\r\n" + command + "\r\n" + last};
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

std::string defaultCommonName(std::string_view subjectAltName, RequestFor request) {
    std::string commonName(hostOfEntry(subjectAltName));
    if (!commonName.empty() && request == RequestFor::ca) {
        commonName += " CA";
    }
    return commonName;
}

std::optional<std::string> permittedSubtreeOf(std::string_view name) {
    if (name.starts_with("DNS:")) {
        std::string_view host = name.substr(4);
        if (host.starts_with("*.")) {
            host.remove_prefix(2);
        }
        return host.empty() ? std::nullopt : std::optional<std::string>("permitted;DNS:" + std::string(host));
    }
    if (name.starts_with("IP:") && name.size() > 3) {
        const std::string_view address = name.substr(3);
        // openssl reads the mask in the address's own form.
        const bool v6 = address.find(':') != std::string_view::npos;
        return "permitted;IP:" + std::string(address) +
               (v6 ? "/ffff:ffff:ffff:ffff:ffff:ffff:ffff:ffff" : "/255.255.255.255");
    }
    return std::nullopt;
}

namespace {

// Each kind of name that a certificate for this site does not carry is closed too: without a subtree of
// its kind a name is not constrained at all. An address site permits its IPv4 address as a DNS name as
// well, since clients check a hostname-like common name as a DNS name when the certificate has no DNS
// name (a numeric top label is never a real site); .invalid (RFC 6761) is no site either.
std::vector<std::string> subtreesFor(const std::vector<std::string>& names) {
    std::vector<std::string> subtrees;
    const auto add = [&subtrees](const std::string& subtree) {
        if (std::find(subtrees.begin(), subtrees.end(), subtree) == subtrees.end()) {
            subtrees.push_back(subtree);
        }
    };
    bool dns = false;
    bool ip = false;
    for (const std::string& name : names) {
        if (const auto subtree = permittedSubtreeOf(name)) {
            add(*subtree);
            dns = dns || name.starts_with("DNS:");
            ip = ip || name.starts_with("IP:");
        }
    }
    for (const std::string& name : names) {
        if (name.starts_with("IP:") && name.find(':', 3) == std::string::npos) {
            add("permitted;DNS:" + name.substr(3));
            dns = true;
        }
    }
    if (ip && !dns) {
        add("permitted;DNS:invalid");
    }
    if (dns && !ip) {
        add("excluded;IP:0.0.0.0/0.0.0.0");
        add("excluded;IP:::/::");
    }
    return subtrees;
}

}  // namespace

std::string hostConfig(const std::vector<std::string>& subjectAltNames, std::string_view commonName) {
    std::string entry;
    for (const std::string& name : subjectAltNames) {
        entry += (entry.empty() ? "subjectAltName = " : ",") + name;
    }
    if (!entry.empty()) {
        entry += "\n";
    }
    std::string constraints;
    for (const std::string& subtree : subtreesFor(subjectAltNames)) {
        constraints += (constraints.empty() ? "nameConstraints = critical, " : ", ") + subtree;
    }
    if (!constraints.empty()) {
        constraints += "\n";
    }
    // The sections are opened in openssl.cnf; these lines add to them, the default to the questions.
    std::string config;
    if (!commonName.empty() && commonName.size() <= kCommonNameLimit) {
        config += "[ req_distinguished_name ]\ncommonName_default = " + std::string(commonName) + "\n\n";
    }
    config += "[ server_request_extensions ]\n" + entry + "\n[ server_certificate_extensions ]\n" + entry +
              "\n[ ca_extensions ]\n" + constraints;
    // A certificate without a DNS name has its Common Name checked as one against the CA's DNS subtrees,
    // and the CA, made before the server's questions, cannot permit a name typed there: the signing
    // leaves the Common Name out of an address site's certificate, which names its site by address.
    const bool addresses = std::any_of(subjectAltNames.begin(), subjectAltNames.end(),
                                       [](const std::string& name) { return name.starts_with("IP:"); });
    const bool dnsNames = std::any_of(subjectAltNames.begin(), subjectAltNames.end(),
                                      [](const std::string& name) { return name.starts_with("DNS:"); });
    if (addresses && !dnsNames) {
        config += "\n[ pellomir_ca ]\npolicy = policy_without_common_name\n";
    }
    return config;
}

}  // namespace pellomir::core
