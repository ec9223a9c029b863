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

// The base64 of each PEM certificate block of `text`, blanks and line ends left out: the same
// certificate gives the same text whichever tool wrote it.
std::vector<std::string> certificateBodies(const std::string& text) {
    constexpr std::string_view kBegin = "-----BEGIN CERTIFICATE-----";
    constexpr std::string_view kEnd = "-----END CERTIFICATE-----";
    std::vector<std::string> bodies;
    for (auto begin = text.find(kBegin); begin != std::string::npos; begin = text.find(kBegin, begin)) {
        begin += kBegin.size();
        const auto end = text.find(kEnd, begin);
        if (end == std::string::npos) {
            break;
        }
        std::string body;
        for (const char c : text.substr(begin, end - begin)) {
            if (c != '\r' && c != '\n' && c != ' ' && c != '\t') {
                body += c;
            }
        }
        bodies.push_back(body);
        begin = end;
    }
    return bodies;
}

std::string fileText(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

// The certificates named `nickname` in the database, as base64 bodies; none when there is no database.
std::vector<std::string> certificatesUnder(const std::string& certutil, const std::string& folder,
                                           const std::string& nickname) {
    std::error_code error;
    if (!fs::exists(fs::path(folder) / "cert9.db", error)) {
        return {};
    }
    const ToolResult listed = runTool(certutil, {"-L", "-d", "sql:" + folder, "-n", nickname, "-a"});
    return listed.ran && listed.exitCode == 0 ? certificateBodies(listed.output) : std::vector<std::string>();
}

// NSS deletes one certificate of a name per run; more than this many of one name is no store of ours.
constexpr int kMostDeletions = 100;

// One NSS database: made when missing (no password, as Firefox and Chromium make theirs), then the CA
// made the one certificate of its name there, trusted to issue server certificates.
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
    const std::vector<std::string> ours = certificateBodies(fileText(certificateFile));
    std::vector<std::string> there = certificatesUnder(certutil, folder, nickname);
    if (ours.size() == 1 && there == ours) {
        // Its trust as the user may have changed it since is set again.
        const ToolResult trusted = runTool(certutil, {"-M", "-d", database, "-n", nickname, "-t", "C,,"});
        outcome.result =
            trusted.ran && trusted.exitCode == 0 ? TrustOutcome::Result::alreadyTrusted : TrustOutcome::Result::failed;
        outcome.detail = outcome.result == TrustOutcome::Result::failed ? lastLineOf(trusted.output) : "";
        return outcome;
    }
    for (int deleted = 0; !there.empty(); ++deleted) {
        const ToolResult removed = runTool(certutil, {"-D", "-d", database, "-n", nickname});
        if (!removed.ran || removed.exitCode != 0 || deleted == kMostDeletions) {
            outcome.detail = lastLineOf(removed.output);
            return outcome;
        }
        there = certificatesUnder(certutil, folder, nickname);
    }
    const ToolResult added =
        runTool(certutil, {"-A", "-d", database, "-n", nickname, "-t", "C,,", "-i", certificateFile});
    if (added.ran && added.exitCode == 0) {
        outcome.result = TrustOutcome::Result::added;
        return outcome;
    }
    outcome.detail = lastLineOf(added.output);
    return outcome;
}

// $XDG_CONFIG_HOME when it is an absolute path, else ~/.config.
std::string configHomeOf(const std::string& home) {
    const char* config = std::getenv("XDG_CONFIG_HOME");
    return config != nullptr && config[0] == '/' ? std::string(config) : (fs::path(home) / ".config").string();
}

// The profiles of one Firefox folder.
void addProfilesOf(const fs::path& firefox, std::set<std::string>& profiles) {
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
}

}  // namespace

std::vector<std::string> PosixTrustStore::firefoxFolders(const std::string& home, const std::string& configHome) {
    const fs::path h(home);
    const fs::path flatpak = h / ".var/app/org.mozilla.firefox";
    return {(h / ".mozilla/firefox").string(), (fs::path(configHome) / "mozilla/firefox").string(),
            (h / "snap/firefox/common/.mozilla/firefox").string(), (flatpak / ".mozilla/firefox").string(),
            (flatpak / "config/mozilla/firefox").string()};
}

std::vector<std::string> PosixTrustStore::firefoxProfiles(const std::string& home, const std::string& configHome) {
    std::set<std::string> profiles;
    for (const std::string& folder : firefoxFolders(home, configHome)) {
        addProfilesOf(folder, profiles);
    }
    return {profiles.begin(), profiles.end()};
}

// ~/.pki/nssdb is made when missing, as Chromium would; the snap Chromium's only where it is there.
std::vector<PosixTrustStore::Place> PosixTrustStore::stores() const {
    const std::string home = homeFolder(home_);
    const std::string configHome = configHome_ ? *configHome_ : home_ ? home + "/.config" : configHomeOf(home);
    std::vector<Place> places = {{TrustOutcome::Store::nssDatabase, (fs::path(home) / ".pki" / "nssdb").string()}};
    const fs::path snapChromium = fs::path(home) / "snap/chromium/current/.pki/nssdb";
    std::error_code error;
    if (fs::is_directory(snapChromium, error)) {
        places.push_back({TrustOutcome::Store::nssDatabase, fs::weakly_canonical(snapChromium, error).string()});
    }
    for (const std::string& profile : firefoxProfiles(home, configHome)) {
        places.push_back({TrustOutcome::Store::firefoxProfile, profile});
    }
    return places;
}

bool PosixTrustStore::holdsAnotherUnder(const std::string& certificateFile, const std::string& nickname) {
    const auto certutil = onPath("certutil");
    if (!certutil) {
        return false;
    }
    const std::vector<std::string> ours = certificateBodies(fileText(certificateFile));
    for (const Place& place : stores()) {
        for (const std::string& there : certificatesUnder(*certutil, place.folder, nickname)) {
            if (std::find(ours.begin(), ours.end(), there) == ours.end()) {
                return true;
            }
        }
    }
    return false;
}

std::vector<TrustOutcome> PosixTrustStore::trustCertificateAuthority(const std::string& certificateFile,
                                                                     const std::string& nickname) {
    const auto certutil = onPath("certutil");
    std::vector<TrustOutcome> outcomes;
    for (const auto& [store, folder] : stores()) {
        if (!certutil) {
            outcomes.push_back({store, folder, TrustOutcome::Result::toolMissing, {}});
        } else {
            outcomes.push_back(addTo(store, folder, *certutil, certificateFile, nickname));
        }
    }
    return outcomes;
}

}  // namespace pellomir::platform::posix
