// The facts of CA certificates that openssl made as a job makes its CA, and which names they may sign.
#include "core/ca_certificate.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/ca_renewal.h"
#include "tests/support/system_test_support.h"

namespace pellomir::core {
namespace {

std::string fixture(const std::string& name) {
    return platform::testing::readText(std::string(PELLOMIR_TEST_FIXTURES) + "/" + name);
}

CaCertificate read(const std::string& name) {
    const auto ca = caCertificateOf(fixture(name));
    EXPECT_TRUE(ca.has_value()) << name;
    return ca.value_or(CaCertificate{});
}

TEST(CaCertificate, ReadsWhetherItIsACaItsEndAndItsSubtrees) {
    struct Case {
        const char* file;
        bool isCa;
        bool constrained;
        std::vector<std::string> permitted;
        std::vector<std::string> excluded;
    };
    const std::vector<std::string> noAddresses = {"IP:0.0.0.0/0.0.0.0", "IP:::/::"};
    const Case cases[] = {
        {"ca_www_example_com.crt", true, true, {"DNS:www.example.com"}, noAddresses},
        {"ca_www_and_api.crt", true, true, {"DNS:www.example.com", "DNS:api.www.example.com"}, noAddresses},
        {"ca_address.crt", true, true, {"IP:192.0.2.1/255.255.255.255", "DNS:192.0.2.1"}, {}},
        {"ca_without_constraints.crt", true, false, {}, {}},
        {"not_a_ca.crt", false, true, {"DNS:www.example.com"}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        const CaCertificate ca = read(c.file);
        EXPECT_EQ(ca.isCa, c.isCa);
        EXPECT_EQ(ca.notAfterUtc, (platform::DateTime{{2031, 1, 1}, 0, 0, 0}));
        EXPECT_EQ(ca.constrained, c.constrained);
        EXPECT_EQ(ca.permitted, c.permitted);
        EXPECT_EQ(ca.excluded, c.excluded);
    }
}

TEST(CaCertificate, WhatIsNoCertificateIsNotRead) {
    const std::string good = fixture("ca_www_example_com.crt");
    std::string cut = good;
    cut.erase(cut.size() / 2, 40);
    for (const std::string& text :
         {std::string(), std::string("-----BEGIN CERTIFICATE-----\n"), cut, fixture("server_request.csr")}) {
        EXPECT_FALSE(caCertificateOf(text).has_value()) << text;
    }
}

TEST(CaCertificate, PermitsOnlyTheNamesOfItsSubtrees) {
    struct Case {
        const char* file;
        const char* name;
        bool permitted;
    };
    const Case cases[] = {
        {"ca_www_example_com.crt", "DNS:www.example.com", true},
        {"ca_www_example_com.crt", "DNS:WWW.Example.COM", true},
        {"ca_www_example_com.crt", "DNS:shop.www.example.com", true},
        {"ca_www_example_com.crt", "DNS:*.www.example.com", true},
        {"ca_www_example_com.crt", "DNS:example.com", false},
        {"ca_www_example_com.crt", "DNS:*.example.com", false},
        {"ca_www_example_com.crt", "DNS:evilwww.example.com", false},
        {"ca_www_example_com.crt", "DNS:www.example.com.evil.test", false},
        {"ca_www_example_com.crt", "IP:192.0.2.1", false},
        {"ca_www_and_api.crt", "DNS:api.www.example.com", true},
        {"ca_address.crt", "IP:192.0.2.1", true},
        {"ca_address.crt", "IP:192.0.2.2", false},
        {"ca_address.crt", "DNS:www.example.com", false},
        // Without a subtree of its kind a name is not constrained at all: such a CA serves no site alone.
        {"ca_without_constraints.crt", "DNS:www.example.com", false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(permitsName(read(c.file), c.name), c.permitted) << c.file << " " << c.name;
    }
}

TEST(CaCertificate, PermittedNamesAreThoseAUserReads) {
    EXPECT_EQ(permittedNamesOf(read("ca_www_and_api.crt")),
              (std::vector<std::string>{"www.example.com", "api.www.example.com"}));
    EXPECT_EQ(permittedNamesOf(read("ca_address.crt")), std::vector<std::string>{"192.0.2.1"})
        << "the address's dotted DNS form is no second name";
    EXPECT_EQ(permittedNamesOf(read("ca_www_idn.crt")), std::vector<std::string>{"www.xn--fsqu00a.tw"});
}

// Until 00:00:00Z of 2031-01-01: a server certificate ends at 23:59:59Z of its expiry date.
TEST(CaRenewal, ACaServesWhileItOutlastsTheServerCertificateAndPermitsEveryName) {
    struct Case {
        const char* name;
        const char* file;
        platform::Date endDate;
        std::vector<std::string> names;
        bool serves;
    };
    const Case cases[] = {
        {"the host, well before its end", "ca_www_example_com.crt", {2027, 12, 20}, {"DNS:www.example.com"}, true},
        {"to its last day", "ca_www_example_com.crt", {2030, 12, 31}, {"DNS:www.example.com"}, true},
        {"ending after it", "ca_www_example_com.crt", {2031, 1, 1}, {"DNS:www.example.com"}, false},
        {"a name it does not permit",
         "ca_www_example_com.crt",
         {2027, 12, 20},
         {"DNS:www.example.com", "DNS:api.example.com"},
         false},
        {"both of its names",
         "ca_www_and_api.crt",
         {2027, 12, 20},
         {"DNS:www.example.com", "DNS:api.www.example.com"},
         true},
        {"no CA", "not_a_ca.crt", {2027, 12, 20}, {"DNS:www.example.com"}, false},
        {"not bound to a site", "ca_without_constraints.crt", {2027, 12, 20}, {"DNS:www.example.com"}, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(canSignFor(read(c.file), c.endDate, c.names), c.serves) << c.name;
    }
}

}  // namespace
}  // namespace pellomir::core
