#include "core/signing_script.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace pellomir::core {
namespace {

TEST(HostConfig, SubjectAltNameForTheHostOfTheAddress) {
    struct Case {
        const char* hostName;
        const char* name;  // nullptr: the section stands alone
    };
    const Case cases[] = {
        {"www.example.com", "DNS:www.example.com"},
        {"localhost", "DNS:localhost"},
        {"shop-1.example.com", "DNS:shop-1.example.com"},
        {"www.example.com:8443", "DNS:www.example.com"},
        {"www.example.com/", "DNS:www.example.com"},
        {"www.example.com/shop/index.html", "DNS:www.example.com"},
        {"www.example.com:8443/a:b/c", "DNS:www.example.com"},
        {"*.example.com", "DNS:*.example.com"},
        {"192.0.2.10", "IP:192.0.2.10"},
        {"192.0.2.10:443/path", "IP:192.0.2.10"},
        {"[2001:db8::1]:443", "IP:2001:db8::1"},
        {"[2001:db8::1]", "IP:2001:db8::1"},
        {"[2001:db8::1]/path", "IP:2001:db8::1"},
        {"[::1]", "IP:::1"},
        {"2001:db8::1", "IP:2001:db8::1"},
        {"2001:db8:0:0:0:0:0:1", "IP:2001:db8:0:0:0:0:0:1"},
        {"[::ffff:192.0.2.1]", "IP:::ffff:192.0.2.1"},
        // Text that the configuration would read as more than a name.
        {"", nullptr},
        {"$ENV::HOME", nullptr},
        {"${dir}.example.com", nullptr},
        {"a.example.com, DNS:evil.example", nullptr},
        {"a.example.com,IP:10.0.0.1", nullptr},
        {"example.com\nbasicConstraints = critical, CA:true", nullptr},
        {"example.com#comment", nullptr},
        {"exa mple.com", nullptr},
        {"\"example.com\"", nullptr},
        {"example.com\\", nullptr},
        {"user@example.com", nullptr},
        {"例子.tw", nullptr},
        // Names and addresses that are not well formed.
        {"a..example.com", nullptr},
        {".example.com", nullptr},
        {"*.*.example.com", nullptr},
        {"*.", nullptr},
        {"www.*.example.com", nullptr},
        {"[2001:db8::1", nullptr},
        {"[2001:db8::g]", nullptr},
        {"[2001:db8::1]x", nullptr},
        {"[1.2.3.4]", nullptr},
        {"[]", nullptr},
        {"1:2:3:4:5:6:7:8:9", nullptr},
        {"1::2::3", nullptr},
        {"12345::1", nullptr},
        {"2001:db8::1%eth0", nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.hostName);
        const auto name = subjectAltNameFor(c.hostName);
        if (c.name) {
            EXPECT_EQ(name, c.name);
            EXPECT_EQ(hostConfig(c.hostName),
                      std::string("[ server_request_extensions ]\nsubjectAltName = ") + c.name + "\n");
        } else {
            EXPECT_EQ(name, std::nullopt);
            EXPECT_EQ(hostConfig(c.hostName), "[ server_request_extensions ]\n");
        }
    }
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
