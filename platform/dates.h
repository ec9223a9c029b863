// Calendar dates and the two date patterns of the window and the signing script.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace pellomir::platform {

struct Date {
    int year = 0;
    int month = 0;
    int day = 0;
    friend bool operator==(const Date&, const Date&) = default;
};

// A calendar date and a time of day to the second.
struct DateTime {
    Date date;
    int hour = 0;
    int minute = 0;
    int second = 0;
    friend bool operator==(const DateTime&, const DateTime&) = default;
};

// One reading of the clock: an instant and the local zone's offset from Greenwich at that instant.
// Every view of "now" (the local date, Greenwich's date, the local time) is derived from one reading,
// so the views always belong to one instant and one zone.
struct ClockReading {
    std::int64_t utcSeconds = 0;  // since 1970-01-01 00:00:00 at Greenwich
    int utcOffsetSeconds = 0;     // east of Greenwich positive
    friend bool operator==(const ClockReading&, const ClockReading&) = default;
};

// The reading for a local date and time in a zone `utcOffsetSeconds` east of Greenwich.
ClockReading readingAt(DateTime local, int utcOffsetSeconds);
DateTime localDateTimeOf(const ClockReading& reading);
DateTime utcDateTimeOf(const ClockReading& reading);
Date localDateOf(const ClockReading& reading);
Date utcDateOf(const ClockReading& reading);

bool isValidDate(const Date& date);
// The same day one calendar year later; 29 February becomes 28 February.
Date addOneYear(const Date& date);
// Whole days from `from` to `to`, negative when `to` lies before `from`.
long daysBetween(const Date& from, const Date& to);
// "yyyy/mm/dd".
std::string formatSlashed(const Date& date);
// "yymmdd".
std::string formatYymmdd(const Date& date);
// "yyyyMMdd-HHmmss", for folder names that sort by time.
std::string formatStamp(const DateTime& moment);
// Reads "yyyy/mm/dd" (one or two digits for month and day); nothing when it is no calendar date.
std::optional<Date> parseSlashed(std::string_view text);

}  // namespace pellomir::platform
