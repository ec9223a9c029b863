#include "platform/win32/win32_clock.h"

#include <windows.h>

namespace pellomir::platform::win32 {
namespace {

Date dateOf(const SYSTEMTIME& time) {
    return Date{time.wYear, time.wMonth, time.wDay};
}

}  // namespace

Date Win32Clock::today() const {
    SYSTEMTIME time{};
    ::GetLocalTime(&time);
    return dateOf(time);
}

DateTime Win32Clock::localNow() const {
    SYSTEMTIME time{};
    ::GetLocalTime(&time);
    return DateTime{dateOf(time), time.wHour, time.wMinute, time.wSecond};
}

Date Win32Clock::todayUtc() const {
    SYSTEMTIME time{};
    ::GetSystemTime(&time);
    return dateOf(time);
}

}  // namespace pellomir::platform::win32
