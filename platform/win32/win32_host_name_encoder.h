#pragma once

#include "platform/services.h"

namespace pellomir::platform::win32 {

// International host names through IdnToAscii and IdnToUnicode, with the rules for host names (letters, digits and
// hyphens only in each label).
class Win32HostNameEncoder : public HostNameEncoder {
public:
    std::optional<std::string> toAscii(std::string_view host) const override;
    std::optional<std::string> toUnicode(std::string_view asciiHost) const override;
};

}  // namespace pellomir::platform::win32
