/*
 * Reads from a PEM certificate what is needed to tell which names its key may sign for: the end of
 * its validity, its CA flag and its name constraints. caCertificateOf walks the DER fields in
 * their order and passes two kinds of extension to readers that fill one CaCertificate; a failed
 * reader makes the whole result empty. Subtrees are kept as text with a "DNS:" or "IP:" prefix,
 * and permitsName and permittedNamesOf work on that text alone, so writer and readers must agree
 * on its form. No signature is checked here, and the end time is not compared with the clock.
 */
#include "core/ca_certificate.h"

#include <algorithm>
#include <array>

#include "core/certificate_request.h"
#include "core/der.h"
#include "core/site_address.h"

namespace pellomir::core {
namespace {

using der::Bytes;

constexpr std::uint8_t kUtcTime = 0x17;
constexpr std::uint8_t kGeneralizedTime = 0x18;
// GeneralName [2] IMPLICIT IA5String and [7] IMPLICIT OCTET STRING
constexpr std::uint8_t kDnsName = 0x82;
// 0x80 marks a context-specific tag and the low bits its number, so [7] is 0x87.
constexpr std::uint8_t kIpAddress = 0x87;
// The unique identifiers and [3] EXPLICIT extensions of a TBSCertificate; the subtrees of name constraints.
constexpr std::uint8_t kIssuerUniqueId = 0x81;
// The same byte as kDnsName. A context-specific tag has a meaning only within its own structure,
// and the two are looked for in different ones.
constexpr std::uint8_t kSubjectUniqueId = 0x82;
// Constructed, since it wraps other elements: 0x80 + 0x20 + 3 = 0xa3. The subtrees' tags below are
// built the same way.
constexpr std::uint8_t kExtensions = 0xa3;
constexpr std::uint8_t kPermittedSubtrees = 0xa0;
constexpr std::uint8_t kExcludedSubtrees = 0xa1;
// 2.5.29.19 and 2.5.29.30
constexpr std::array<std::uint8_t, 3> kBasicConstraints = {0x55, 0x1d, 0x13};
// The first byte packs two arcs, 2 * 40 + 5 = 0x55; then 29 is 0x1d and 30 is 0x1e.
constexpr std::array<std::uint8_t, 3> kNameConstraints = {0x55, 0x1d, 0x1e};

// Reads a fixed-width decimal number, with no sign or space allowed. The caller must have checked
// that from + count lies within the text, as timeOf does by its length test.
std::optional<int> digits(Bytes text, std::size_t from, std::size_t count) {
    int value = 0;
    for (std::size_t i = from; i < from + count; ++i) {
        if (text[i] < '0' || text[i] > '9') {
            return std::nullopt;
        }
        value = value * 10 + (text[i] - '0');
    }
    return value;
}

// UTCTime "YYMMDDHHMMSSZ" (years 1950 to 2049) or GeneralizedTime "YYYYMMDDHHMMSSZ", as DER has them.
std::optional<platform::DateTime> timeOf(const der::Element& element) {
    const bool utcTime = element.tag == kUtcTime;
    const std::size_t yearDigits = utcTime ? 2 : 4;
    const Bytes text = element.content;
    // Eleven characters follow the year: five pairs of digits and the 'Z'. So a UTCTime has 13 and
    // a GeneralizedTime 15, and fractions of a second or an offset in place of 'Z' are refused.
    // The digit reads below rely on this length.
    if ((!utcTime && element.tag != kGeneralizedTime) || text.size() != yearDigits + 11 || text.back() != 'Z') {
        return std::nullopt;
    }
    // Not const, because a two-digit year still gets its century: 49 becomes 2049 and 50 becomes
    // 1950.
    auto year = digits(text, 0, yearDigits);
    const auto month = digits(text, yearDigits, 2);
    const auto day = digits(text, yearDigits + 2, 2);
    const auto hour = digits(text, yearDigits + 4, 2);
    const auto minute = digits(text, yearDigits + 6, 2);
    const auto second = digits(text, yearDigits + 8, 2);
    if (!year || !month || !day || !hour || !minute || !second) {
        return std::nullopt;
    }
    if (utcTime) {
        *year += *year < 50 ? 2000 : 1900;
    }
    const platform::DateTime time{{*year, *month, *day}, *hour, *minute, *second};
    // Digits alone do not make a date: month 13 gets as far as this. Second 60 is let through, as
    // a leap second has it.
    if (!platform::isValidDate(time.date) || time.hour > 23 || time.minute > 59 || time.second > 60) {
        return std::nullopt;
    }
    return time;
}

// BasicConstraints: SEQUENCE { cA BOOLEAN DEFAULT FALSE, pathLenConstraint INTEGER OPTIONAL }.
bool readBasicConstraints(Bytes value, CaCertificate& ca) {
    const auto fields = der::onlySequence(value);
    if (!fields) {
        return false;
    }
    der::Reader reader(*fields);
    // DER leaves out a field that has its default value, so a missing BOOLEAN is no error and isCa
    // stays as it was.
    if (reader.peekTag() == der::kBoolean) {
        const auto flag = reader.next(der::kBoolean);
        if (!flag || flag->size() != 1) {
            return false;
        }
        ca.isCa = (*flag)[0] != 0;
    }
    // A path length may follow, but its value is not kept. Anything after it makes the extension
    // malformed.
    return reader.atEnd() || (reader.next(der::kInteger) && reader.atEnd());
}

// GeneralSubtrees: each SEQUENCE { base GeneralName, minimum [0], maximum [1] }; the bases as text.
bool readSubtrees(Bytes subtrees, std::vector<std::string>& bases) {
    // Bases are added as they are read, so a failure can leave some behind; caCertificateOf then
    // drops the whole certificate.
    der::Reader reader(subtrees);
    while (!reader.atEnd()) {
        const auto subtree = reader.next(der::kSequence);
        if (!subtree) {
            return false;
        }
        der::Reader fields(*subtree);
        const auto base = fields.next();
        if (!base) {
            return false;
        }
        const std::vector<std::uint8_t> bytes(base->content.begin(), base->content.end());
        // An IA5String holds 7-bit characters only, so a base with a higher byte is not taken as a
        // DNS name.
        if (base->tag == kDnsName &&
            std::none_of(bytes.begin(), bytes.end(), [](std::uint8_t b) { return b >= 0x80; })) {
            bases.push_back("DNS:" + std::string(bytes.begin(), bytes.end()));
        } else if (base->tag == kIpAddress && (bytes.size() == 8 || bytes.size() == 32)) {
            const auto half = static_cast<long>(bytes.size() / 2);
            bases.push_back("IP:" + ipAddressText({bytes.begin(), bytes.begin() + half}) + "/" +
                            ipAddressText({bytes.begin() + half, bytes.end()}));
        } else {
            // Has neither prefix, so within never matches it, but the list still shows that a
            // subtree was there.
            bases.emplace_back("other");
        }
    }
    return true;
}

// NameConstraints: SEQUENCE { permittedSubtrees [0] OPTIONAL, excludedSubtrees [1] OPTIONAL }.
bool readNameConstraints(Bytes value, CaCertificate& ca) {
    const auto fields = der::onlySequence(value);
    if (!fields) {
        return false;
    }
    der::Reader reader(*fields);
    if (reader.peekTag() == kPermittedSubtrees && !readSubtrees(*reader.next(kPermittedSubtrees), ca.permitted)) {
        return false;
    }
    if (reader.peekTag() == kExcludedSubtrees && !readSubtrees(*reader.next(kExcludedSubtrees), ca.excluded)) {
        return false;
    }
    // Set even when both lists are empty: it records that the extension was there, and permitsName
    // permits nothing without it.
    ca.constrained = true;
    return reader.atEnd();
}

// A DNS name within a DNS subtree: the domain itself and every name under it; a subtree that starts
// with '.' only the names under it. A wildcard's '*' stays a label of its own, so that a wildcard is
// within a subtree exactly when every name it covers is.
bool dnsWithin(std::string_view name, std::string_view subtree) {
    const std::string host = lowerCaseAscii(name);
    const std::string base = lowerCaseAscii(subtree);
    // An empty base is the root of all names, so every name is within it.
    if (base.empty()) {
        return true;
    }
    if (base.starts_with('.')) {
        return host.ends_with(base);
    }
    return host == base || host.ends_with("." + base);
}

bool ipWithin(std::string_view address, std::string_view subtree) {
    const auto slash = subtree.find('/');
    const auto bytes = ipAddressBytes(address);
    const auto base = ipAddressBytes(subtree.substr(0, slash));
    const auto mask = slash == std::string_view::npos ? std::nullopt : ipAddressBytes(subtree.substr(slash + 1));
    if (!bytes || !base || !mask || bytes->size() != base->size() || mask->size() != base->size()) {
        return false;
    }
    for (std::size_t i = 0; i < bytes->size(); ++i) {
        if (((*bytes)[i] & (*mask)[i]) != ((*base)[i] & (*mask)[i])) {
            return false;
        }
    }
    return true;
}

// An entry without "DNS:" is taken for an "IP:" one, so the caller must have checked the prefix,
// as permitsName does. Only subtrees of the entry's own kind are compared, and an empty list
// contains nothing.
bool within(std::string_view entry, const std::vector<std::string>& subtrees) {
    const bool dns = entry.starts_with("DNS:");
    const std::string_view kind = dns ? "DNS:" : "IP:";
    const std::string_view name = entry.substr(kind.size());
    return std::any_of(subtrees.begin(), subtrees.end(), [&](const std::string& subtree) {
        if (!subtree.starts_with(kind)) {
            return false;
        }
        const std::string_view base = std::string_view(subtree).substr(kind.size());
        return dns ? dnsWithin(name, base) : ipWithin(name, base);
    });
}

// Extensions: SEQUENCE OF { extnID, critical BOOLEAN DEFAULT FALSE, extnValue OCTET STRING }; `take`
// gets each one's identifier and value. False when the list is malformed or `take` returns false.
template <typename Take>
bool readExtensions(Bytes extensions, Take take) {
    // Calls take as it goes, so extensions before a malformed one have already been handled when
    // this returns false.
    der::Reader reader(extensions);
    while (!reader.atEnd()) {
        const auto extension = reader.next(der::kSequence);
        if (!extension) {
            return false;
        }
        der::Reader fields(*extension);
        const auto id = fields.next(der::kObjectIdentifier);
        if (!id) {
            return false;
        }
        if (fields.peekTag() == der::kBoolean) {
            const auto critical = fields.next(der::kBoolean);
            if (!critical || critical->size() != 1) {
                return false;
            }
        }
        const auto value = fields.next(der::kOctetString);
        // take is called last, when the extension is known to be complete and to have nothing
        // after its value.
        if (!value || !fields.atEnd() || !take(*id, *value)) {
            return false;
        }
    }
    return true;
}

}  // namespace

// Gives nullopt for text that cannot be read as a certificate, and for one whose validity or
// handled extensions are malformed. A certificate without extensions is still a result, with the
// constraint fields at their defaults.
std::optional<CaCertificate> caCertificateOf(std::string_view pem) {
    const auto bytes = der::pemContent(pem);
    if (!bytes) {
        return std::nullopt;
    }
    const auto parts = der::certificatePartsOf(*bytes);
    if (!parts) {
        return std::nullopt;
    }
    // After subjectPublicKeyInfo: { [1] issuerUniqueID, [2] subjectUniqueID, [3] extensions }
    der::Reader fields(parts->afterPublicKey);
    der::Reader times(parts->validity);
    const auto notBefore = times.next();
    const auto notAfter = times.next();
    const auto notAfterTime = notAfter ? timeOf(*notAfter) : std::nullopt;
    // The start time must be readable, although only the end time is kept.
    if (!notBefore || !timeOf(*notBefore) || !notAfterTime || !times.atEnd()) {
        return std::nullopt;
    }
    CaCertificate ca;
    ca.notAfterUtc = *notAfterTime;
    // Both identifiers are optional and come in this order. They are stepped over only to reach
    // the extensions.
    for (const std::uint8_t uniqueId : {kIssuerUniqueId, kSubjectUniqueId}) {
        if (fields.peekTag() == uniqueId && !fields.next(uniqueId)) {
            return std::nullopt;
        }
    }
    if (fields.atEnd()) {
        return ca;
    }
    // Whatever is left must be the extensions and nothing else. The explicit tag wraps a SEQUENCE
    // of its own, which is opened next.
    const auto explicitExtensions = fields.next(kExtensions);
    if (!explicitExtensions || !fields.atEnd()) {
        return std::nullopt;
    }
    der::Reader extensionsReader(*explicitExtensions);
    const auto extensions = extensionsReader.next(der::kSequence);
    if (!extensions || !extensionsReader.atEnd()) {
        return std::nullopt;
    }
    bool seenBasic = false;
    bool seenNames = false;
    const bool read = readExtensions(*extensions, [&](Bytes id, Bytes value) {
        // Two of one kind would leave open which one counts.
        if (der::equal(id, kBasicConstraints)) {
            // Noted before the value is read, so a second extension of the same kind is refused
            // and ends the reading.
            const bool first = !seenBasic;
            seenBasic = true;
            return first && readBasicConstraints(value, ca);
        }
        if (der::equal(id, kNameConstraints)) {
            const bool first = !seenNames;
            seenNames = true;
            return first && readNameConstraints(value, ca);
        }
        // Extensions of other kinds are passed over.
        return true;
    });
    // ca may be partly filled when reading failed, so it is handed out only on success.
    return read ? std::optional<CaCertificate>(ca) : std::nullopt;
}

bool permitsName(const CaCertificate& ca, std::string_view entry) {
    if (!ca.constrained || (!entry.starts_with("DNS:") && !entry.starts_with("IP:"))) {
        return false;
    }
    return within(entry, ca.permitted) && !within(entry, ca.excluded);
}

// Lists the permitted bases without their prefixes, in the certificate's order. Excluded subtrees
// are not taken into account, so permitsName remains the test for a single name.
std::vector<std::string> permittedNamesOf(const CaCertificate& ca) {
    constexpr std::string_view kSingleV4 = "/255.255.255.255";
    constexpr std::string_view kSingleV6 = "/ffff:ffff:ffff:ffff:ffff:ffff:ffff:ffff";
    std::vector<std::string> names;
    for (const std::string& subtree : ca.permitted) {
        if (subtree.starts_with("DNS:")) {
            const std::string name = subtree.substr(4);
            const auto address = ipAddressBytes(name);
            // Leaves out the DNS base "invalid" and a DNS base that is written like an IPv4
            // address.
            if (name != "invalid" && !(address && address->size() == 4)) {
                names.push_back(name);
            }
        } else if (subtree.starts_with("IP:")) {
            std::string_view address = std::string_view(subtree).substr(3);
            if (address.ends_with(kSingleV4) || address.ends_with(kSingleV6)) {
                address = address.substr(0, address.find('/'));
            }
            names.emplace_back(address);
        }
    }
    return names;
}

}  // namespace pellomir::core
