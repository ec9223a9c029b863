#include "core/signing_script.h"

#include <algorithm>

#include "core/command_lines.h"

namespace pellomir::core {
namespace {

bool isDigit(char c) {
    return c >= '0' && c <= '9';
}
bool isHexDigit(char c) {
    return isDigit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}
bool isLetter(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

bool isIpv4(std::string_view text) {
    int parts = 0;
    while (true) {
        const auto dot = text.find('.');
        const std::string_view part = text.substr(0, dot);
        if (part.empty() || part.size() > 3) {
            return false;
        }
        int value = 0;
        for (char c : part) {
            if (!isDigit(c)) {
                return false;
            }
            value = value * 10 + (c - '0');
        }
        if (value > 255) {
            return false;
        }
        ++parts;
        if (dot == std::string_view::npos) {
            return parts == 4;
        }
        text.remove_prefix(dot + 1);
    }
}

// Groups of one to four hex digits separated by ':'; the last may be a dotted IPv4 address, worth
// two groups. Nothing for an empty text.
std::optional<int> ipv6Groups(std::string_view text) {
    if (text.empty()) {
        return 0;
    }
    int groups = 0;
    while (true) {
        const auto colon = text.find(':');
        const std::string_view group = text.substr(0, colon);
        if (colon == std::string_view::npos && group.find('.') != std::string_view::npos) {
            return isIpv4(group) ? std::optional<int>(groups + 2) : std::nullopt;
        }
        if (group.empty() || group.size() > 4) {
            return std::nullopt;
        }
        for (char c : group) {
            if (!isHexDigit(c)) {
                return std::nullopt;
            }
        }
        ++groups;
        if (colon == std::string_view::npos) {
            return groups;
        }
        text.remove_prefix(colon + 1);
    }
}

bool isIpv6(std::string_view text) {
    const auto gap = text.find("::");
    if (gap == std::string_view::npos) {
        return ipv6Groups(text) == 8;
    }
    const std::string_view before = text.substr(0, gap);
    const std::string_view after = text.substr(gap + 2);
    if (after.find("::") != std::string_view::npos || before.find('.') != std::string_view::npos) {
        return false;
    }
    const auto head = ipv6Groups(before);
    const auto tail = ipv6Groups(after);
    return head && tail && *head + *tail <= 7;
}

// Labels of letters, digits and '-', separated by single dots, with an optional leading "*." wildcard.
bool isDnsName(std::string_view text) {
    if (text.starts_with("*.")) {
        text.remove_prefix(2);
    }
    if (text.empty()) {
        return false;
    }
    bool labelEmpty = true;
    for (char c : text) {
        if (c == '.') {
            if (labelEmpty) {
                return false;
            }
            labelEmpty = true;
        } else if (isLetter(c) || isDigit(c) || c == '-') {
            labelEmpty = false;
        } else {
            return false;
        }
    }
    return !labelEmpty;
}

}  // namespace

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

std::optional<std::string> subjectAltNameFor(std::string_view hostName) {
    std::string_view host = hostName.substr(0, hostName.find('/'));
    if (host.starts_with('[')) {
        const auto close = host.find(']');
        if (close == std::string_view::npos) {
            return std::nullopt;
        }
        const std::string_view rest = host.substr(close + 1);
        const std::string_view address = host.substr(1, close - 1);
        if ((!rest.empty() && !rest.starts_with(':')) || !isIpv6(address)) {
            return std::nullopt;
        }
        return "IP:" + std::string(address);
    }
    // More than one colon is an address literal without brackets; one colon starts a port.
    const auto firstColon = host.find(':');
    if (firstColon != std::string_view::npos && host.find(':', firstColon + 1) != std::string_view::npos) {
        return isIpv6(host) ? std::optional<std::string>("IP:" + std::string(host)) : std::nullopt;
    }
    host = host.substr(0, firstColon);
    if (isIpv4(host)) {
        return "IP:" + std::string(host);
    }
    if (isDnsName(host)) {
        return "DNS:" + std::string(host);
    }
    return std::nullopt;
}

std::string hostConfig(std::string_view hostName) {
    std::string config = "[ server_request_extensions ]\n";
    if (const auto name = subjectAltNameFor(hostName)) {
        config += "subjectAltName = " + *name + "\n";
    }
    return config;
}

}  // namespace pellomir::core
