#pragma once

#include "platform/services.h"

namespace pellomir::platform::win32 {

// The system's preferred random generator, through BCryptGenRandom.
class Win32RandomSource : public RandomSource {
public:
    std::optional<std::vector<std::uint8_t>> bytes(std::size_t count) override;
};

}  // namespace pellomir::platform::win32
