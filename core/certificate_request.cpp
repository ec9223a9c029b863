#include "core/certificate_request.h"

#include <algorithm>
#include <array>
#include <span>

#include "core/der.h"

namespace pellomir::core {
namespace {

using der::Bytes;
using der::equal;
using der::kBoolean;
using der::kInteger;
using der::kObjectIdentifier;
using der::kOctetString;
using der::kSequence;
using der::kSet;
using der::pemContent;
using DerReader = der::Reader;

// [0] IMPLICIT SET OF Attribute
constexpr std::uint8_t kAttributes = 0xa0;
// GeneralName [2] IMPLICIT IA5String and [7] IMPLICIT OCTET STRING
constexpr std::uint8_t kDnsName = 0x82;
constexpr std::uint8_t kIpAddress = 0x87;
// 1.2.840.113549.1.9.14 and 2.5.29.17
constexpr std::array<std::uint8_t, 9> kExtensionRequest = {0x2a, 0x86, 0x48, 0x86, 0xf7, 0x0d, 0x01, 0x09, 0x0e};
constexpr std::array<std::uint8_t, 3> kSubjectAltName = {0x55, 0x1d, 0x11};

// GeneralNames: the DNS names and IP addresses, each TLV of the other kinds well-formed and passed over.
bool readGeneralNames(Bytes extensionValue, std::vector<std::string>& names) {
    const auto generalNames = der::onlySequence(extensionValue);
    if (!generalNames) {
        return false;
    }
    DerReader reader(*generalNames);
    while (!reader.atEnd()) {
        const auto name = reader.next();
        if (!name || (name->tag & 0xc0) != 0x80) {
            return false;
        }
        if (name->tag == kDnsName) {
            // IA5String: ASCII only.
            if (std::any_of(name->content.begin(), name->content.end(), [](std::uint8_t b) { return b >= 0x80; })) {
                return false;
            }
            names.push_back("DNS:" + std::string(name->content.begin(), name->content.end()));
        } else if (name->tag == kIpAddress) {
            if (name->content.size() != 4 && name->content.size() != 16) {
                return false;
            }
            names.push_back("IP:" + ipAddressText({name->content.begin(), name->content.end()}));
        }
    }
    return true;
}

// Extensions: SEQUENCE OF { extnID, critical BOOLEAN DEFAULT FALSE, extnValue OCTET STRING }.
bool readExtensions(Bytes extensions, std::vector<std::string>& names) {
    DerReader reader(extensions);
    bool seenSubjectAltName = false;
    while (!reader.atEnd()) {
        const auto extension = reader.next(kSequence);
        if (!extension) {
            return false;
        }
        DerReader fields(*extension);
        const auto id = fields.next(kObjectIdentifier);
        if (!id) {
            return false;
        }
        if (fields.peekTag() == kBoolean) {
            const auto critical = fields.next(kBoolean);
            if (!critical || critical->size() != 1) {
                return false;
            }
        }
        const auto value = fields.next(kOctetString);
        if (!value || !fields.atEnd()) {
            return false;
        }
        if (equal(*id, kSubjectAltName)) {
            // Two would leave open which one counts.
            if (seenSubjectAltName || !readGeneralNames(*value, names)) {
                return false;
            }
            seenSubjectAltName = true;
        }
    }
    return true;
}

// Attributes: SET OF { type, values SET }; the extension request holds one Extensions value.
bool readAttributes(Bytes attributes, std::vector<std::string>& names) {
    DerReader reader(attributes);
    bool seenExtensionRequest = false;
    while (!reader.atEnd()) {
        const auto attribute = reader.next(kSequence);
        if (!attribute) {
            return false;
        }
        DerReader fields(*attribute);
        const auto type = fields.next(kObjectIdentifier);
        const auto values = fields.next(kSet);
        if (!type || !values || !fields.atEnd()) {
            return false;
        }
        if (!equal(*type, kExtensionRequest)) {
            continue;
        }
        DerReader valueReader(*values);
        const auto extensions = valueReader.next(kSequence);
        if (seenExtensionRequest || !extensions || !valueReader.atEnd() || !readExtensions(*extensions, names)) {
            return false;
        }
        seenExtensionRequest = true;
    }
    return true;
}

void appendHexGroup(std::string& text, unsigned group) {
    static constexpr char kHexDigits[] = "0123456789abcdef";
    bool started = false;
    for (int shift = 12; shift >= 0; shift -= 4) {
        const unsigned digit = (group >> shift) & 0xf;
        if (digit != 0 || started || shift == 0) {
            text += kHexDigits[digit];
            started = true;
        }
    }
}

std::optional<std::uint8_t> ipv4Part(std::string_view part) {
    if (part.empty() || part.size() > 3 ||
        !std::all_of(part.begin(), part.end(), [](char c) { return c >= '0' && c <= '9'; })) {
        return std::nullopt;
    }
    int value = 0;
    for (const char c : part) {
        value = value * 10 + (c - '0');
    }
    return value <= 255 ? std::optional<std::uint8_t>(static_cast<std::uint8_t>(value)) : std::nullopt;
}

std::optional<std::vector<std::uint8_t>> ipv4Bytes(std::string_view text) {
    std::vector<std::uint8_t> bytes;
    while (bytes.size() < 4) {
        const auto dot = text.find('.');
        const auto part = ipv4Part(text.substr(0, dot));
        if (!part || (dot == std::string_view::npos) != (bytes.size() == 3)) {
            return std::nullopt;
        }
        bytes.push_back(*part);
        text = dot == std::string_view::npos ? std::string_view() : text.substr(dot + 1);
    }
    return bytes;
}

// Groups of one to four hex digits separated by ':', the last of them perhaps a dotted IPv4 address.
std::optional<std::vector<std::uint8_t>> ipv6GroupBytes(std::string_view text) {
    std::vector<std::uint8_t> bytes;
    while (!text.empty()) {
        const auto colon = text.find(':');
        const std::string_view group = text.substr(0, colon);
        if (colon == std::string_view::npos && group.find('.') != std::string_view::npos) {
            const auto tail = ipv4Bytes(group);
            if (!tail) {
                return std::nullopt;
            }
            bytes.insert(bytes.end(), tail->begin(), tail->end());
            return bytes;
        }
        if (group.empty() || group.size() > 4) {
            return std::nullopt;
        }
        unsigned value = 0;
        for (const char c : group) {
            const bool digit = c >= '0' && c <= '9';
            const bool lower = c >= 'a' && c <= 'f';
            const bool upper = c >= 'A' && c <= 'F';
            if (!digit && !lower && !upper) {
                return std::nullopt;
            }
            value = value * 16 + static_cast<unsigned>(digit ? c - '0' : lower ? c - 'a' + 10 : c - 'A' + 10);
        }
        bytes.push_back(static_cast<std::uint8_t>(value >> 8));
        bytes.push_back(static_cast<std::uint8_t>(value & 0xff));
        if (colon == std::string_view::npos) {
            break;
        }
        text.remove_prefix(colon + 1);
        if (text.empty()) {
            return std::nullopt;
        }
    }
    return bytes;
}

std::optional<std::vector<std::uint8_t>> ipv6Bytes(std::string_view text) {
    const auto gap = text.find("::");
    if (gap == std::string_view::npos) {
        auto bytes = ipv6GroupBytes(text);
        return bytes && bytes->size() == 16 ? bytes : std::nullopt;
    }
    const std::string_view before = text.substr(0, gap);
    const std::string_view after = text.substr(gap + 2);
    if (after.find("::") != std::string_view::npos || before.find('.') != std::string_view::npos) {
        return std::nullopt;
    }
    auto head = ipv6GroupBytes(before);
    const auto tail = ipv6GroupBytes(after);
    if (!head || !tail || head->size() + tail->size() > 14) {
        return std::nullopt;
    }
    head->resize(16 - tail->size(), 0);
    head->insert(head->end(), tail->begin(), tail->end());
    return head;
}

}  // namespace

std::optional<std::vector<std::string>> requestedNamesOf(std::string_view pem) {
    const auto der = pemContent(pem);
    if (!der) {
        return std::nullopt;
    }
    // CertificationRequest: { certificationRequestInfo, signatureAlgorithm, signature }
    const auto info = der::signedPartOf(*der);
    if (!info) {
        return std::nullopt;
    }
    // CertificationRequestInfo: { version, subject, subjectPKInfo, [0] attributes }
    DerReader fields(*info);
    if (!fields.next(kInteger) || !fields.next(kSequence) || !fields.next(kSequence)) {
        return std::nullopt;
    }
    std::vector<std::string> names;
    // Some makers leave out an empty attribute set.
    if (!fields.atEnd()) {
        const auto attributes = fields.next(kAttributes);
        if (!attributes || !fields.atEnd() || !readAttributes(*attributes, names)) {
            return std::nullopt;
        }
    }
    return names;
}

std::optional<std::vector<std::uint8_t>> ipAddressBytes(std::string_view text) {
    return text.find(':') == std::string_view::npos ? ipv4Bytes(text) : ipv6Bytes(text);
}

std::string ipAddressText(const std::vector<std::uint8_t>& bytes) {
    std::string text;
    if (bytes.size() == 4) {
        for (std::size_t i = 0; i < 4; ++i) {
            text += (i > 0 ? "." : "") + std::to_string(bytes[i]);
        }
        return text;
    }
    std::array<unsigned, 8> groups{};
    for (std::size_t i = 0; i < 8 && 2 * i + 1 < bytes.size(); ++i) {
        groups[i] = (static_cast<unsigned>(bytes[2 * i]) << 8) | bytes[2 * i + 1];
    }
    // The first longest run of zero groups, if two or more long, becomes "::".
    std::size_t bestStart = 8;
    std::size_t bestLength = 1;
    for (std::size_t start = 0; start < 8;) {
        std::size_t end = start;
        while (end < 8 && groups[end] == 0) {
            ++end;
        }
        if (end - start > bestLength) {
            bestStart = start;
            bestLength = end - start;
        }
        start = end == start ? start + 1 : end;
    }
    for (std::size_t i = 0; i < 8; ++i) {
        if (i == bestStart) {
            text += "::";
            i += bestLength - 1;
            continue;
        }
        if (!text.empty() && !text.ends_with(':')) {
            text += ':';
        }
        appendHexGroup(text, groups[i]);
    }
    return text;
}

}  // namespace pellomir::core
