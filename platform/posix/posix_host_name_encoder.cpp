#include "platform/posix/posix_host_name_encoder.h"

#include <idn2.h>

namespace pellomir::platform::posix {
namespace {

// libidn2's result, freed; nothing when it failed.
std::optional<std::string> taken(int result, char* output) {
    std::optional<std::string> text;
    if (result == IDN2_OK && output != nullptr) {
        text = std::string(output);
    }
    idn2_free(output);
    return text;
}

}  // namespace

std::optional<std::string> PosixHostNameEncoder::toAscii(std::string_view host) const {
    // libidn2 reads a NUL-ended string: a NUL inside would cut the name short.
    if (host.find('\0') != std::string_view::npos) {
        return std::nullopt;
    }
    const std::string input(host);
    char* output = nullptr;
    // Non-transitional: "ß" and the joiners stay as they are written, as browsers resolve them.
    const int result = idn2_to_ascii_8z(input.c_str(), &output, IDN2_NFC_INPUT | IDN2_NONTRANSITIONAL);
    return taken(result, output);
}

std::optional<std::string> PosixHostNameEncoder::toUnicode(std::string_view asciiHost) const {
    if (asciiHost.find('\0') != std::string_view::npos) {
        return std::nullopt;
    }
    const std::string input(asciiHost);
    char* output = nullptr;
    const int result = idn2_to_unicode_8z8z(input.c_str(), &output, 0);
    return taken(result, output);
}

}  // namespace pellomir::platform::posix
