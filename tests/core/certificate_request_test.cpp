#include "core/certificate_request.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "tests/support/system_test_support.h"

namespace pellomir::core {
namespace {

using Bytes = std::vector<std::uint8_t>;
using Names = std::vector<std::string>;

std::string fixtureFile(const std::string& name) {
    return platform::testing::readText(std::string(PELLOMIR_TEST_FIXTURES) + "/" + name);
}

// Requests that `openssl req` made.
TEST(RequestedNames, OfRequestsThatOpensslMade) {
    struct Case {
        const char* file;
        Names names;
    };
    const Case cases[] = {
        {"server_request.csr", {"DNS:www.example.com"}},
        {"names_beyond_the_host.csr", {"DNS:*.com", "DNS:google.com"}},
        {"wildcard_over_a_public_suffix.csr", {"DNS:*.com"}},
        {"without_names.csr", {}},
        // Mail, URI and directory names are no names of a TLS server; the spelling is the request's.
        {"names_of_every_kind.csr", {"DNS:WWW.Example.COM", "IP:192.0.2.1", "IP:2001:db8::1", "DNS:www.example.com"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        EXPECT_EQ(requestedNamesOf(fixtureFile(c.file)), c.names);
    }
}

TEST(RequestedNames, LineEndsAndBlanksOfAPastedRequestDoNotMatter) {
    std::string request = fixtureFile("names_beyond_the_host.csr");
    std::string pasted;
    for (const char c : request) {
        pasted += c == '\n' ? std::string(" \r\n") : std::string(1, c);
    }
    EXPECT_EQ(requestedNamesOf("\r\n" + pasted), (Names{"DNS:*.com", "DNS:google.com"}));
}

// DER put together piece by piece, for what no openssl would write.
Bytes tlv(std::uint8_t tag, const Bytes& content) {
    Bytes out{tag};
    const std::size_t size = content.size();
    if (size < 0x80) {
        out.push_back(static_cast<std::uint8_t>(size));
    } else if (size < 0x100) {
        out.insert(out.end(), {0x81, static_cast<std::uint8_t>(size)});
    } else {
        out.insert(out.end(), {0x82, static_cast<std::uint8_t>(size >> 8), static_cast<std::uint8_t>(size)});
    }
    out.insert(out.end(), content.begin(), content.end());
    return out;
}
Bytes joined(std::initializer_list<Bytes> parts) {
    Bytes out;
    for (const Bytes& part : parts) {
        out.insert(out.end(), part.begin(), part.end());
    }
    return out;
}
Bytes ascii(const std::string& text) {
    return Bytes(text.begin(), text.end());
}

const Bytes kSubjectAltNameId = {0x06, 0x03, 0x55, 0x1d, 0x11};
const Bytes kNameConstraintsId = {0x06, 0x03, 0x55, 0x1d, 0x1e};
const Bytes kExtensionRequestId = {0x06, 0x09, 0x2a, 0x86, 0x48, 0x86, 0xf7, 0x0d, 0x01, 0x09, 0x0e};
const Bytes kChallengePasswordId = {0x06, 0x09, 0x2a, 0x86, 0x48, 0x86, 0xf7, 0x0d, 0x01, 0x09, 0x07};

Bytes dnsName(const std::string& name) {
    return tlv(0x82, ascii(name));
}
Bytes extension(const Bytes& id, const Bytes& value, bool critical = false) {
    return tlv(0x30, joined({id, critical ? Bytes{0x01, 0x01, 0xff} : Bytes{}, tlv(0x04, value)}));
}
Bytes subjectAltName(const Bytes& generalNames) {
    return extension(kSubjectAltNameId, tlv(0x30, generalNames));
}
Bytes extensionRequest(const Bytes& extensions) {
    return tlv(0x30, joined({kExtensionRequestId, tlv(0x31, tlv(0x30, extensions))}));
}
// A request whose attributes field holds `attributes`; the key and the signature are stand-ins, as
// nothing here reads them.
Bytes request(const Bytes& attributes, bool withAttributeField = true) {
    const Bytes subject =
        tlv(0x30, tlv(0x31, tlv(0x30, joined({{0x06, 0x03, 0x55, 0x04, 0x03}, tlv(0x0c, ascii("x"))}))));
    const Bytes key = tlv(0x30, joined({tlv(0x30, {0x05, 0x00}), tlv(0x03, {0x00, 0x01})}));
    const Bytes info =
        tlv(0x30, joined({{0x02, 0x01, 0x00}, subject, key, withAttributeField ? tlv(0xa0, attributes) : Bytes{}}));
    return tlv(0x30, joined({info, tlv(0x30, {0x05, 0x00}), tlv(0x03, {0x00, 0x01})}));
}

std::string pem(const Bytes& der) {
    static constexpr char kLetters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string body;
    for (std::size_t i = 0; i < der.size(); i += 3) {
        const std::size_t left = der.size() - i;
        const unsigned group = (der[i] << 16) | (left > 1 ? der[i + 1] << 8 : 0) | (left > 2 ? der[i + 2] : 0);
        for (std::size_t j = 0; j < 4; ++j) {
            body += j <= left ? kLetters[(group >> (18 - 6 * j)) & 0x3f] : '=';
        }
        if (body.size() % 65 == 64) {
            body += '\n';
        }
    }
    return "-----BEGIN CERTIFICATE REQUEST-----\n" + body + "\n-----END CERTIFICATE REQUEST-----\n";
}

TEST(RequestedNames, ReadFromTheExtensionRequestAlone) {
    const Bytes names = joined({dnsName("a.example"), tlv(0x87, {10, 0, 0, 1}),
                                tlv(0x87, {0x20, 0x01, 0x0d, 0xb8, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0})});
    const Bytes otherAttribute = tlv(0x30, joined({kChallengePasswordId, tlv(0x31, tlv(0x0c, ascii("secret")))}));
    struct Case {
        const char* name;
        Bytes der;
        std::optional<Names> names;
    };
    const Case cases[] = {
        {"names beside other attributes and extensions",
         request(joined({otherAttribute, extensionRequest(joined({extension(kNameConstraintsId, tlv(0x30, {}), true),
                                                                  subjectAltName(names)}))})),
         Names{"DNS:a.example", "IP:10.0.0.1", "IP:2001:db8:0:1::"}},
        {"a critical subjectAltName", request(extensionRequest(extension(kSubjectAltNameId, tlv(0x30, names), true))),
         Names{"DNS:a.example", "IP:10.0.0.1", "IP:2001:db8:0:1::"}},
        {"no attribute field at all", request({}, false), Names{}},
        {"an empty subjectAltName", request(extensionRequest(subjectAltName({}))), Names{}},
        {"names of other kinds only",
         request(
             extensionRequest(subjectAltName(joined({tlv(0x81, ascii("a@example.com")), tlv(0xa4, tlv(0x30, {}))})))),
         Names{}},
        {"a long subjectAltName, its length in two bytes",
         request(extensionRequest(subjectAltName(
             joined({dnsName(std::string(200, 'a') + ".example"), dnsName(std::string(100, 'b') + ".example")})))),
         Names{"DNS:" + std::string(200, 'a') + ".example", "DNS:" + std::string(100, 'b') + ".example"}},
        {"two subjectAltNames", request(extensionRequest(joined({subjectAltName(names), subjectAltName(names)}))),
         std::nullopt},
        {"two extension requests",
         request(joined({extensionRequest(subjectAltName(names)), extensionRequest(subjectAltName(names))})),
         std::nullopt},
        {"a DNS name beyond ASCII", request(extensionRequest(subjectAltName(tlv(0x82, {0xe6, 0xb8, 0xac})))),
         std::nullopt},
        {"an address of five bytes", request(extensionRequest(subjectAltName(tlv(0x87, {1, 2, 3, 4, 5})))),
         std::nullopt},
        {"a name that is no context tag", request(extensionRequest(subjectAltName(tlv(0x16, ascii("a.example"))))),
         std::nullopt},
        {"a critical flag of two bytes",
         request(extensionRequest(
             tlv(0x30, joined({kSubjectAltNameId, {0x01, 0x02, 0xff, 0xff}, tlv(0x04, tlv(0x30, names))})))),
         std::nullopt},
        {"text after the names in the extension",
         request(extensionRequest(extension(kSubjectAltNameId, joined({tlv(0x30, names), {0x05, 0x00}})))),
         std::nullopt},
        {"not a request", tlv(0x30, {0x02, 0x01, 0x00}), std::nullopt},
        {"nothing", {}, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(requestedNamesOf(pem(c.der)), c.names);
    }
}

TEST(RequestedNames, OnlyStrictDerIsRead) {
    const Bytes good = request(extensionRequest(subjectAltName(dnsName("a.example"))));
    ASSERT_EQ(requestedNamesOf(pem(good)), Names{"DNS:a.example"});
    // The outer length fits in one byte, here written in two and in three.
    ASSERT_LT(good[1], 0x80);
    Bytes longForm = good;
    longForm.insert(longForm.begin() + 1, 0x81);
    Bytes leadingZero = good;
    leadingZero.insert(leadingZero.begin() + 1, {0x82, 0x00});
    Bytes indefinite = good;
    indefinite[1] = 0x80;
    Bytes highTag = good;
    highTag[0] = 0x3f;
    struct Case {
        const char* name;
        Bytes der;
    };
    const Case cases[] = {
        {"a byte after the request", joined({good, {0x00}})},
        {"the last byte missing", Bytes(good.begin(), good.end() - 1)},
        {"a length in the long form where the short one fits", longForm},
        {"a length with a leading zero byte", leadingZero},
        {"an indefinite length", indefinite},
        {"a tag number beyond one byte", highTag},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(requestedNamesOf(pem(c.der)), std::nullopt);
    }
    std::string request = pem(good);
    EXPECT_EQ(requestedNamesOf(request.replace(request.find('\n') + 1, 1, "*")), std::nullopt) << "no base64";
}

TEST(IpAddress, TextAndBytesBothWays) {
    struct Case {
        const char* text;
        std::optional<Bytes> bytes;
        const char* shortest;  // the text of the bytes
    };
    const Case cases[] = {
        {"192.0.2.1", Bytes{192, 0, 2, 1}, "192.0.2.1"},
        {"010.0.0.1", Bytes{10, 0, 0, 1}, "10.0.0.1"},
        {"::1", Bytes{0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1}, "::1"},
        {"::", Bytes(16, 0), "::"},
        {"2001:DB8:0:0:0:0:0:1", Bytes{0x20, 0x01, 0x0d, 0xb8, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1}, "2001:db8::1"},
        {"2001:db8:0:0:1:0:0:1", Bytes{0x20, 0x01, 0x0d, 0xb8, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 1},
         "2001:db8::1:0:0:1"},
        {"1:0:2:0:3:0:4:0", Bytes{0, 1, 0, 0, 0, 2, 0, 0, 0, 3, 0, 0, 0, 4, 0, 0}, "1:0:2:0:3:0:4:0"},
        {"1::", Bytes{0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}, "1::"},
        {"::ffff:192.0.2.1", Bytes{0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xff, 0xff, 192, 0, 2, 1}, "::ffff:c000:201"},
        {"1.2.3", std::nullopt, nullptr},
        {"1.2.3.256", std::nullopt, nullptr},
        {"1:2:3:4:5:6:7", std::nullopt, nullptr},
        {"1::2::3", std::nullopt, nullptr},
        {"1:2:3:4:5:6:7:8:9", std::nullopt, nullptr},
        {"1:", std::nullopt, nullptr},
        {"g::1", std::nullopt, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(ipAddressBytes(c.text), c.bytes);
        if (c.bytes) {
            EXPECT_EQ(ipAddressText(*c.bytes), c.shortest);
        }
    }
}

}  // namespace
}  // namespace pellomir::core
