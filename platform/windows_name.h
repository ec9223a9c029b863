// The name of the running Windows version, and the command interpreter that fits it.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "platform/services.h"

namespace pellomir::platform {

// The Windows name for a version record; the empty text when there is none or no row fits.
std::string GetWindowsName(const std::optional<VersionRecord>& record);
// "command.com /c" for the names of the Windows 95/98/Me platform, "cmd.exe /c" for any other text.
std::string interpreterPrefixFor(std::string_view windowsName);
// The Windows command line: the prefix, one blank, the command.
std::string windowsCommandLine(std::string_view prefix, std::string_view command);

}  // namespace pellomir::platform
