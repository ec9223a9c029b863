#include "platform/win32/win32_clock.h"

#include <windows.h>

namespace pellomir::platform::win32 {
namespace {

constexpr std::int64_t kTicksPerSecond = 10'000'000;  // FILETIME counts 100 ns
constexpr std::int64_t kSecondsFrom1601To1970 = 11'644'473'600;

std::int64_t ticksOf(const FILETIME& time) {
    return static_cast<std::int64_t>((static_cast<std::uint64_t>(time.dwHighDateTime) << 32) | time.dwLowDateTime);
}

}  // namespace

// The offset is the zone's at this instant, with its daylight-saving rule for this instant's year.
ClockReading Win32Clock::reading() const {
    FILETIME utcTime{};
    ::GetSystemTimeAsFileTime(&utcTime);
    const std::int64_t utcTicks = ticksOf(utcTime);
    ClockReading reading{utcTicks / kTicksPerSecond - kSecondsFrom1601To1970, 0};
    SYSTEMTIME utcFields{};
    SYSTEMTIME localFields{};
    FILETIME utcToTheMillisecond{};
    FILETIME localTime{};
    if (::FileTimeToSystemTime(&utcTime, &utcFields) &&
        ::SystemTimeToTzSpecificLocalTime(nullptr, &utcFields, &localFields) &&
        ::SystemTimeToFileTime(&utcFields, &utcToTheMillisecond) && ::SystemTimeToFileTime(&localFields, &localTime)) {
        // Both carry the same milliseconds: the difference is whole seconds.
        reading.utcOffsetSeconds =
            static_cast<int>((ticksOf(localTime) - ticksOf(utcToTheMillisecond)) / kTicksPerSecond);
    }
    return reading;
}

}  // namespace pellomir::platform::win32
