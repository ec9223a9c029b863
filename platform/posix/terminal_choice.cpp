#include "platform/posix/terminal_choice.h"

#include <limits.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>

#include "platform/host_conventions.h"

namespace pellomir::platform::posix {
namespace {

enum class Display {
    any,      // a toolkit that finds the display the session has
    xOnly,    // needs DISPLAY
    wayland,  // needs WAYLAND_DISPLAY
};

struct KnownTerminal {
    std::string_view name;
    std::string_view flags;  // in shell quoting
    Handover handover = Handover::separateWords;
    Display display = Display::any;
};

// A Latin monospace face, so that Latin letters keep single-width cells in every locale (in a Chinese
// one, "Monospace" resolves to a CJK face that is double width throughout); fontconfig's fallback
// gives the Chinese glyphs. Outside a UTF-8 locale xterm would read the console's UTF-8 as Latin-1:
// UTF-8 whatever the locale, for the texts shown and the answers typed.
constexpr std::string_view kXtermFlags = "-fa 'DejaVu Sans Mono' -xrm '*locale:false' -u8 -e";

// In order of preference. Without these flags several emulators hand the command to a server
// process and return at once; the wait does not rely on them, and they do no harm.
constexpr std::array<KnownTerminal, 18> kKnownTerminals{{
    {"xterm", kXtermFlags, Handover::separateWords, Display::xOnly},
    // konsole and qterminal expand "$NAME" in the words of their command.
    {"konsole", "--nofork -e", Handover::expandingWords},
    {"gnome-terminal", "--wait --"},
    {"xfce4-terminal", "--disable-server -x"},
    {"mate-terminal", "--disable-factory -x"},
    // A command handed to an lxterminal window that is just closing would never run.
    {"lxterminal", "--no-remote -e"},
    {"qterminal", "-e", Handover::expandingWords},
    {"terminator", "-x"},
    {"tilix", "-e"},
    // sakura joins what follows -e into one string and splits it again as a shell would.
    {"sakura", "-e", Handover::oneString},
    {"kitty", ""},
    {"alacritty", "-e"},
    {"foot", "", Handover::separateWords, Display::wayland},
    // urxvt's own fallback draws Chinese in broken, tiny glyphs: a face that has them comes second.
    {"urxvt", "-fn 'xft:DejaVu Sans Mono:pixelsize=15,xft:Noto Sans Mono CJK TC:pixelsize=15' -e",
     Handover::separateWords, Display::xOnly},
    {"st", "-e", Handover::separateWords, Display::xOnly},
    // xterm under another name: Debian's wrappers that x-terminal-emulator may point to.
    {"lxterm", kXtermFlags, Handover::separateWords, Display::xOnly},
    {"uxterm", kXtermFlags, Handover::separateWords, Display::xOnly},
    {"koi8rxterm", "-e", Handover::separateWords, Display::xOnly},  // kept to its own encoding, KOI8-R
}};

// Other names of the same programs.
struct OtherName {
    std::string_view name;
    std::string_view known;
};
constexpr std::array<OtherName, 2> kOtherNames{{{"stterm", "st"}, {"rxvt-unicode", "urxvt"}}};

constexpr std::string_view kDebianAlternative = "x-terminal-emulator";
constexpr std::string_view kDebianWrapperSuffix = ".wrapper";

std::string baseName(std::string_view path) {
    const auto slash = path.rfind('/');
    return std::string(slash == std::string_view::npos ? path : path.substr(slash + 1));
}

const KnownTerminal* knownTerminal(std::string_view program) {
    std::string name = baseName(program);
    for (const OtherName& other : kOtherNames) {
        if (other.name == name) {
            name = other.known;
        }
    }
    for (const KnownTerminal& terminal : kKnownTerminals) {
        if (terminal.name == name) {
            return &terminal;
        }
    }
    return nullptr;
}

bool canShow(const KnownTerminal& terminal, const TerminalEnvironment& environment) {
    switch (terminal.display) {
        case Display::xOnly:
            return environment.xDisplay;
        case Display::wayland:
            return environment.waylandDisplay;
        case Display::any:
            break;
    }
    return true;
}

bool isExecutableFile(const std::string& path) {
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode) && ::access(path.c_str(), X_OK) == 0;
}

std::optional<std::string> findOnPath(std::string_view name, std::string_view pathVariable) {
    std::size_t start = 0;
    while (start <= pathVariable.size()) {
        std::size_t end = pathVariable.find(':', start);
        if (end == std::string_view::npos) {
            end = pathVariable.size();
        }
        const std::string_view folder = pathVariable.substr(start, end - start);
        // An empty entry would mean the current folder, which is no place to look for a terminal.
        if (!folder.empty()) {
            std::string candidate(folder);
            candidate += '/';
            candidate += name;
            if (isExecutableFile(candidate)) {
                return candidate;
            }
        }
        start = end + 1;
    }
    return std::nullopt;
}

Terminal withFlags(std::string program, const KnownTerminal& known) {
    Terminal terminal{{std::move(program)}, known.handover};
    // The table's flags are well formed.
    for (std::string& flag : shellWords(known.flags).value_or(std::vector<std::string>{})) {
        terminal.words.push_back(std::move(flag));
    }
    return terminal;
}

// The program that x-terminal-emulator stands for: Debian points some of them at a ".wrapper" script
// that takes xterm's options only, so the program beside the wrapper is meant.
std::optional<std::string> chosenBySystem(const std::string& alternative) {
    char target[PATH_MAX];
    if (::realpath(alternative.c_str(), target) == nullptr) {
        return std::nullopt;
    }
    std::string program(target);
    if (program.ends_with(kDebianWrapperSuffix)) {
        const std::string unwrapped = program.substr(0, program.size() - kDebianWrapperSuffix.size());
        if (isExecutableFile(unwrapped)) {
            program = unwrapped;
        }
    }
    return program;
}

TerminalChoice fromSetting(const std::string& setting) {
    const std::optional<std::vector<std::string>> words = shellWords(setting);
    if (!words) {
        return {std::nullopt, std::string(kTerminalSetting) + " 的引號沒有成對: " + setting};
    }
    if (words->empty()) {
        return {};
    }
    Terminal terminal{*words, Handover::separateWords};
    const KnownTerminal* known = knownTerminal(words->front());
    if (known != nullptr) {
        terminal.handover = known->handover;
    }
    if (terminal.handover == Handover::oneString) {
        // The emulator takes the command as one string after its own flag only; anything else would
        // run some other command.
        const std::string flag = withFlags({}, *known).words.back();
        if (words->size() < 2 || words->back() != flag) {
            return {std::nullopt, std::string(kTerminalSetting) + " 無法把命令完整交給 " + baseName(words->front()) +
                                      ", 請以 " + flag + " 結尾: " + setting};
        }
    }
    return {std::move(terminal), {}};
}

}  // namespace

