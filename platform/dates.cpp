#include "platform/dates.h"

#include <cstdio>

namespace pellomir::platform {
namespace {

bool isLeapYear(int year) {
    return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
}

int daysInMonth(int year, int month) {
    static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    return month == 2 && isLeapYear(year) ? 29 : kDays[month - 1];
}

// Days since 1970-01-01 in the proleptic Gregorian calendar.
long daysFromCivil(const Date& date) {
    const long y = date.month <= 2 ? date.year - 1 : date.year;
    const long era = (y >= 0 ? y : y - 399) / 400;
    const long yearOfEra = y - era * 400;
    const long dayOfYear = (153 * (date.month + (date.month > 2 ? -3 : 9)) + 2) / 5 + date.day - 1;
    const long dayOfEra = yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;
    return era * 146097 + dayOfEra - 719468;
}

constexpr std::int64_t kSecondsPerDay = 86400;

// The date `days` after 1970-01-01, the inverse of daysFromCivil.
Date civilFromDays(std::int64_t days) {
    days += 719468;
    const std::int64_t era = (days >= 0 ? days : days - 146096) / 146097;
    const std::int64_t dayOfEra = days - era * 146097;
    const std::int64_t yearOfEra = (dayOfEra - dayOfEra / 1460 + dayOfEra / 36524 - dayOfEra / 146096) / 365;
    const std::int64_t dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
    const std::int64_t shiftedMonth = (5 * dayOfYear + 2) / 153;
    const int day = static_cast<int>(dayOfYear - (153 * shiftedMonth + 2) / 5 + 1);
    const int month = static_cast<int>(shiftedMonth < 10 ? shiftedMonth + 3 : shiftedMonth - 9);
    const std::int64_t year = yearOfEra + era * 400 + (month <= 2 ? 1 : 0);
    return Date{static_cast<int>(year), month, day};
}

// Seconds since 1970-01-01 00:00:00 as a date and a time of day, rounding towards the past.
DateTime dateTimeAt(std::int64_t seconds) {
    std::int64_t days = seconds / kSecondsPerDay;
    std::int64_t ofDay = seconds % kSecondsPerDay;
    if (ofDay < 0) {
        ofDay += kSecondsPerDay;
        --days;
    }
    return DateTime{civilFromDays(days), static_cast<int>(ofDay / 3600), static_cast<int>(ofDay / 60 % 60),
                    static_cast<int>(ofDay % 60)};
}

std::optional<int> parseNumber(std::string_view digits, std::size_t minLength, std::size_t maxLength) {
    if (digits.size() < minLength || digits.size() > maxLength) {
        return std::nullopt;
    }
    int value = 0;
    for (char c : digits) {
        if (c < '0' || c > '9') {
            return std::nullopt;
        }
        value = value * 10 + (c - '0');
    }
    return value;
}

}  // namespace

ClockReading readingAt(DateTime local, int utcOffsetSeconds) {
    const std::int64_t localSeconds =
        daysFromCivil(local.date) * kSecondsPerDay + local.hour * 3600 + local.minute * 60 + local.second;
    return ClockReading{localSeconds - utcOffsetSeconds, utcOffsetSeconds};
}

DateTime localDateTimeOf(const ClockReading& reading) {
    return dateTimeAt(reading.utcSeconds + reading.utcOffsetSeconds);
}

DateTime utcDateTimeOf(const ClockReading& reading) {
    return dateTimeAt(reading.utcSeconds);
}

Date localDateOf(const ClockReading& reading) {
    return localDateTimeOf(reading).date;
}

Date utcDateOf(const ClockReading& reading) {
    return utcDateTimeOf(reading).date;
}

bool isValidDate(const Date& date) {
    return date.year >= 1 && date.year <= 9999 && date.month >= 1 && date.month <= 12 && date.day >= 1 &&
           date.day <= daysInMonth(date.year, date.month);
}

Date addOneYear(const Date& date) {
    Date next{date.year + 1, date.month, date.day};
    if (next.month == 2 && next.day > daysInMonth(next.year, 2)) {
        next.day = daysInMonth(next.year, 2);
    }
    return next;
}

long daysBetween(const Date& from, const Date& to) {
    return daysFromCivil(to) - daysFromCivil(from);
}

std::string formatSlashed(const Date& date) {
    char text[16];
    std::snprintf(text, sizeof text, "%04d/%02d/%02d", date.year, date.month, date.day);
    return text;
}

std::string formatYymmdd(const Date& date) {
    char text[16];
    std::snprintf(text, sizeof text, "%02d%02d%02d", date.year % 100, date.month, date.day);
    return text;
}

std::string formatStamp(const DateTime& moment) {
    char text[32];
    std::snprintf(text, sizeof text, "%04d%02d%02d-%02d%02d%02d", moment.date.year, moment.date.month, moment.date.day,
                  moment.hour, moment.minute, moment.second);
    return text;
}

std::optional<Date> parseSlashed(std::string_view text) {
    const auto firstSlash = text.find('/');
    const auto secondSlash = firstSlash == std::string_view::npos ? firstSlash : text.find('/', firstSlash + 1);
    if (secondSlash == std::string_view::npos) {
        return std::nullopt;
    }
    const auto year = parseNumber(text.substr(0, firstSlash), 4, 4);
    const auto month = parseNumber(text.substr(firstSlash + 1, secondSlash - firstSlash - 1), 1, 2);
    const auto day = parseNumber(text.substr(secondSlash + 1), 1, 2);
    if (!year || !month || !day) {
        return std::nullopt;
    }
    const Date date{*year, *month, *day};
    if (!isValidDate(date)) {
        return std::nullopt;
    }
    return date;
}

}  // namespace pellomir::platform
