#include "core/site_address.h"

#include <algorithm>

#include "core/public_suffixes.h"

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
bool isNonAscii(char c) {
    return static_cast<unsigned char>(c) >= 0x80;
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

// Labels of letters, digits and '-' and of any character beyond ASCII, separated by single dots: what
// may be an international name before its encoding.
bool mayBeInternationalName(std::string_view text) {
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
        } else if (isLetter(c) || isDigit(c) || c == '-' || isNonAscii(c)) {
            labelEmpty = false;
        } else {
            return false;
        }
    }
    return !labelEmpty;
}

bool hasEncodedLabel(std::string_view name) {
    return name.starts_with("xn--") || name.find(".xn--") != std::string_view::npos;
}

bool isPort(std::string_view text) {
    return !text.empty() && std::all_of(text.begin(), text.end(), isDigit);
}

// The address in lower case, without one leading "http://" and then one leading "https://".
std::string withoutScheme(std::string_view address) {
    std::string host = lowerCaseAscii(address);
    if (host.starts_with("http://")) {
        host.erase(0, 7);
    }
    if (host.starts_with("https://")) {
        host.erase(0, 8);
    }
    return host;
}

// ':' has no place in a folder name on Windows.
SiteHost ipv6Host(std::string_view address) {
    std::string folder(address);
    std::replace(folder.begin(), folder.end(), ':', '-');
    return {folder, "IP:" + std::string(address)};
}

// The folder is named from the ASCII form, as the certificate is: every spelling of one site (full-width
// letters and dots, capitals beyond ASCII, the "xn--" form) shares one folder.
std::optional<SiteHost> nameHost(std::string_view host, const platform::HostNameEncoder& encoder) {
    constexpr std::string_view kWildcard = "*.";
    const bool wildcard = host.starts_with(kWildcard);
    const std::string_view name = wildcard ? host.substr(kWildcard.size()) : host;
    std::string ascii(name);
    if (std::any_of(name.begin(), name.end(), isNonAscii)) {
        if (!mayBeInternationalName(name)) {
            return std::nullopt;
        }
        const auto encoded = encoder.toAscii(name);
        if (!encoded) {
            return std::nullopt;
        }
        ascii = *encoded;
    }
    // The encoder maps look-alike characters (a full-width '/' becomes '/'), so its result is checked
    // as a plain name too; the name is held to the rule of a pasted request's names.
    const std::string dnsName = std::string(wildcard ? kWildcard : "") + ascii;
    if (!isAsciiHostName(ascii) || isWiderThanASite(dnsName, encoder)) {
        return std::nullopt;
    }
    // '*' has no place in a folder name on Windows.
    const std::string folder = (wildcard ? "_." : "") + unicodeFormOf(ascii, encoder);
    return SiteHost{folder, "DNS:" + dnsName};
}

}  // namespace

std::string lowerCaseAscii(std::string_view text) {
    std::string lowered(text);
    for (char& c : lowered) {
        if (c >= 'A' && c <= 'Z') {
            c = static_cast<char>(c - 'A' + 'a');
        }
    }
    return lowered;
}

bool isAsciiHostName(std::string_view name) {
    if (name.empty()) {
        return false;
    }
    std::size_t start = 0;
    while (true) {
        const std::size_t end = std::min(name.find('.', start), name.size());
        const std::string_view label = name.substr(start, end - start);
        if (label.empty() || label.front() == '-' || label.back() == '-' ||
            !std::all_of(label.begin(), label.end(), [](char c) { return isLetter(c) || isDigit(c) || c == '-'; })) {
            return false;
        }
        if (end == name.size()) {
            return true;
        }
        start = end + 1;
    }
}

std::string unicodeFormOf(std::string_view asciiName, const platform::HostNameEncoder& encoder) {
    if (!hasEncodedLabel(asciiName)) {
        return std::string(asciiName);
    }
    return encoder.toUnicode(asciiName).value_or(std::string(asciiName));
}

bool isWiderThanASite(std::string_view asciiName, const platform::HostNameEncoder& encoder) {
    constexpr std::string_view kWildcard = "*.";
    if (asciiName.starts_with(kWildcard)) {
        return isPublicSuffix(unicodeFormOf(asciiName.substr(kWildcard.size()), encoder));
    }
    return isListedPublicSuffix(unicodeFormOf(asciiName, encoder));
}

std::optional<SiteHost> siteHostOf(std::string_view address, const platform::HostNameEncoder& encoder) {
    const std::string lowered = withoutScheme(address);
    std::string_view host = lowered;
    host = host.substr(0, host.find_first_of("/?#"));
    if (const auto at = host.rfind('@'); at != std::string_view::npos) {
        host.remove_prefix(at + 1);
    }
    if (host.starts_with('[')) {
        const auto close = host.find(']');
        if (close == std::string_view::npos) {
            return std::nullopt;
        }
        const std::string_view inside = host.substr(1, close - 1);
        const std::string_view rest = host.substr(close + 1);
        if ((!rest.empty() && !(rest.starts_with(':') && isPort(rest.substr(1)))) || !isIpv6(inside)) {
            return std::nullopt;
        }
        return ipv6Host(inside);
    }
    // More than one colon is an IPv6 address without brackets; one colon starts a port.
    const auto colon = host.find(':');
    if (colon != std::string_view::npos && host.find(':', colon + 1) != std::string_view::npos) {
        return isIpv6(host) ? std::optional<SiteHost>(ipv6Host(host)) : std::nullopt;
    }
    if (colon != std::string_view::npos) {
        if (!isPort(host.substr(colon + 1))) {
            return std::nullopt;
        }
        host = host.substr(0, colon);
    }
    if (isIpv4(host)) {
        return SiteHost{std::string(host), "IP:" + std::string(host)};
    }
    return nameHost(host, encoder);
}

std::string_view hostOfEntry(std::string_view subjectAltName) {
    const auto colon = subjectAltName.find(':');
    return colon == std::string_view::npos ? std::string_view() : subjectAltName.substr(colon + 1);
}

}  // namespace pellomir::core
