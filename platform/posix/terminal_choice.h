// Which terminal emulator shows a command, and with which flags. The wait follows the command's own
// end, not the emulator's process, so any emulator that runs a command will do; where an emulator has
// a flag that keeps it waiting for its command, the flag is given too.
//
// The order: the user's setting; then the system's choice (x-terminal-emulator); then the first
// emulator of the known table found on the PATH. Emulators that need an X display are passed over
// without one, and those that need Wayland without a Wayland display.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace pellomir::platform::posix {

// The environment variable that names the terminal as a command prefix, e.g. "xterm -e".
inline constexpr const char* kTerminalSetting = "PELLOMIR_TERMINAL";

// `text` cut into words as a POSIX shell would, with quotes and backslashes and without any
// expansion ('$', '`', '~' and '*' are plain characters). Nothing when a quote is not closed or a
// backslash ends the text.
std::optional<std::vector<std::string>> shellWords(std::string_view text);

// How the command follows the terminal's words.
enum class Handover {
    separateWords,   // each word of the command is an argument of its own
    oneString,       // the command as one shell-quoted string, which the emulator splits again
    expandingWords,  // words of their own, in which the emulator expands "$NAME": to be encoded
};

struct Terminal {
    std::vector<std::string> words;  // the program and its flags; the command follows
    Handover handover = Handover::separateWords;
    bool operator==(const Terminal&) const = default;
};

// What the program's environment says about terminals.
struct TerminalEnvironment {
    const char* setting = nullptr;  // PELLOMIR_TERMINAL
    const char* path = nullptr;     // PATH
    bool xDisplay = false;          // DISPLAY is set
    bool waylandDisplay = false;    // WAYLAND_DISPLAY is set
};

struct TerminalChoice {
    std::optional<Terminal> terminal;
    // Why the setting cannot be used, naming it, when it cannot hand a command over faithfully;
    // empty when the setting is fine or there is none.
    std::string settingProblem;
};

TerminalChoice chooseTerminal(const TerminalEnvironment& environment);

// The same from this process's environment, read anew at each call.
TerminalChoice terminalFromEnvironment();

// The terminal's words followed by `command`, as one string where the terminal takes it so.
std::vector<std::string> withCommand(const Terminal& terminal, const std::vector<std::string>& command);

}  // namespace pellomir::platform::posix
