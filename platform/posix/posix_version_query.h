#pragma once

#include "platform/services.h"

namespace pellomir::platform::posix {

// There is no Windows to ask here: the Windows name is empty.
class PosixVersionQuery : public VersionQuery {
public:
    std::optional<VersionRecord> windowsVersion() const override;
};

}  // namespace pellomir::platform::posix
