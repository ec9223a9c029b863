#include "platform/posix/posix_trust_store.h"

#include <fcntl.h>
#include <poll.h>
#include <pwd.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>

extern char** environ;

namespace pellomir::platform::posix {
namespace fs = std::filesystem;

namespace {

struct ToolResult {
    bool ran = false;
    int exitCode = -1;
    std::string output;  // standard output and error together
};

// The program `name` on the PATH; nothing when it is not there.
std::optional<std::string> onPath(const std::string& name) {
    const char* path = std::getenv("PATH");
    std::string_view rest = path != nullptr ? path : "/usr/bin:/bin";
    while (true) {
        const auto colon = rest.find(':');
        const std::string folder(rest.substr(0, colon));
        const std::string candidate = (folder.empty() ? "." : folder) + "/" + name;
        if (::access(candidate.c_str(), X_OK) == 0 && !fs::is_directory(candidate)) {
            return candidate;
        }
        if (colon == std::string_view::npos) {
            return std::nullopt;
        }
        rest.remove_prefix(colon + 1);
    }
}

// Runs `program` with `arguments` as they are, no shell between, in a session of its own and with
// nothing on standard input: it has no terminal to ask anything on, and a question fails at once.
ToolResult runTool(const std::string& program, const std::vector<std::string>& arguments) {
    ToolResult result;
    int pipeEnds[2];
    if (::pipe2(pipeEnds, O_CLOEXEC) != 0) {
        return result;
    }
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(program.c_str()));
    for (const std::string& argument : arguments) {
        argv.push_back(const_cast<char*>(argument.c_str()));
    }
    argv.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, pipeEnds[1], 1);
    posix_spawn_file_actions_adddup2(&actions, pipeEnds[1], 2);
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSID);
    pid_t pid = 0;
    const int spawned = ::posix_spawn(&pid, program.c_str(), &actions, &attributes, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    ::close(pipeEnds[1]);
    if (spawned != 0) {
        ::close(pipeEnds[0]);
        return result;
    }
    char buffer[4096];
    while (true) {
        const ssize_t got = ::read(pipeEnds[0], buffer, sizeof buffer);
        if (got > 0) {
            result.output.append(buffer, static_cast<std::size_t>(got));
        } else if (got == 0 || errno != EINTR) {
            break;
        }
    }
    ::close(pipeEnds[0]);
    int status = 0;
    pid_t reaped;
    do {
        reaped = ::waitpid(pid, &status, 0);
    } while (reaped < 0 && errno == EINTR);
    result.ran = reaped == pid && WIFEXITED(status);
    result.exitCode = result.ran ? WEXITSTATUS(status) : -1;
    return result;
}

// certutil's last line, which says what went wrong.
std::string lastLineOf(std::string output) {
    while (!output.empty() && (output.back() == '\n' || output.back() == '\r' || output.back() == ' ')) {
        output.pop_back();
    }
    const auto newline = output.rfind('\n');
    return newline == std::string::npos ? output : output.substr(newline + 1);
}

std::string homeFolder(const std::optional<std::string>& given) {
    if (given) {
        return *given;
    }
    if (const char* home = std::getenv("HOME"); home != nullptr && *home != '\0') {
        return home;
    }
    const passwd* entry = ::getpwuid(::getuid());
    return entry != nullptr && entry->pw_dir != nullptr ? entry->pw_dir : "";
}

std::string trimmed(std::string text) {
    while (!text.empty() && (text.back() == '\r' || text.back() == ' ' || text.back() == '\t')) {
        text.pop_back();
    }
    const auto start = text.find_first_not_of(" \t");
    return start == std::string::npos ? std::string() : text.substr(start);
}

// One NSS database: made when missing (no password, as Firefox and Chromium make theirs), then the CA
// added as trusted to issue server certificates.
TrustOutcome addTo(TrustOutcome::Store store, const std::string& folder, const std::string& certutil,
                   const std::string& certificateFile, const std::string& nickname) {
    TrustOutcome outcome{store, folder, TrustOutcome::Result::failed, {}};
    const std::string database = "sql:" + folder;
    std::error_code error;
    if (!fs::exists(fs::path(folder) / "cert9.db", error)) {
        fs::create_directories(folder, error);
        fs::permissions(folder, fs::perms::owner_all, error);
        const ToolResult made = runTool(certutil, {"-N", "-d", database, "--empty-password"});
        if (!made.ran || made.exitCode != 0) {
            outcome.detail = lastLineOf(made.output);
            return outcome;
        }
    }
    // NSS keeps one subject per name: an earlier CA of that name is not replaced behind the user's back.
    const ToolResult listed = runTool(certutil, {"-L", "-d", database, "-n", nickname});
    const bool nameInUse = listed.ran && listed.exitCode == 0;
    const ToolResult added =
        runTool(certutil, {"-A", "-d", database, "-n", nickname, "-t", "C,,", "-i", certificateFile});
    if (added.ran && added.exitCode == 0) {
        outcome.result = TrustOutcome::Result::added;
        return outcome;
    }
    if (nameInUse) {
        outcome.result = TrustOutcome::Result::nameTaken;
        return outcome;
    }
    outcome.detail = lastLineOf(added.output);
    return outcome;
}

}  // namespace

std::vector<std::string> PosixTrustStore::firefoxProfiles(const std::string& home) {
    const fs::path firefox = fs::path(home) / ".mozilla" / "firefox";
    std::set<std::string> profiles;
    std::error_code error;
    std::ifstream ini(firefox / "profiles.ini");
    std::string line;
    std::optional<std::string> path;
    bool relative = true;
    const auto take = [&] {
        if (path && !path->empty()) {
            const fs::path folder = relative ? firefox / *path : fs::path(*path);
            if (fs::is_directory(folder, error)) {
                profiles.insert(fs::weakly_canonical(folder, error).string());
            }
        }
        path.reset();
        relative = true;
    };
    while (std::getline(ini, line)) {
        line = trimmed(line);
        if (line.starts_with('[')) {
            take();
        } else if (line.starts_with("Path=")) {
            path = line.substr(5);
        } else if (line.starts_with("IsRelative=")) {
            relative = line.substr(11) != "0";
        }
    }
    take();
    for (const auto& entry : fs::directory_iterator(firefox, error)) {
        if (fs::exists(entry.path() / "cert9.db", error)) {
            profiles.insert(fs::weakly_canonical(entry.path(), error).string());
        }
    }
    return {profiles.begin(), profiles.end()};
}

std::vector<TrustOutcome> PosixTrustStore::trustCertificateAuthority(const std::string& certificateFile,
                                                                     const std::string& nickname) {
    const std::string home = homeFolder(home_);
    std::vector<std::pair<TrustOutcome::Store, std::string>> stores = {
        {TrustOutcome::Store::nssDatabase, (fs::path(home) / ".pki" / "nssdb").string()}};
    for (const std::string& profile : firefoxProfiles(home)) {
        stores.emplace_back(TrustOutcome::Store::firefoxProfile, profile);
    }
    const auto certutil = onPath("certutil");
    std::vector<TrustOutcome> outcomes;
    for (const auto& [store, folder] : stores) {
        if (!certutil) {
            outcomes.push_back({store, folder, TrustOutcome::Result::toolMissing, {}});
        } else {
            outcomes.push_back(addTo(store, folder, *certutil, certificateFile, nickname));
        }
    }
    return outcomes;
}

}  // namespace pellomir::platform::posix
