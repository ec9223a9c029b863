#pragma once

#include "platform/services.h"

namespace pellomir::platform::win32 {

// GetVersionExA with the single-byte record. Without a supportedOS manifest, Windows 8 and later
// report 6.2, which the name table leaves unnamed all the same.
class Win32VersionQuery : public VersionQuery {
public:
    std::optional<VersionRecord> windowsVersion() const override;
};

}  // namespace pellomir::platform::win32
