#include "platform/win32/win32_host_name_encoder.h"

#include <windows.h>

#include "platform/win32/wide_text.h"

namespace pellomir::platform::win32 {

std::optional<std::string> Win32HostNameEncoder::toAscii(std::string_view host) const {
    const std::wstring wide = widened(host);
    if (wide.empty()) {
        return std::nullopt;
    }
    const int length = static_cast<int>(wide.size());
    const int needed = ::IdnToAscii(IDN_USE_STD3_ASCII_RULES, wide.c_str(), length, nullptr, 0);
    if (needed <= 0) {
        return std::nullopt;
    }
    std::wstring ascii(static_cast<std::size_t>(needed), L'\0');
    if (::IdnToAscii(IDN_USE_STD3_ASCII_RULES, wide.c_str(), length, ascii.data(), needed) != needed) {
        return std::nullopt;
    }
    return narrowed(ascii);
}

}  // namespace pellomir::platform::win32
