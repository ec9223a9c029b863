// The POSIX clock's local time and the random source, against the real system.
#include <time.h>

#include <gtest/gtest.h>

#include <set>
#include <vector>

#include "platform/posix/posix_clock.h"
#include "platform/posix/posix_random_source.h"

namespace pellomir::platform::posix {
namespace {

TEST(PosixClock, LocalNowIsTheLocalDateAndTimeOfDay) {
    const PosixClock clock;
    const time_t before = ::time(nullptr);
    const DateTime now = clock.localNow();
    struct tm fields {};
    ::localtime_r(&before, &fields);
    // Read a moment apart: equal unless a minute turned over in between.
    const bool sameMinute = now.minute == fields.tm_min;
    if (sameMinute) {
        EXPECT_EQ(now.date, (Date{fields.tm_year + 1900, fields.tm_mon + 1, fields.tm_mday}));
        EXPECT_EQ(now.hour, fields.tm_hour);
    }
    EXPECT_TRUE(isValidDate(now.date));
    EXPECT_GE(now.second, 0);
    EXPECT_LE(now.second, 60);
}

TEST(PosixRandomSource, GivesTheBytesAskedForAndNeverTheSameTwice) {
    PosixRandomSource random;
    std::set<std::vector<std::uint8_t>> draws;
    for (int draw = 0; draw < 20; ++draw) {
        const auto bytes = random.bytes(16);
        ASSERT_TRUE(bytes);
        EXPECT_EQ(bytes->size(), 16u);
        draws.insert(*bytes);
    }
    EXPECT_EQ(draws.size(), 20u);
    // A large request comes whole.
    const auto many = random.bytes(100000);
    ASSERT_TRUE(many);
    EXPECT_EQ(many->size(), 100000u);
    EXPECT_NE(std::set<std::uint8_t>(many->begin(), many->end()).size(), 1u);
    EXPECT_EQ(random.bytes(0), std::vector<std::uint8_t>{});
}

}  // namespace
}  // namespace pellomir::platform::posix
