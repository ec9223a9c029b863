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
    // A certificate without a DNS name has its Common Name checked as one against the CA's DNS subtrees,
    // and the CA, made before the server's questions, cannot fit them to a name typed there.
    const std::string withoutCommonName = "\n[ pellomir_ca ]\npolicy = policy_without_common_name\n";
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
                "nameConstraints = critical, permitted;IP:192.0.2.1/255.255.255.255, permitted;DNS:192.0.2.1\n") +
             withoutCommonName},
        {"an IPv6 address: a /128, and no DNS name but .invalid",
         {"IP:2001:db8::1"},
         config("subjectAltName = IP:2001:db8::1\n",
                "nameConstraints = critical, permitted;IP:2001:db8::1/ffff:ffff:ffff:ffff:ffff:ffff:ffff:ffff, "
                "permitted;DNS:invalid\n") +
             withoutCommonName},
        {"two addresses: both, and the signing without the Common Name as for one",
         {"IP:192.0.2.1", "IP:192.0.2.2"},
         config("subjectAltName = IP:192.0.2.1,IP:192.0.2.2\n",
                "nameConstraints = critical, permitted;IP:192.0.2.1/255.255.255.255, "
                "permitted;IP:192.0.2.2/255.255.255.255, permitted;DNS:192.0.2.1, permitted;DNS:192.0.2.2\n") +
             withoutCommonName},
        {"a request's names, one of them a wildcard: its base name covers it, once; beside a DNS name the "
         "Common Name stays",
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
    const std::string sections = hostConfig({"DNS:www.example.com"});  // the names and the CA's bounds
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
