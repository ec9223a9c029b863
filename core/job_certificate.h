// Whether a signed certificate is the one this job asked for: server.crt is the user's to fill, and may
// hold another CA's certificate for the same site, or only part of one.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

namespace pellomir::core {

// What the job's certificate carries: the public key of the job's request, and its CA's name as issuer.
struct JobCertificateMarks {
    std::vector<std::uint8_t> requestPublicKey;  // the request's SubjectPublicKeyInfo, as DER
    std::vector<std::uint8_t> caName;            // the CA certificate's subject, as DER
};

// The marks of the PEM request `request` signed by the CA of the PEM certificate `caCertificate`;
// nothing when either is not well-formed.
std::optional<JobCertificateMarks> jobCertificateMarksOf(std::string_view request, std::string_view caCertificate);

// True when the PEM block is a well-formed certificate with the request's public key, issued in the
// CA's name.
bool isJobCertificate(std::string_view certificate, const JobCertificateMarks& marks);

}  // namespace pellomir::core
