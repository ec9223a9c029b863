#include "platform/posix/terminal_choice.h"

#include <limits.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>

namespace pellomir::platform::posix {
namespace {

struct KnownTerminal {
    std::string_view name;
    std::string_view flags;
};

// xterm's default bitmap font has no Chinese glyphs, and outside a UTF-8 locale xterm would read the
// console's UTF-8 as Latin-1: a scalable font (for which fontconfig finds the Chinese glyphs) and
// UTF-8 whatever the locale, for the texts shown and the answers typed.
constexpr std::string_view kXtermFlags = "-fa Monospace -xrm *locale:false -u8 -e";

// In order of preference. Without these flags several emulators hand the command to a server
// process and return at once; the wait does not rely on them, and they do no harm.
constexpr std::array<KnownTerminal, 13> kKnownTerminals{{
    {"xterm", kXtermFlags},
    {"konsole", "--nofork -e"},
    {"gnome-terminal", "--wait --"},
    {"xfce4-terminal", "--disable-server -x"},
    {"mate-terminal", "--disable-factory -x"},
    {"lxterminal", "-e"},
    {"qterminal", "-e"},
    {"terminator", "-x"},
    {"kitty", ""},
    {"alacritty", "-e"},
    // xterm under another name: Debian's wrappers that x-terminal-emulator may point to.
    {"lxterm", kXtermFlags},
    {"uxterm", kXtermFlags},
    {"koi8rxterm", "-e"},  // kept to its own encoding, KOI8-R
}};

constexpr std::string_view kDebianAlternative = "x-terminal-emulator";
constexpr std::string_view kDebianWrapperSuffix = ".wrapper";

const KnownTerminal* knownTerminal(std::string_view name) {
    for (const KnownTerminal& terminal : kKnownTerminals) {
        if (terminal.name == name) {
            return &terminal;
        }
    }
    return nullptr;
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

std::vector<std::string> withFlags(std::string program, std::string_view flags) {
    std::vector<std::string> words{std::move(program)};
    for (std::string& flag : splitWords(flags)) {
        words.push_back(std::move(flag));
    }
    return words;
}

std::string baseName(const std::string& path) {
    const auto slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// x-terminal-emulator is a link to the emulator the system chose; its flags are that emulator's.
// Debian points some of them at a ".wrapper" script that takes xterm's options only, so the program
// beside the wrapper is used instead.
std::optional<std::vector<std::string>> throughDebianAlternative(const std::string& alternative) {
    char target[PATH_MAX];
    if (::realpath(alternative.c_str(), target) == nullptr) {
        return std::nullopt;
    }
    std::string program(target);
    std::string name = baseName(program);
    if (name.ends_with(kDebianWrapperSuffix)) {
        const std::string unwrapped = program.substr(0, program.size() - kDebianWrapperSuffix.size());
        if (!isExecutableFile(unwrapped)) {
            return std::nullopt;
        }
        program = unwrapped;
        name = baseName(program);
    }
    const KnownTerminal* known = knownTerminal(name);
    if (known == nullptr) {
        return std::nullopt;
    }
    return withFlags(program, known->flags);
}

}  // namespace

std::vector<std::string> splitWords(std::string_view text) {
    std::vector<std::string> words;
    std::string word;
    for (char c : text) {
        if (c == ' ' || c == '\t') {
            if (!word.empty()) {
                words.push_back(std::move(word));
                word.clear();
            }
        } else {
            word += c;
        }
    }
    if (!word.empty()) {
        words.push_back(std::move(word));
    }
    return words;
}

std::optional<std::vector<std::string>> terminalCommand(const char* setting, const char* pathVariable) {
    if (setting != nullptr) {
        std::vector<std::string> words = splitWords(setting);
        if (!words.empty()) {
            return words;
        }
    }
    const std::string_view path = pathVariable != nullptr ? pathVariable : "";
    // The system's own choice comes first when its emulator is one we know how to keep waiting.
    const std::optional<std::string> alternative = findOnPath(kDebianAlternative, path);
    if (alternative) {
        if (auto chosen = throughDebianAlternative(*alternative)) {
            return chosen;
        }
    }
    for (const KnownTerminal& terminal : kKnownTerminals) {
        if (auto program = findOnPath(terminal.name, path)) {
            return withFlags(*program, terminal.flags);
        }
    }
    // An emulator we do not know: the alternative's own contract is "-e command".
    if (alternative) {
        return withFlags(*alternative, "-e");
    }
    return std::nullopt;
}

std::optional<std::vector<std::string>> terminalFromEnvironment() {
    return terminalCommand(::getenv(kTerminalSetting), ::getenv("PATH"));
}

}  // namespace pellomir::platform::posix
