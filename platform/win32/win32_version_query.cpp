#include "platform/win32/win32_version_query.h"

#include <windows.h>

#include <cstring>

namespace pellomir::platform::win32 {

std::optional<VersionRecord> Win32VersionQuery::windowsVersion() const {
    OSVERSIONINFOA info;
    std::memset(&info, 0, sizeof info);
    static_assert(sizeof info == 148, "the single-byte version record");
    info.dwOSVersionInfoSize = sizeof info;
    // Deprecated in the SDK's headers, but it is the query whose answers the name table was written for.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
    const BOOL answered = ::GetVersionExA(&info);
#pragma GCC diagnostic pop
    if (!answered) {
        return std::nullopt;
    }
    VersionRecord record;
    record.platformId = info.dwPlatformId;
    record.majorVersion = info.dwMajorVersion;
    record.minorVersion = info.dwMinorVersion;
    record.csdVersion.assign(info.szCSDVersion, ::strnlen(info.szCSDVersion, sizeof info.szCSDVersion));
    return record;
}

}  // namespace pellomir::platform::win32
