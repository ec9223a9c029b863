// Reading DER, the encoding of certificates and requests, and the PEM text that carries it.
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
inline constexpr std::uint8_t kSequence = 0x30;
inline constexpr std::uint8_t kSet = 0x31;

struct Element {
    std::uint8_t tag = 0;
    Bytes content;
};

// DER as it must be: one-byte tags, definite lengths in their shortest form, nothing beyond the data.
class Reader {
public:
    explicit Reader(Bytes data) : data_(data) {}

    bool atEnd() const { return position_ == data_.size(); }
    std::optional<std::uint8_t> peekTag() const {
        return atEnd() ? std::nullopt : std::optional<std::uint8_t>(data_[position_]);
    }
    // The next element; nothing when it is not well-formed.
    std::optional<Element> next();
    // The content of the next element when it has that tag.
    std::optional<Bytes> next(std::uint8_t tag);
    // What has not been read yet.
    Bytes rest() const { return data_.subspan(position_); }

private:
    Bytes data_;
    std::size_t position_ = 0;
};

bool equal(Bytes bytes, Bytes expected);

// The content of `value` when it is one SEQUENCE and nothing after it, as an extension's value or a
// whole certificate is.
std::optional<Bytes> onlySequence(Bytes value);
// The signed part of a signed structure, SEQUENCE { toBeSigned SEQUENCE, algorithm SEQUENCE,
// signature BIT STRING }, as a certificate and a certificate request are; nothing when it is not one.
std::optional<Bytes> signedPartOf(Bytes der);

// The parts of a DER X.509 certificate that the program reads, each an element's content:
// Certificate { tbsCertificate, signatureAlgorithm, signatureValue } and in tbsCertificate
// { [0] version, serialNumber, signature, issuer, validity, subject, subjectPublicKeyInfo, ... }.
struct CertificateParts {
    Bytes issuer;
    Bytes validity;
    Bytes subject;
    Bytes publicKey;
    Bytes afterPublicKey;  // the rest of tbsCertificate: unique identifiers and [3] extensions
};
// Nothing when the bytes are no certificate of that shape.
std::optional<CertificateParts> certificatePartsOf(Bytes certificate);

// The bytes of the first PEM block of `pem`, between its BEGIN and its END line; blanks and line ends
// inside are passed over. Nothing when there is no such block or its base64 is not well-formed.
std::optional<std::vector<std::uint8_t>> pemContent(std::string_view pem);

}  // namespace pellomir::core::der
