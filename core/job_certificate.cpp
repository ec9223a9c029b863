#include "core/job_certificate.h"

#include "core/der.h"

namespace pellomir::core {
namespace {

using der::Bytes;

// [0] EXPLICIT Version, which a version 1 certificate leaves out.
constexpr std::uint8_t kVersion = 0xa0;
// [0] IMPLICIT SET OF Attribute
constexpr std::uint8_t kRequestAttributes = 0xa0;

struct CertificateFields {
    Bytes issuer;
    Bytes subject;
    Bytes publicKey;
};

// Certificate: { tbsCertificate, signatureAlgorithm, signatureValue }, and in tbsCertificate:
// { [0] version, serialNumber, signature, issuer, validity, subject, subjectPublicKeyInfo, ... }.
std::optional<CertificateFields> certificateFieldsOf(Bytes der) {
    der::Reader whole(der);
    const auto certificate = whole.next(der::kSequence);
    if (!certificate || !whole.atEnd()) {
        return std::nullopt;
    }
    der::Reader parts(*certificate);
    const auto signedPart = parts.next(der::kSequence);
    if (!signedPart || !parts.next(der::kSequence) || !parts.next(der::kBitString) || !parts.atEnd()) {
        return std::nullopt;
    }
    der::Reader fields(*signedPart);
    if (fields.peekTag() == kVersion && !fields.next(kVersion)) {
        return std::nullopt;
    }
    if (!fields.next(der::kInteger) || !fields.next(der::kSequence)) {
        return std::nullopt;
    }
    const auto issuer = fields.next(der::kSequence);
    const bool validity = issuer && fields.next(der::kSequence);
    const auto subject = validity ? fields.next(der::kSequence) : std::nullopt;
    const auto publicKey = subject ? fields.next(der::kSequence) : std::nullopt;
    if (!publicKey) {
        return std::nullopt;
    }
    return CertificateFields{*issuer, *subject, *publicKey};
}

// CertificationRequest: { { version, subject, subjectPKInfo, [0] attributes }, algorithm, signature }.
std::optional<Bytes> requestPublicKeyOf(Bytes der) {
    der::Reader whole(der);
    const auto request = whole.next(der::kSequence);
    if (!request || !whole.atEnd()) {
        return std::nullopt;
    }
    der::Reader parts(*request);
    const auto info = parts.next(der::kSequence);
    if (!info || !parts.next(der::kSequence) || !parts.next(der::kBitString) || !parts.atEnd()) {
        return std::nullopt;
    }
    der::Reader fields(*info);
    const auto version = fields.next(der::kInteger);
    const std::uint8_t kVersion1[] = {0};
    if (!version || !der::equal(*version, kVersion1) || !fields.next(der::kSequence)) {
        return std::nullopt;
    }
    const auto publicKey = fields.next(der::kSequence);
    // Then the attributes alone, which some makers leave out when there are none.
    if (!publicKey || (!fields.atEnd() && (!fields.next(kRequestAttributes) || !fields.atEnd()))) {
        return std::nullopt;
    }
    return publicKey;
}

}  // namespace

std::optional<JobCertificateMarks> jobCertificateMarksOf(std::string_view request, std::string_view caCertificate) {
    const auto requestDer = der::pemContent(request);
    const auto caDer = der::pemContent(caCertificate);
    if (!requestDer || !caDer) {
        return std::nullopt;
    }
    const auto publicKey = requestPublicKeyOf(*requestDer);
    const auto ca = certificateFieldsOf(*caDer);
    if (!publicKey || !ca) {
        return std::nullopt;
    }
    return JobCertificateMarks{{publicKey->begin(), publicKey->end()}, {ca->subject.begin(), ca->subject.end()}};
}

bool isJobCertificate(std::string_view certificate, const JobCertificateMarks& marks) {
    const auto der = der::pemContent(certificate);
    const auto fields = der ? certificateFieldsOf(*der) : std::nullopt;
    return fields && der::equal(fields->publicKey, marks.requestPublicKey) && der::equal(fields->issuer, marks.caName);
}

}  // namespace pellomir::core
