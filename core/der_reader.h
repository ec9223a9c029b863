// Reading DER, the encoding of certificates and certificate requests, and the PEM text around it.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

namespace pellomir::core::der {

using Bytes = std::span<const std::uint8_t>;

inline constexpr std::uint8_t kBoolean = 0x01;
inline constexpr std::uint8_t kInteger = 0x02;
inline constexpr std::uint8_t kBitString = 0x03;
inline constexpr std::uint8_t kOctetString = 0x04;
inline constexpr std::uint8_t kObjectIdentifier = 0x06;
inline constexpr std::uint8_t kUtcTime = 0x17;
inline constexpr std::uint8_t kGeneralizedTime = 0x18;
inline constexpr std::uint8_t kSequence = 0x30;
inline constexpr std::uint8_t kSet = 0x31;
// GeneralName [2] IMPLICIT IA5String and [7] IMPLICIT OCTET STRING
inline constexpr std::uint8_t kDnsName = 0x82;
inline constexpr std::uint8_t kIpAddress = 0x87;

struct Element {
    std::uint8_t tag = 0;
    Bytes content;
};

// DER as it must be: one-byte tags, definite lengths in their shortest form, nothing beyond the data.
class Reader {
public:
    explicit Reader(Bytes data) : data_(data) {}

    bool atEnd() const { return position_ == data_.size(); }
    std::optional<std::uint8_t> peekTag() const;
    std::optional<Element> next();
    // The content of the next element when it has `tag`; nothing otherwise.
    std::optional<Bytes> next(std::uint8_t tag);

private:
    Bytes data_;
    std::size_t position_ = 0;
};

bool equal(Bytes bytes, std::span<const std::uint8_t> expected);

// The bytes between a PEM block's BEGIN and END lines; blanks and line ends inside are passed over.
std::optional<std::vector<std::uint8_t>> pemContent(std::string_view pem);

// The Extensions of a certificate or request: SEQUENCE OF { extnID, critical BOOLEAN DEFAULT FALSE,
// extnValue OCTET STRING }. Calls `take` with each one's identifier, criticality and value; false when
// the list is malformed or `take` returns false.
template <typename Take>
bool readExtensions(Bytes extensions, Take take) {
    Reader reader(extensions);
    while (!reader.atEnd()) {
        const auto extension = reader.next(kSequence);
        if (!extension) {
            return false;
        }
        Reader fields(*extension);
        const auto id = fields.next(kObjectIdentifier);
        if (!id) {
            return false;
        }
        bool critical = false;
        if (fields.peekTag() == kBoolean) {
            const auto flag = fields.next(kBoolean);
            if (!flag || flag->size() != 1) {
                return false;
            }
            critical = (*flag)[0] != 0;
        }
        const auto value = fields.next(kOctetString);
        if (!value || !fields.atEnd() || !take(*id, critical, *value)) {
            return false;
        }
    }
    return true;
}

}  // namespace pellomir::core::der
