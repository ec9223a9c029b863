/*
 * Takes the public key from a request and the subject from a CA certificate, both as DER, and
 * later holds a certificate's key and issuer against them. The marks have to be made first, from
 * both texts together: if either cannot be parsed there are none to compare with.
 */
#include "core/job_certificate.h"

#include "core/der.h"

namespace pellomir::core {
namespace {

using der::Bytes;

// [0] IMPLICIT SET OF Attribute
constexpr std::uint8_t kRequestAttributes = 0xa0;

// CertificationRequest: { { version, subject, subjectPKInfo, [0] attributes }, algorithm, signature }.
std::optional<Bytes> requestPublicKeyOf(Bytes der) {
    const auto info = der::signedPartOf(der);
    if (!info) {
        return std::nullopt;
    }
    der::Reader fields(*info);
    const auto version = fields.next(der::kInteger);
    const std::uint8_t kVersion1[] = {0};
    // Version 1 is encoded as 0. The subject may hold anything, but it has to be read, since the
    // reader reaches the key only by passing it.
    if (!version || !der::equal(*version, kVersion1) || !fields.next(der::kSequence)) {
        return std::nullopt;
    }
    const auto publicKey = fields.next(der::kSequence);
    // Then the attributes alone, which some makers leave out when there are none.
    if (!publicKey || (!fields.atEnd() && (!fields.next(kRequestAttributes) || !fields.atEnd()))) {
        // Ending right after the key is accepted; a different tag there, or anything following the
        // attributes, is not.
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
    const auto ca = der::certificatePartsOf(*caDer);
    if (!publicKey || !ca) {
        return std::nullopt;
    }
    // Copied into vectors, so the marks outlive the decoded buffers local to this function.
    return JobCertificateMarks{{publicKey->begin(), publicKey->end()}, {ca->subject.begin(), ca->subject.end()}};
}

bool isJobCertificate(std::string_view certificate, const JobCertificateMarks& marks) {
    const auto der = der::pemContent(certificate);
    const auto fields = der ? der::certificatePartsOf(*der) : std::nullopt;
    return fields && der::equal(fields->publicKey, marks.requestPublicKey) && der::equal(fields->issuer, marks.caName);
}

}  // namespace pellomir::core
