#include "platform/posix/posix_clock.h"

#include <time.h>

namespace pellomir::platform::posix {

// The zone's offset at this very second, as the zone rules of TZ (or /etc/localtime) give it.
ClockReading PosixClock::reading() const {
    const time_t seconds = ::time(nullptr);
    struct tm fields {};
    if (::localtime_r(&seconds, &fields) == nullptr) {
        return ClockReading{static_cast<std::int64_t>(seconds), 0};
    }
    return ClockReading{static_cast<std::int64_t>(seconds), static_cast<int>(fields.tm_gmtoff)};
}

}  // namespace pellomir::platform::posix
