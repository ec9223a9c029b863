// The POSIX clock's local time and the random source, against the real system.
#include <time.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "platform/posix/posix_clock.h"
#include "platform/posix/posix_random_source.h"

namespace pellomir::platform::posix {
namespace {

// Sets TZ for as long as it lives, and puts the earlier setting back.
class ZoneSetting {
public:
    explicit ZoneSetting(const char* zone) {
        if (const char* earlier = std::getenv("TZ")) {
            earlier_ = earlier;
        }
        ::setenv("TZ", zone, 1);
        ::tzset();
    }
    ~ZoneSetting() {
        if (earlier_) {
            ::setenv("TZ", earlier_->c_str(), 1);
        } else {
            ::unsetenv("TZ");
        }
        ::tzset();
    }
    ZoneSetting(const ZoneSetting&) = delete;
    ZoneSetting& operator=(const ZoneSetting&) = delete;

private:
    std::optional<std::string> earlier_;
};

DateTime dateTimeOf(const struct tm& fields) {
    return DateTime{
        {fields.tm_year + 1900, fields.tm_mon + 1, fields.tm_mday}, fields.tm_hour, fields.tm_min, fields.tm_sec};
}

// The reading in real zones: its offset is the zone's, and the local and Greenwich views derived from
// it are the C library's for that instant.
TEST(PosixClock, OneReadingGivesTheInstantAndTheZonesOffset) {
    struct Case {
        const char* zone;
        std::vector<int> offsets;  // the zone's offsets in the year, in seconds east of Greenwich
    };
    const Case cases[] = {
        {"UTC", {0}},
        {"Asia/Taipei", {8 * 3600}},
        {"Pacific/Kiritimati", {14 * 3600}},
        {"Asia/Kolkata", {5 * 3600 + 1800}},
        {"America/Los_Angeles", {-8 * 3600, -7 * 3600}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.zone);
        const ZoneSetting zone(c.zone);
        const time_t before = ::time(nullptr);
        const ClockReading reading = PosixClock().reading();
        const time_t after = ::time(nullptr);
        EXPECT_GE(reading.utcSeconds, before);
        EXPECT_LE(reading.utcSeconds, after);
        EXPECT_NE(std::find(c.offsets.begin(), c.offsets.end(), reading.utcOffsetSeconds), c.offsets.end())
            << reading.utcOffsetSeconds;

        const time_t instant = static_cast<time_t>(reading.utcSeconds);
        struct tm local {};
        struct tm utc {};
        ASSERT_TRUE(::localtime_r(&instant, &local));
        ASSERT_TRUE(::gmtime_r(&instant, &utc));
        EXPECT_EQ(localDateTimeOf(reading), dateTimeOf(local));
        EXPECT_EQ(utcDateTimeOf(reading), dateTimeOf(utc));
        EXPECT_EQ(localDateOf(reading), dateTimeOf(local).date);
        EXPECT_EQ(utcDateOf(reading), dateTimeOf(utc).date);
    }
}

// The derived views against the C library over instants far apart: before 1970, leap days, the turn of
// a century, after 2038, and offsets that move the date either way.
TEST(PosixClock, DerivedDatesAgreeWithTheCLibrary) {
    const std::int64_t instants[] = {-86401,     -1,         0,          951782400,  951868799,  978307199,
                                     1797811140, 1797811200, 2147483647, 2147483648, 4107542399, 4107542400};
    const int offsets[] = {0, 8 * 3600, 14 * 3600, -8 * 3600, -12 * 3600, 5 * 3600 + 1800};
    for (const std::int64_t seconds : instants) {
        for (const int offset : offsets) {
            SCOPED_TRACE(std::to_string(seconds) + " at " + std::to_string(offset));
            const ClockReading reading{seconds, offset};
            const time_t utcInstant = static_cast<time_t>(seconds);
            const time_t localInstant = static_cast<time_t>(seconds + offset);
            struct tm utc {};
            struct tm local {};
            ASSERT_TRUE(::gmtime_r(&utcInstant, &utc));
            ASSERT_TRUE(::gmtime_r(&localInstant, &local));
            EXPECT_EQ(utcDateTimeOf(reading), dateTimeOf(utc));
            EXPECT_EQ(localDateTimeOf(reading), dateTimeOf(local));
            EXPECT_EQ(readingAt(localDateTimeOf(reading), offset), reading) << "built back from its local time";
        }
    }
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
