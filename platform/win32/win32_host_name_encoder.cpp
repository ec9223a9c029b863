#include "platform/win32/win32_host_name_encoder.h"

#include <windows.h>

#include <algorithm>

#include "platform/win32/wide_text.h"

namespace pellomir::platform::win32 {
namespace {

// Letters, digits and inner hyphens, 1 to 63 of them in each label.
bool isHostName(std::string_view ascii) {
    if (ascii.empty() || ascii.size() > 253) {
        return false;
    }
    std::size_t start = 0;
    for (;;) {
        const std::size_t end = std::min(ascii.find('.', start), ascii.size());
        const std::string_view label = ascii.substr(start, end - start);
        if (label.empty() || label.size() > 63 || label.front() == '-' || label.back() == '-') {
            return false;
        }
        for (char c : label) {
            const bool letterOrDigit = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
            if (!letterOrDigit && c != '-') {
                return false;
            }
        }
        if (end == ascii.size()) {
            return true;
        }
        start = end + 1;
    }
}

// The whole result of IdnToAscii or IdnToUnicode for `host`; nothing when it failed.
template <typename Convert>
std::optional<std::wstring> converted(Convert convert, std::string_view host) {
    const std::wstring wide = widened(host);
    if (wide.empty()) {
        return std::nullopt;
    }
    const int length = static_cast<int>(wide.size());
    const int needed = convert(0, wide.c_str(), length, nullptr, 0);
    if (needed <= 0) {
        return std::nullopt;
    }
    std::wstring result(static_cast<std::size_t>(needed), L'\0');
    const int written = convert(0, wide.c_str(), length, result.data(), needed);
    if (written <= 0) {
        return std::nullopt;
    }
    result.resize(static_cast<std::size_t>(written));
    return result;
}

}  // namespace

std::optional<std::string> Win32HostNameEncoder::toAscii(std::string_view host) const {
    // The host-name rules are checked on the result: Wine's IdnToAscii refuses every international
    // name when asked to apply them itself.
    const auto ascii = converted(::IdnToAscii, host);
    if (!ascii) {
        return std::nullopt;
    }
    const std::string result = narrowed(*ascii);
    if (!isHostName(result)) {
        return std::nullopt;
    }
    return result;
}

std::optional<std::string> Win32HostNameEncoder::toUnicode(std::string_view asciiHost) const {
    const auto unicode = converted(::IdnToUnicode, asciiHost);
    if (!unicode) {
        return std::nullopt;
    }
    const std::string result = narrowed(*unicode);
    if (result.empty()) {
        return std::nullopt;
    }
    return result;
}

}  // namespace pellomir::platform::win32
