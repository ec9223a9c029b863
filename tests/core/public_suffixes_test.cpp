#include "core/public_suffixes.h"

#include <gtest/gtest.h>

namespace pellomir::core {
namespace {

// The names under which anyone may register one: the list's rules, its wildcards and exceptions, and
// its default rule for a single label.
TEST(PublicSuffixes, AsTheListHasThem) {
    struct Case {
        const char* name;
        bool publicSuffix;
    };
    const Case cases[] = {
        {"com", true},
        {"com.tw", true},
        {"co.uk", true},
        {"github.io", true},  // from the list's private part
        {"公司.hk", true},
        {"台灣", true},
        {"anything.kawasaki.jp", true},  // "*.kawasaki.jp"
        {"city.kawasaki.jp", false},     // "!city.kawasaki.jp"
        {"test", true},                  // no rule: a single label is a suffix all the same
        {"localhost", true},
        {"example.com", false},
        {"www.example.com", false},
        {"example.com.tw", false},
        {"pellomir.test", false},
        {"user.github.io", false},
        {"", false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(isPublicSuffix(c.name), c.publicSuffix) << c.name;
    }
}

// What the list's own rules name: the default rule for a single label is left out, so that an intranet
// name is a site of its own.
TEST(PublicSuffixes, ListedAreThoseARuleNames) {
    struct Case {
        const char* name;
        bool listed;
    };
    const Case cases[] = {
        {"com", true},
        {"tw", true},
        {"com.tw", true},
        {"co.uk", true},
        {"github.io", true},
        {"blogspot.com", true},
        {"台灣", true},
        {"公司.hk", true},
        {"anything.kawasaki.jp", true},
        {"city.kawasaki.jp", false},
        {"nas", false},
        {"intranet", false},
        {"localhost", false},
        {"test", false},
        {"www.example.com", false},
        {"user.github.io", false},
        {"", false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(isListedPublicSuffix(c.name), c.listed) << c.name;
    }
}

}  // namespace
}  // namespace pellomir::core
