// Writing a whole buffer to a descriptor: write() may take only part of it, or be interrupted.
#pragma once

#include <errno.h>
#include <unistd.h>

#include <string_view>

namespace pellomir::platform::posix {

// False when the descriptor takes no more (an error, or a write of nothing).
inline bool writeAll(int descriptor, std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t written = ::write(descriptor, bytes.data(), bytes.size());
        if (written < 0 && errno == EINTR) {
            continue;
        }
        if (written <= 0) {
            return false;
        }
        bytes.remove_prefix(static_cast<std::size_t>(written));
    }
    return true;
}

}  // namespace pellomir::platform::posix
