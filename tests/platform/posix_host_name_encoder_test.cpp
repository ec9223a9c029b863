#include "platform/posix/posix_host_name_encoder.h"

#include <gtest/gtest.h>

namespace pellomir::platform::posix {
namespace {

TEST(PosixHostNameEncoder, GivesTheAsciiFormOrNothing) {
    using namespace std::string_literals;
    struct Case {
        const char* name;
        std::string host;
        std::optional<std::string> ascii;
    };
    const Case cases[] = {
        {"chinese labels", "測試.example", "xn--g6w251d.example"},
        {"one label of many", "www.台灣.tw", "www.xn--kpry57d.tw"},
        {"full-width letters and dot mapped", "日本語。ＪＰ", "xn--wgv71a119e.jp"},
        {"capitals mapped", "BÜCHER.de", "xn--bcher-kva.de"},
        {"sharp s kept, as browsers do", "faß.de", "xn--fa-hia.de"},
        {"ascii unchanged", "www.example.com", "www.example.com"},
        {"right-to-left override", "a\u202eb.example", std::nullopt},
        {"no UTF-8", "\xff\xfe.example", std::nullopt},
        {"broken punycode", "xn--zz.example", std::nullopt},
        {"leading hyphen", "-a.example", std::nullopt},
        {"NUL inside", "good.example\0evil"s, std::nullopt},
    };
    const PosixHostNameEncoder encoder;
    for (const Case& c : cases) {
        EXPECT_EQ(encoder.toAscii(c.host), c.ascii) << c.name;
    }
}

TEST(PosixHostNameEncoder, GivesTheUnicodeFormOrNothing) {
    using namespace std::string_literals;
    struct Case {
        const char* name;
        std::string ascii;
        std::optional<std::string> unicode;
    };
    const Case cases[] = {
        {"chinese labels", "xn--g6w251d.example", "測試.example"},
        {"one label of many", "www.xn--kpry57d.tw", "www.台灣.tw"},
        {"sharp s", "xn--fa-hia.de", "faß.de"},
        {"ascii unchanged", "www.example.com", "www.example.com"},
        {"no punycode after the prefix", "xn--.example", std::nullopt},
        {"NUL inside", "good.example\0evil"s, std::nullopt},
    };
    const PosixHostNameEncoder encoder;
    for (const Case& c : cases) {
        EXPECT_EQ(encoder.toUnicode(c.ascii), c.unicode) << c.name;
    }
    // Every form of a name comes back to the same Unicode form.
    for (const char* typed : {"ｗｗｗ．example．com", "測試．ＥＸＡＭＰＬＥ", "BÜCHER.de"}) {
        const auto ascii = encoder.toAscii(typed);
        ASSERT_TRUE(ascii) << typed;
        EXPECT_EQ(encoder.toAscii(*encoder.toUnicode(*ascii)), ascii) << typed;
    }
}

}  // namespace
}  // namespace pellomir::platform::posix
