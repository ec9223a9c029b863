// International host names through libidn2 (IDNA2008 with the UTS #46 mapping).
#pragma once

#include "platform/services.h"

namespace pellomir::platform::posix {

class PosixHostNameEncoder : public HostNameEncoder {
public:
    std::optional<std::string> toAscii(std::string_view host) const override;
    std::optional<std::string> toUnicode(std::string_view asciiHost) const override;
};

}  // namespace pellomir::platform::posix
