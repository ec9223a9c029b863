#include "platform/posix/posix_host_name_encoder.h"

#include <idn2.h>

namespace pellomir::platform::posix {

std::optional<std::string> PosixHostNameEncoder::toAscii(std::string_view host) const {
    // libidn2 reads a NUL-ended string: a NUL inside would cut the name short.
    if (host.find('\0') != std::string_view::npos) {
        return std::nullopt;
    }
    const std::string input(host);
    char* output = nullptr;
    // Non-transitional: "ß" and the joiners stay as they are written, as browsers resolve them.
    const int result = idn2_to_ascii_8z(input.c_str(), &output, IDN2_NFC_INPUT | IDN2_NONTRANSITIONAL);
    if (result != IDN2_OK || output == nullptr) {
        idn2_free(output);
        return std::nullopt;
    }
    std::string ascii(output);
    idn2_free(output);
    return ascii;
}

}  // namespace pellomir::platform::posix
