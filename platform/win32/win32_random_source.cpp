#include "platform/win32/win32_random_source.h"

// windows.h first: the other system headers build on it.
#include <windows.h>

#include <bcrypt.h>

#include <climits>

#include "platform/win32/system_library.h"

namespace pellomir::platform::win32 {

std::optional<std::vector<std::uint8_t>> Win32RandomSource::bytes(std::size_t count) {
    std::vector<std::uint8_t> random(count);
    if (count > ULONG_MAX) {
        return std::nullopt;
    }
    if (count == 0) {
        return random;
    }
    static const auto generate = systemFunctionAs<decltype(&::BCryptGenRandom)>(L"bcrypt.dll", "BCryptGenRandom");
    if (generate == nullptr ||
        !BCRYPT_SUCCESS(generate(nullptr, random.data(), static_cast<ULONG>(count), BCRYPT_USE_SYSTEM_PREFERRED_RNG))) {
        return std::nullopt;
    }
    return random;
}

}  // namespace pellomir::platform::win32
