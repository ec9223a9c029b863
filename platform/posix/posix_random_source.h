#pragma once

#include "platform/services.h"

namespace pellomir::platform::posix {

// The kernel's random source, through getrandom(2).
class PosixRandomSource : public RandomSource {
public:
    std::optional<std::vector<std::uint8_t>> bytes(std::size_t count) override;
};

}  // namespace pellomir::platform::posix
