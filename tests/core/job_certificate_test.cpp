#include "core/job_certificate.h"

#include <gtest/gtest.h>

#include "core/certificate_blocks.h"
#include "tests/support/system_test_support.h"

namespace pellomir::core {
namespace {

// A job's files that openssl made: its CA, its server request, the certificate the CA signed for it,
// and two that other CAs signed for the same site.
std::string jobFile(const std::string& name) {
    return platform::testing::readText(std::string(PELLOMIR_TEST_FIXTURES) + "/job/" + name);
}

TEST(JobCertificate, IsTheRequestsKeyUnderTheJobsCa) {
    const auto marks = jobCertificateMarksOf(jobFile("server.csr"), jobFile("ca.crt"));
    ASSERT_TRUE(marks);
    const struct {
        const char* what;
        std::string certificate;
        bool jobs;
    } rows[] = {
        {"the job's, as openssl ca writes it with its text", jobFile("server.crt"), true},
        {"its block alone, with CR LF", certificateBlocksOf(jobFile("server.crt")), true},
        // The CA's name is the default one of any job for the site: the key tells them apart.
        {"another key under a CA of the same name", jobFile("same_site_another_ca.crt"), false},
        {"the request's key under another CA", jobFile("same_key_another_issuer.crt"), false},
        {"the CA certificate itself", jobFile("ca.crt"), false},
        {"a request", jobFile("server.csr"), false},
        {"a block of no certificate", "-----BEGIN CERTIFICATE-----\nMIIBszCC\n-----END CERTIFICATE-----\n", false},
        {"text without a block", "Certificate:\n    Data:\n", false},
        {"nothing", "", false},
    };
    for (const auto& row : rows) {
        EXPECT_EQ(isJobCertificate(row.certificate, *marks), row.jobs) << row.what;
    }
}

TEST(JobCertificate, NoMarksWithoutAWellFormedRequestAndCa) {
    const struct {
        const char* what;
        std::string request;
        std::string ca;
    } rows[] = {
        {"no request", "", jobFile("ca.crt")},
        {"no CA", jobFile("server.csr"), ""},
        {"a certificate for the request", jobFile("server.crt"), jobFile("ca.crt")},
        {"a request for the CA", jobFile("server.csr"), jobFile("server.csr")},
        {"a cut request", jobFile("server.csr").substr(0, 300) + "\n-----END CERTIFICATE REQUEST-----\n",
         jobFile("ca.crt")},
    };
    for (const auto& row : rows) {
        EXPECT_EQ(jobCertificateMarksOf(row.request, row.ca), std::nullopt) << row.what;
    }
}

}  // namespace
}  // namespace pellomir::core
