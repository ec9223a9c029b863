#include "platform/windows_name.h"

#include <array>

namespace pellomir::platform {

std::string GetWindowsName(const std::optional<VersionRecord>& record) {
    // A failed query leaves every field zero, which no row fits.
    const VersionRecord version = record.value_or(VersionRecord{});
    const char servicePackLetter = version.csdVersion.size() >= 2 ? version.csdVersion[1] : '\0';
    if (version.platformId == 1) {
        if (version.majorVersion != 4) {
            return "";
        }
        switch (version.minorVersion) {
            case 0:
                return servicePackLetter == 'C' ? "Microsoft Windows 95 OSR2" : "Microsoft Windows 95";
            case 10:
                return servicePackLetter == 'A' ? "Microsoft Windows 98 SE" : "Microsoft Windows 98";
            case 90:
                return "Microsoft Windows Me";
            default:
                return "";
        }
    }
    if (version.platformId == 2) {
        if (version.majorVersion <= 4) {
            return "Microsoft Windows NT 4.0";
        }
        if (version.majorVersion == 5) {
            switch (version.minorVersion) {
                case 0:
                    return "Microsoft Windows 2000";
                case 1:
                    return "Microsoft Windows XP";
                case 2:
                    return "Microsoft Windows Server 2003";
                default:
                    return "";
            }
        }
    }
    return "";
}

std::string interpreterPrefixFor(std::string_view windowsName) {
    static constexpr std::array<std::string_view, 5> kWindows9xNames = {
        "Microsoft Windows 95", "Microsoft Windows 95 OSR2", "Microsoft Windows 98", "Microsoft Windows 98 SE",
        "Microsoft Windows Me"};
    for (std::string_view name : kWindows9xNames) {
        if (windowsName == name) {
            return "command.com /c";
        }
    }
    return "cmd.exe /c";
}

std::string windowsCommandLine(std::string_view prefix, std::string_view command) {
    std::string line(prefix);
    line += ' ';
    line += command;
    return line;
}

}  // namespace pellomir::platform
