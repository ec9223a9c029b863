/*
 * Walks DER by tag and length and decodes the PEM text around it. One bounds-checked reader steps
 * through elements; the functions for signed structures and certificates nest such readers,
 * opening one on the content another returned. Results are views into the caller's bytes, which
 * must outlive them; only the PEM decoder returns bytes of its own. Malformed input yields nothing
 * instead of a partial result.
 */
#include "core/der.h"

#include <algorithm>

namespace pellomir::core::der {
namespace {

std::optional<int> base64Value(char c) {
    if (c >= 'A' && c <= 'Z') {
        return c - 'A';
    }
    if (c >= 'a' && c <= 'z') {
        return c - 'a' + 26;
    }
    if (c >= '0' && c <= '9') {
        return c - '0' + 52;
    }
    if (c == '+') {
        return 62;
    }
    if (c == '/') {
        return 63;
    }
    return std::nullopt;
}

}  // namespace

std::optional<Element> Reader::next() {
    // position_ never passes the size, so the subtraction cannot wrap. Low tag bits all set
    // announce a tag of several bytes, which is refused.
    if (data_.size() - position_ < 2 || (data_[position_] & 0x1f) == 0x1f) {
        return std::nullopt;
    }
    const std::uint8_t tag = data_[position_++];
    std::size_t length = data_[position_++];
    if (length & 0x80) {
        const std::size_t octets = length & 0x7f;
        // Zero octets is the indefinite form, and a leading zero octet is not the shortest form.
        // The bounds test must precede the look at that octet.
        if (octets == 0 || octets > 4 || data_.size() - position_ < octets || data_[position_] == 0) {
            return std::nullopt;
        }
        length = 0;
        for (std::size_t i = 0; i < octets; ++i) {
            length = (length << 8) | data_[position_++];
        }
        // 81 7F is refused because 127 fits the one-byte form; 81 80 passes as 128.
        if (length < 0x80) {
            return std::nullopt;
        }
    }
    if (data_.size() - position_ < length) {
        return std::nullopt;
    }
    const Bytes content = data_.subspan(position_, length);
    position_ += length;
    return Element{tag, content};
}

std::optional<Bytes> Reader::next(std::uint8_t tag) {
    // The element is consumed even when its tag differs, so optional fields need peekTag() first.
    const auto element = next();
    if (!element || element->tag != tag) {
        return std::nullopt;
    }
    return element->content;
}

bool equal(Bytes bytes, Bytes expected) {
    return std::equal(bytes.begin(), bytes.end(), expected.begin(), expected.end());
}

std::optional<Bytes> onlySequence(Bytes value) {
    Reader whole(value);
    const auto content = whole.next(kSequence);
    if (!content || !whole.atEnd()) {
        return std::nullopt;
    }
    return content;
}

std::optional<Bytes> signedPartOf(Bytes der) {
    const auto outer = onlySequence(der);
    if (!outer) {
        return std::nullopt;
    }
    Reader parts(*outer);
    const auto signedPart = parts.next(kSequence);
    // The order of these reads is the order of the fields; algorithm and signature are checked for
    // tag and length only.
    if (!signedPart || !parts.next(kSequence) || !parts.next(kBitString) || !parts.atEnd()) {
        return std::nullopt;
    }
    return signedPart;
}

std::optional<CertificateParts> certificatePartsOf(Bytes certificate) {
    constexpr std::uint8_t kVersion = 0xa0;  // [0] EXPLICIT, which a version 1 certificate leaves out
    const auto signedPart = signedPartOf(certificate);
    if (!signedPart) {
        return std::nullopt;
    }
    Reader fields(*signedPart);
    if (fields.peekTag() == kVersion && !fields.next(kVersion)) {
        return std::nullopt;
    }
    if (!fields.next(kInteger) || !fields.next(kSequence)) {
        return std::nullopt;
    }
    CertificateParts found;
    // Listed in encoded order: all four are SEQUENCEs, so the tag check would not notice a swap.
    for (Bytes* part : {&found.issuer, &found.validity, &found.subject, &found.publicKey}) {
        const auto content = fields.next(kSequence);
        if (!content) {
            return std::nullopt;
        }
        *part = *content;
    }
    found.afterPublicKey = fields.rest();
    return found;
}

std::optional<std::vector<std::uint8_t>> pemContent(std::string_view pem) {
    const auto begin = pem.find("-----BEGIN ");
    // The body starts at the line end, which keeps the label out of the base64; npos falls through
    // to the one test below.
    const auto bodyStart = begin == std::string_view::npos ? begin : pem.find_first_of("\r\n", begin);
    const auto end = bodyStart == std::string_view::npos ? bodyStart : pem.find("-----END ", bodyStart);
    if (end == std::string_view::npos) {
        return std::nullopt;
    }
    std::vector<std::uint8_t> bytes;
    unsigned bits = 0;
    int bitCount = 0;
    int padding = 0;
    for (const char c : pem.substr(bodyStart, end - bodyStart)) {
        if (c == ' ' || c == '\t' || c == '\r' || c == '\n') {
            continue;
        }
        if (c == '=') {
            ++padding;
            continue;
        }
        const auto value = base64Value(c);
        if (!value || padding > 0) {
            return std::nullopt;
        }
        bits = (bits << 6) | static_cast<unsigned>(*value);
        bitCount += 6;
        if (bitCount >= 8) {
            bitCount -= 8;
            bytes.push_back(static_cast<std::uint8_t>(bits >> bitCount));
            // Keeps only the bits not yet written out, at most six.
            bits &= (1u << bitCount) - 1;
        }
    }
    // What is left over must be the zero bits of a final group that padding completes.
    if (bits != 0 || padding > 2 || (bitCount == 0 ? padding != 0 : padding != bitCount / 2)) {
        // "TQ==" gives 12 bits: one byte, 77, and four zero bits, matching two '='. A lone last
        // letter leaves six bits and always fails.
        return std::nullopt;
    }
    return bytes;
}

}  // namespace pellomir::core::der
