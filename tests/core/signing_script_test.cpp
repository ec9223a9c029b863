#include "core/signing_script.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace pellomir::core {
namespace {

// The request and the signed certificate carry the job's names, and the CA may sign for them alone.
TEST(HostConfig, TheSectionsCarryTheJobsNamesAndBindTheCaToThem) {
    // The three sections as openssl reads them, with the names' line and the constraints' line.
    const auto config = [](const std::string& names, const std::string& constraints) {
        return "[ server_request_extensions ]\n" + names + "\n[ server_certificate_extensions ]\n" + names +
               "\n[ ca_extensions ]\n" + constraints;
    };
    struct Case {
        const char* name;
        std::vector<std::string> names;
        std::string config;
    };
    const Case cases[] = {
        {"a DNS name: itself and its subdomains, and no address",
         {"DNS:xn--g6w251d.example"},
         config("subjectAltName = DNS:xn--g6w251d.example\n",
                "nameConstraints = critical, permitted;DNS:xn--g6w251d.example, excluded;IP:0.0.0.0/0.0.0.0, "
                "excluded;IP:::/::\n")},
        {"an IPv4 address: that one address, and its text as the common name a client may check as a DNS name",
         {"IP:192.0.2.1"},
         config("subjectAltName = IP:192.0.2.1\n",
                "nameConstraints = critical, permitted;IP:192.0.2.1/255.255.255.255, permitted;DNS:192.0.2.1\n")},
        {"an IPv6 address: a /128, and no DNS name but .invalid",
         {"IP:2001:db8::1"},
         config("subjectAltName = IP:2001:db8::1\n",
                "nameConstraints = critical, permitted;IP:2001:db8::1/ffff:ffff:ffff:ffff:ffff:ffff:ffff:ffff, "
                "permitted;DNS:invalid\n")},
        {"a request's names, one of them a wildcard: its base name covers it, once",
         {"DNS:shop.example", "DNS:*.api.example", "DNS:api.example", "IP:198.51.100.7"},
         config("subjectAltName = DNS:shop.example,DNS:*.api.example,DNS:api.example,IP:198.51.100.7\n",
                "nameConstraints = critical, permitted;DNS:shop.example, permitted;DNS:api.example, "
                "permitted;IP:198.51.100.7/255.255.255.255, permitted;DNS:198.51.100.7\n")},
        {"no name: the sections stand alone", {}, config("", "")},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(hostConfig(c.names), c.config) << c.name;
    }
    EXPECT_EQ(permittedSubtreeOf("email:a@example.com"), std::nullopt) << "only DNS names and addresses";
    EXPECT_EQ(permittedSubtreeOf("DNS:"), std::nullopt);
}

TEST(SerialFile, HexOfTheRandomBytesAsAPositiveNonZeroNumber) {
    struct Case {
        const char* name;
        std::vector<std::uint8_t> random;
        std::optional<std::string> text;
    };
    const Case cases[] = {
        {"sixteen bytes",
         {0x12, 0x34, 0x56, 0x78, 0x9a, 0xbc, 0xde, 0xf0, 0x0f, 0xed, 0xcb, 0xa9, 0x87, 0x65, 0x43, 0x21},
         "123456789ABCDEF00FEDCBA987654321\n"},
        {"top bit set: cleared, so the number stays positive",
         {0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff},
         "7FFFFFFFFFFFFFFFFFFFFFFFFFFFFFFF\n"},
        {"all zero: a serial is never zero", std::vector<std::uint8_t>(16, 0), "00000000000000000000000000000001\n"},
        {"zero once the top bit is cleared",
         {0x80, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0},
         "00000000000000000000000000000001\n"},
        {"64 bits are enough", {1, 2, 3, 4, 5, 6, 7, 8}, "0102030405060708\n"},
        {"fewer than 64 bits are not", {1, 2, 3, 4, 5, 6, 7}, std::nullopt},
        {"nothing", {}, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(serialFileText(c.random), c.text);
    }
}

}  // namespace
}  // namespace pellomir::core
