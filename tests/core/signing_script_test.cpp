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

TEST(HostConfig, OffersEachRequestACommonNameOfItsOwn) {
    struct Case {
        const char* name;
        std::string subjectAltName;
        RequestFor request;
        std::string commonName;
    };
    const Case cases[] = {
        {"server: its host in ASCII", "DNS:xn--g6w251d.example", RequestFor::server, "xn--g6w251d.example"},
        {"CA: a name that differs from the server's", "DNS:www.example.com", RequestFor::ca, "www.example.com CA"},
        {"an address", "IP:2001:db8::1", RequestFor::server, "2001:db8::1"},
        {"no host", "", RequestFor::ca, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(defaultCommonName(c.subjectAltName, c.request), c.commonName);
    }
    const std::string sections =
        "[ server_request_extensions ]\nsubjectAltName = DNS:www.example.com\n\n"
        "[ server_certificate_extensions ]\nsubjectAltName = DNS:www.example.com\n";
    EXPECT_EQ(hostConfig({"DNS:www.example.com"}, "www.example.com CA"),
              "[ req_distinguished_name ]\ncommonName_default = www.example.com CA\n\n" + sections);
    const std::string longest = std::string(61, 'a') + ".tw";  // 64 characters, as openssl.cnf allows
    EXPECT_EQ(hostConfig({"DNS:www.example.com"}, longest),
              "[ req_distinguished_name ]\ncommonName_default = " + longest + "\n\n" + sections);
    EXPECT_EQ(hostConfig({"DNS:www.example.com"}, longest + "a"), sections)
        << "a longer default would be refused at every Enter";
}

TEST(SigningPrompt, WindowsNamesTheScriptAndPosixGivesTheCommandToType) {
    struct Case {
        const char* name;
        const platform::HostConventions& host;
        std::string script;
        std::string status;
        std::string message;
    };
    const Case cases[] = {
        {"Windows, as it always was", platform::HostConventions::windows(), "C:\\P Q\\UserSign.bat",
         "請點選執行:C:\\P Q\\UserSign.bat",
         "簽核伺服器憑證需要您的參與, 請點選執行:\r\nC:\\P Q\\UserSign.bat\r\n後按『已完成簽章』來產生憑證!"},
        {"POSIX", platform::HostConventions::posix(), "/home/user/.local/share/pellomir/UserSign.sh",
         "請在終端機執行: sh /home/user/.local/share/pellomir/UserSign.sh",
         "簽核伺服器憑證需要您的參與, 請在終端機執行:\r\nsh /home/user/.local/share/pellomir/UserSign.sh\r\n"
         "後按『已完成簽章』來產生憑證!"},
        {"POSIX, a path the shell must not split", platform::HostConventions::posix(),
         "/home/o'neil/my certs/UserSign.sh", "請在終端機執行: sh '/home/o'\\''neil/my certs/UserSign.sh'",
         "簽核伺服器憑證需要您的參與, 請在終端機執行:\r\nsh '/home/o'\\''neil/my certs/UserSign.sh'\r\n"
         "後按『已完成簽章』來產生憑證!"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const SigningPrompt prompt = signingPrompt(c.host, c.script);
        EXPECT_EQ(prompt.status, c.status);
        EXPECT_EQ(prompt.message, c.message);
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
