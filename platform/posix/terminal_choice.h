// Which terminal emulator shows a command, and with which flags. The wait follows the command's own
// end, not the emulator's process, so any emulator that runs a command will do; where an emulator has
// a flag that keeps it waiting for its command, the flag is given too.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace pellomir::platform::posix {

// The environment variable that names the terminal as a command prefix, e.g. "xterm -e".
inline constexpr const char* kTerminalSetting = "PELLOMIR_TERMINAL";

// `text` cut into words at blanks and tabs.
std::vector<std::string> splitWords(std::string_view text);

// The words that start the terminal: the setting when it holds a word, or else the first known
// emulator found in the folders of `pathVariable`. Nothing when there is none.
std::optional<std::vector<std::string>> terminalCommand(const char* setting, const char* pathVariable);

// The same from this process's environment, read anew at each call.
std::optional<std::vector<std::string>> terminalFromEnvironment();

}  // namespace pellomir::platform::posix
