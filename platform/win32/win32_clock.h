#pragma once

#include "platform/services.h"

namespace pellomir::platform::win32 {

class Win32Clock : public Clock {
public:
    ClockReading reading() const override;
    std::chrono::steady_clock::time_point now() const override { return std::chrono::steady_clock::now(); }
};

}  // namespace pellomir::platform::win32
