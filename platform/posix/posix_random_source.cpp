#include "platform/posix/posix_random_source.h"

#include <sys/random.h>

#include <cerrno>

namespace pellomir::platform::posix {

std::optional<std::vector<std::uint8_t>> PosixRandomSource::bytes(std::size_t count) {
    std::vector<std::uint8_t> random(count);
    std::size_t filled = 0;
    // Up to 256 bytes come in one call once the pool is ready; a signal may still cut a call short.
    while (filled < count) {
        const ssize_t got = ::getrandom(random.data() + filled, count - filled, 0);
        if (got < 0) {
            if (errno == EINTR) {
                continue;
            }
            return std::nullopt;
        }
        filled += static_cast<std::size_t>(got);
    }
    return random;
}

}  // namespace pellomir::platform::posix
