#include "core/site_address.h"

#include <gtest/gtest.h>

#include "tests/support/fake_services.h"

namespace pellomir::core {
namespace {

struct HostCase {
    const char* name;
    const char* address;
    const char* folderName;      // nullptr: the address is refused
    const char* subjectAltName;  // with the folder name
};

class SiteHostOf : public ::testing::TestWithParam<HostCase> {};

TEST_P(SiteHostOf, GivesFolderNameAndSubjectAltName) {
    const HostCase& c = GetParam();
    const testing::FakeHostNameEncoder encoder;
    const auto host = siteHostOf(c.address, encoder);
    if (c.folderName == nullptr) {
        EXPECT_EQ(host, std::nullopt) << host->folderName << " " << host->subjectAltName;
        return;
    }
    ASSERT_TRUE(host);
    EXPECT_EQ(host->folderName, c.folderName);
    EXPECT_EQ(host->subjectAltName, c.subjectAltName);
}

const HostCase kAccepted[] = {
    {"plain_name", "www.example.com", "www.example.com", "DNS:www.example.com"},
    {"single_label", "localhost", "localhost", "DNS:localhost"},
    {"single_label_intranet_name", "nas", "nas", "DNS:nas"},
    {"name_under_an_exception_to_a_wildcard_rule", "city.kawasaki.jp", "city.kawasaki.jp", "DNS:city.kawasaki.jp"},
    {"site_under_a_private_suffix", "user.github.io", "user.github.io", "DNS:user.github.io"},
    {"hyphen_and_digits", "shop-1.example.com", "shop-1.example.com", "DNS:shop-1.example.com"},
    {"hyphens_inside_a_label", "a--b.example", "a--b.example", "DNS:a--b.example"},
    {"scheme_in_capitals_and_name_lowered", "HTTP://WWW.Example.COM", "www.example.com", "DNS:www.example.com"},
    {"https_scheme", "https://shop.example.com", "shop.example.com", "DNS:shop.example.com"},
    {"both_schemes_in_turn", "http://https://a.example", "a.example", "DNS:a.example"},
    {"trailing_slash", "example.com/", "example.com", "DNS:example.com"},
    {"port_and_path", "https://example.com:8443/a:b/c", "example.com", "DNS:example.com"},
    {"query", "example.com?next=/x", "example.com", "DNS:example.com"},
    {"fragment", "example.com#top", "example.com", "DNS:example.com"},
    {"user", "https://me:secret@example.com/", "example.com", "DNS:example.com"},
    {"wildcard", "*.example.com", "_.example.com", "DNS:*.example.com"},
    {"wildcard_under_a_second_level_suffix", "*.shop.com.tw", "_.shop.com.tw", "DNS:*.shop.com.tw"},
    {"wildcard_under_an_exception_to_a_wildcard_rule", "*.city.kawasaki.jp", "_.city.kawasaki.jp",
     "DNS:*.city.kawasaki.jp"},
    {"ipv4_with_port_and_path", "https://127.0.0.1:8443/x", "127.0.0.1", "IP:127.0.0.1"},
    {"ipv6_in_brackets_with_port", "[::1]:8443", "--1", "IP:::1"},
    {"ipv6_in_brackets_with_path", "http://[2001:db8::1]/path", "2001-db8--1", "IP:2001:db8::1"},
    {"ipv6_without_brackets", "2001:db8:0:0:0:0:0:1", "2001-db8-0-0-0-0-0-1", "IP:2001:db8:0:0:0:0:0:1"},
    {"ipv6_ending_in_ipv4", "[::ffff:192.0.2.1]", "--ffff-192.0.2.1", "IP:::ffff:192.0.2.1"},
    {"international_name_kept_for_the_folder", "https://測試.example/", "測試.example", "DNS:xn--g6w251d.example"},
    {"international_wildcard", "*.例子.tw:443", "_.例子.tw", "DNS:*.xn--fsqu00a.tw"},
};
INSTANTIATE_TEST_SUITE_P(Accepted, SiteHostOf, ::testing::ValuesIn(kAccepted),
                         [](const auto& info) { return std::string(info.param.name); });

const HostCase kRefused[] = {
    {"empty", "", nullptr, nullptr},
    {"scheme_alone", "http://", nullptr, nullptr},
    {"user_alone", "me@", nullptr, nullptr},
    {"port_alone", ":8443", nullptr, nullptr},
    {"port_not_digits", "example.com:https", nullptr, nullptr},
    {"empty_port", "example.com:", nullptr, nullptr},
    {"other_scheme", "ftp://example.com", nullptr, nullptr},
    {"parent_folders", "../../etc", nullptr, nullptr},
    {"parent_folder", "..", nullptr, nullptr},
    {"this_folder", ".", nullptr, nullptr},
    {"leading_dot", ".example.com", nullptr, nullptr},
    {"trailing_dot", "example.com.", nullptr, nullptr},
    {"doubled_dot", "a..example.com", nullptr, nullptr},
    {"blank_inside", "exa mple.com", nullptr, nullptr},
    {"underscore", "a_b.example.com", nullptr, nullptr},
    {"backslash", "example.com\\..\\x", nullptr, nullptr},
    {"configuration_variable", "$ENV::HOME", nullptr, nullptr},
    {"configuration_list", "a.example.com,IP:10.0.0.1", nullptr, nullptr},
    {"new_line", "example.com\nbasicConstraints = critical, CA:true", nullptr, nullptr},
    {"quotes", "\"example.com\"", nullptr, nullptr},
    {"second_wildcard", "*.*.example.com", nullptr, nullptr},
    {"wildcard_alone", "*.", nullptr, nullptr},
    {"wildcard_inside", "www.*.example.com", nullptr, nullptr},
    {"unclosed_bracket", "[2001:db8::1", nullptr, nullptr},
    {"not_hex_in_brackets", "[2001:db8::g]", nullptr, nullptr},
    {"text_after_bracket", "[2001:db8::1]x", nullptr, nullptr},
    {"ipv4_in_brackets", "[1.2.3.4]", nullptr, nullptr},
    {"empty_brackets", "[]", nullptr, nullptr},
    {"nine_groups", "1:2:3:4:5:6:7:8:9", nullptr, nullptr},
    {"two_gaps", "1::2::3", nullptr, nullptr},
    {"long_group", "12345::1", nullptr, nullptr},
    {"zone_index", "[fe80::1%eth0]", nullptr, nullptr},
    {"international_name_the_encoder_refuses", "壞.example", nullptr, nullptr},
    {"international_name_with_empty_label", "測試..example", nullptr, nullptr},
    {"label_beginning_with_hyphen", "-rf.example", nullptr, nullptr},
    {"label_ending_with_hyphen", "www.example-.com", nullptr, nullptr},
    {"hyphen_alone", "-", nullptr, nullptr},
    {"wildcard_over_hyphen_label", "*.-a.example", nullptr, nullptr},
    // A wildcard over a public suffix would name every site under it.
    {"wildcard_over_a_top_level_domain", "*.com", nullptr, nullptr},
    {"wildcard_over_a_second_level_suffix", "*.com.tw", nullptr, nullptr},
    {"wildcard_over_a_private_suffix", "*.github.io", nullptr, nullptr},
    {"wildcard_over_a_suffix_of_a_wildcard_rule", "*.anything.kawasaki.jp", nullptr, nullptr},
    {"wildcard_over_a_suffix_in_capitals_with_scheme_port_and_path", "HTTPS://*.COM.TW:443/x", nullptr, nullptr},
    {"wildcard_over_a_single_label", "*.localhost", nullptr, nullptr},
    // So would a public suffix named as the site itself.
    {"top_level_domain", "com", nullptr, nullptr},
    {"country_code_domain", "tw", nullptr, nullptr},
    {"second_level_suffix", "com.tw", nullptr, nullptr},
    {"second_level_suffix_of_another_country", "co.uk", nullptr, nullptr},
    {"private_suffix", "github.io", nullptr, nullptr},
    {"private_suffix_under_a_site_name", "blogspot.com", nullptr, nullptr},
    {"suffix_of_a_wildcard_rule", "anything.kawasaki.jp", nullptr, nullptr},
    {"suffix_with_scheme_port_and_path_in_capitals", "HTTPS://COM.TW:443/x", nullptr, nullptr},
};
INSTANTIATE_TEST_SUITE_P(Refused, SiteHostOf, ::testing::ValuesIn(kRefused),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(SiteHostOfInternationalName, AsciiFormIsCheckedAsAPlainName) {
    // The encoder maps look-alikes: a full-width solidus becomes '/'.
    testing::FakeHostNameEncoder encoder;
    encoder.asciiForms = {{"a／b.example", "a/b.example"}, {"-ａ.example", "-a.example"}};
    EXPECT_EQ(siteHostOf("a／b.example", encoder), std::nullopt);
    EXPECT_EQ(siteHostOf("-ａ.example", encoder), std::nullopt);
}

// A public suffix in Chinese is one however it is typed.
TEST(SiteHostOfInternationalName, APublicSuffixOrAWildcardOverOneIsRefusedInEitherForm) {
    testing::FakeHostNameEncoder encoder;
    encoder.asciiForms = {
        {"台灣", "xn--kpry57d"}, {"公司.hk", "xn--55qx5d.hk"}, {"例子.台灣", "xn--fsqu00a.xn--kpry57d"}};
    encoder.unicodeForms = {
        {"xn--kpry57d", "台灣"}, {"xn--55qx5d.hk", "公司.hk"}, {"xn--fsqu00a.xn--kpry57d", "例子.台灣"}};
    for (const char* typed : {"*.台灣", "*.xn--kpry57d", "*.公司.hk", "*.xn--55qx5d.hk", "台灣", "xn--kpry57d",
                              "公司.hk", "xn--55qx5d.hk"}) {
        EXPECT_EQ(siteHostOf(typed, encoder), std::nullopt) << typed;
    }
    const auto underASuffix = siteHostOf("*.例子.台灣", encoder);
    ASSERT_TRUE(underASuffix);
    EXPECT_EQ(underASuffix->subjectAltName, "DNS:*.xn--fsqu00a.xn--kpry57d");
}

// Every spelling of one site gives one folder, named from the ASCII form as the certificate is.
TEST(SiteHostOfInternationalName, FolderIsTheUnicodeFormOfTheAsciiForm) {
    testing::FakeHostNameEncoder encoder;
    encoder.asciiForms = {{"ｗｗｗ．example．com", "www.example.com"}, {"ＷＷＷ.example.com", "www.example.com"},
                          {"測試.example", "xn--g6w251d.example"},     {"測試．ＥＸＡＭＰＬＥ", "xn--g6w251d.example"},
                          {"äbc.example", "xn--bc-uia.example"},       {"Äbc.example", "xn--bc-uia.example"}};
    encoder.unicodeForms = {{"xn--g6w251d.example", "測試.example"}, {"xn--bc-uia.example", "äbc.example"}};
    struct Case {
        const char* typed;
        const char* folderName;
        const char* subjectAltName;
    };
    const Case cases[] = {
        {"ｗｗｗ．example．com", "www.example.com", "DNS:www.example.com"},
        {"ＷＷＷ.Example.com", "www.example.com", "DNS:www.example.com"},
        {"www.example.com", "www.example.com", "DNS:www.example.com"},
        {"測試．ＥＸＡＭＰＬＥ", "測試.example", "DNS:xn--g6w251d.example"},
        {"xn--g6w251d.example", "測試.example", "DNS:xn--g6w251d.example"},
        {"*.測試.example", "_.測試.example", "DNS:*.xn--g6w251d.example"},
        {"Äbc.example", "äbc.example", "DNS:xn--bc-uia.example"},
        // An "xn--" label that does not decode keeps its ASCII form.
        {"xn--zz.example", "xn--zz.example", "DNS:xn--zz.example"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        const auto host = siteHostOf(c.typed, encoder);
        ASSERT_TRUE(host);
        EXPECT_EQ(host->folderName, c.folderName);
        EXPECT_EQ(host->subjectAltName, c.subjectAltName);
    }
}

}  // namespace
}  // namespace pellomir::core
