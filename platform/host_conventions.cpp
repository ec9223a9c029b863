#include "platform/host_conventions.h"

#include "platform/windows_name.h"

namespace pellomir::platform {

const HostConventions& HostConventions::windows() {
    static const HostConventions conventions{Kind::windows,  '\\',   "openssl.exe",
                                             "UserSign.bat", "\r\n", std::string("C:\\.rnd")};
    return conventions;
}

const HostConventions& HostConventions::posix() {
    static const HostConventions conventions{Kind::posix, '/', "openssl", "UserSign.sh", "\n", std::nullopt};
    return conventions;
}

const HostConventions& HostConventions::native() {
#ifdef _WIN32
    return windows();
#else
    return posix();
#endif
}

std::string HostConventions::join(std::string_view folder, std::string_view name) const {
    std::string path(folder);
    path += separator;
    path += name;
    return path;
}

std::string HostConventions::interpreterPrefix(std::string_view windowsName) const {
    if (kind == Kind::posix) {
        return "/bin/sh -c";
    }
    return interpreterPrefixFor(windowsName);
}

namespace {

bool isShellSafe(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
           std::string_view("_./+:,@%=-").find(c) != std::string_view::npos;
}

}  // namespace

// Characters that make cmd.exe read a bare path as something else: a blank, ',', ';' and '=' split
// it, the others join, redirect, escape, group or expand.
constexpr std::string_view kCmdSpecial = " ,;=&|<>^%()!";

std::string HostConventions::quotedPath(std::string_view path) const {
    if (kind == Kind::windows) {
        // Between quotes cmd.exe takes all of these literally, except '%', which canQuoteFolder refuses.
        if (path.find_first_of(kCmdSpecial) == std::string_view::npos) {
            return std::string(path);
        }
        return "\"" + std::string(path) + "\"";
    }
    bool safe = !path.empty();
    for (char c : path) {
        safe = safe && isShellSafe(c);
    }
    if (safe) {
        return std::string(path);
    }
    std::string quoted = "'";
    for (char c : path) {
        if (c == '\'') {
            quoted += "'\\''";
        } else {
            quoted += c;
        }
    }
    quoted += '\'';
    return quoted;
}

bool HostConventions::canQuoteFolder(std::string_view folder) const {
    return kind != Kind::windows || folder.find_first_of("\"%") == std::string_view::npos;
}

std::string HostConventions::interpreterCommand(std::string_view command) const {
    if (kind == Kind::windows && command.find('"') != std::string_view::npos) {
        return "\"" + std::string(command) + "\"";
    }
    return std::string(command);
}

}  // namespace pellomir::platform
