#include "core/signing_script.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace pellomir::core {
namespace {

TEST(HostConfig, BothSectionsCarryTheJobsNames) {
    EXPECT_EQ(hostConfig({"DNS:xn--g6w251d.example"}),
              "[ server_request_extensions ]\nsubjectAltName = DNS:xn--g6w251d.example\n\n"
              "[ server_certificate_extensions ]\nsubjectAltName = DNS:xn--g6w251d.example\n");
    EXPECT_EQ(
        hostConfig({"DNS:www.example.com", "DNS:api.www.example.com", "IP:192.0.2.1"}),
        "[ server_request_extensions ]\nsubjectAltName = DNS:www.example.com,DNS:api.www.example.com,IP:192.0.2.1\n"
        "\n[ server_certificate_extensions ]\n"
        "subjectAltName = DNS:www.example.com,DNS:api.www.example.com,IP:192.0.2.1\n");
    EXPECT_EQ(hostConfig({}), "[ server_request_extensions ]\n\n[ server_certificate_extensions ]\n")
        << "without a name the sections stand alone";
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