std::optional<std::vector<std::string>> shellWords(std::string_view text) {
    std::vector<std::string> words;
    std::string word;
    bool inWord = false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == ' ' || c == '\t' || c == '\n') {
            if (inWord) {
                words.push_back(std::move(word));
                word.clear();
                inWord = false;
            }
            continue;
        }
        inWord = true;
        if (c == '\'') {
            const std::size_t close = text.find('\'', i + 1);
            if (close == std::string_view::npos) {
                return std::nullopt;
            }
            word += text.substr(i + 1, close - i - 1);
            i = close;
        } else if (c == '"') {
            // Between double quotes a backslash keeps its meaning only before these.
            for (++i;; ++i) {
                if (i >= text.size()) {
                    return std::nullopt;
                }
                if (text[i] == '"') {
                    break;
                }
                if (text[i] == '\\' && i + 1 < text.size() &&
                    std::string_view("\\\"$`\n").find(text[i + 1]) != std::string_view::npos) {
                    ++i;
                    if (text[i] == '\n') {
                        continue;
                    }
                }
                word += text[i];
            }
        } else if (c == '\\') {
            if (i + 1 >= text.size()) {
                return std::nullopt;
            }
            ++i;
            // A backslash before a line end joins the lines.
            if (text[i] != '\n') {
                word += text[i];
            } else if (word.empty()) {
                inWord = false;
            }
        } else {
            word += c;
        }
    }
    if (inWord) {
        words.push_back(std::move(word));
    }
    return words;
}

TerminalChoice chooseTerminal(const TerminalEnvironment& environment) {
    if (environment.setting != nullptr) {
        TerminalChoice chosen = fromSetting(environment.setting);
        if (chosen.terminal || !chosen.settingProblem.empty()) {
            return chosen;
        }
    }
    const std::string_view path = environment.path != nullptr ? environment.path : "";
    // The system's own choice comes next: with its row of the table where it has one, or else by the
    // alternative's own contract, "-e command".
    if (const std::optional<std::string> alternative = findOnPath(kDebianAlternative, path)) {
        if (const std::optional<std::string> program = chosenBySystem(*alternative)) {
            const KnownTerminal* known = knownTerminal(*program);
            if (known == nullptr) {
                return {Terminal{{*alternative, "-e"}, Handover::separateWords}, {}};
            }
            if (canShow(*known, environment)) {
                return {withFlags(*program, *known), {}};
            }
        }
    }
    for (const KnownTerminal& terminal : kKnownTerminals) {
        if (!canShow(terminal, environment)) {
            continue;
        }
        if (auto program = findOnPath(terminal.name, path)) {
            return {withFlags(*program, terminal), {}};
        }
    }
    return {};
}

TerminalChoice terminalFromEnvironment() {
    const char* display = ::getenv("DISPLAY");
    const char* wayland = ::getenv("WAYLAND_DISPLAY");
    return chooseTerminal({::getenv(kTerminalSetting), ::getenv("PATH"), display != nullptr && *display != '\0',
                           wayland != nullptr && *wayland != '\0'});
}

std::vector<std::string> withCommand(const Terminal& terminal, const std::vector<std::string>& command) {
    std::vector<std::string> words = terminal.words;
    if (terminal.handover != Handover::oneString) {
        words.insert(words.end(), command.begin(), command.end());
        return words;
    }
    std::string line;
    for (const std::string& word : command) {
        line += line.empty() ? "" : " ";
        // Quoted wherever a word holds more than plain characters, '#' (a comment's start) among them.
        line += HostConventions::posix().quotedPath(word);
    }
    words.push_back(std::move(line));
    return words;
}

}  // namespace pellomir::platform::posix
