// How paths, command lines and script lines are spelled on each host. Core builds every path and
// command from one of these values instead of literals, so the same run works on Windows and POSIX.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace pellomir::platform {

struct HostConventions {
    enum class Kind { windows, posix };

    Kind kind;
    char separator;                                     // '\' or '/'
    std::string toolName;                               // the OpenSSL program in the program folder
    std::string scriptName;                             // the signing script
    std::string_view scriptLineEnd;                     // line end of the signing script
    std::optional<std::string> outsideRandomStateFile;  // a random-state file outside the program folder

    static const HostConventions& windows();
    static const HostConventions& posix();
    // The conventions of the host this program was built for.
    static const HostConventions& native();

    // `folder`, the separator, `name`.
    std::string join(std::string_view folder, std::string_view name) const;
    // The interpreter prefix that runs one command and ends.
    std::string interpreterPrefix(std::string_view windowsName) const;
    // A path as one piece of a command line: unchanged where it needs no quoting.
    std::string quotedPath(std::string_view path) const;
    // Whether quotedPath keeps every path in `folder` as it is. On Windows cmd.exe expands '%' even
    // between quotes, and a '"' would end the quoted piece.
    bool canQuoteFolder(std::string_view folder) const;
    // The command as passed to the interpreter; on Windows a command holding quotes is wrapped in one
    // more pair, so that "cmd /c" keeps the inner ones.
    std::string interpreterCommand(std::string_view command) const;
};

}  // namespace pellomir::platform
