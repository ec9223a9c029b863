#include "platform/posix/posix_clock.h"

#include <time.h>

namespace pellomir::platform::posix {
namespace {

Date dateOf(const struct tm& fields) {
    return Date{fields.tm_year + 1900, fields.tm_mon + 1, fields.tm_mday};
}

}  // namespace

Date PosixClock::today() const {
    const time_t seconds = ::time(nullptr);
    struct tm fields {};
    ::localtime_r(&seconds, &fields);
    return dateOf(fields);
}

Date PosixClock::todayUtc() const {
    const time_t seconds = ::time(nullptr);
    struct tm fields {};
    ::gmtime_r(&seconds, &fields);
    return dateOf(fields);
}

DateTime PosixClock::localNow() const {
    const time_t seconds = ::time(nullptr);
    struct tm fields {};
    ::localtime_r(&seconds, &fields);
    return DateTime{dateOf(fields), fields.tm_hour, fields.tm_min, fields.tm_sec};
}

}  // namespace pellomir::platform::posix
