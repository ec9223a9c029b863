// What one run of a working button has at hand: the window, the services, the host's conventions and
// the program folder. Made anew for every run.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/window_ops.h"
#include "platform/host_conventions.h"
#include "platform/services.h"

namespace pellomir::core {

struct Environment {
    WindowOps& window;
    platform::Services& services;
    const platform::HostConventions& host;
    std::string programFolder;
    // False when the folder could not be laid when the program started: OpenSSL can make nothing in it.
    bool programFolderReady = true;
};

// A command of the run that failed: it ended with a non-zero exit code, or its console was closed first.
struct FailedCommand {
    std::string name;             // e.g. "openssl req"
    std::optional<int> exitCode;  // nothing when its console was closed before it ended
    std::string command;          // the whole command line
};

// How a command of the run ended.
enum class CommandEnd {
    succeeded,
    // A non-zero exit, a console closed before the command ended, or no console to run it in: what
    // follows in the run cannot succeed.
    failed,
    // The window was closed during the wait: the run must stop using it at once.
    windowGone,
};

class RunContext {
public:
    explicit RunContext(const Environment& environment) : env_(environment) {}

    WindowOps& window() const { return env_.window; }
    platform::FileSystem& files() const { return env_.services.files; }
    const platform::Clock& clock() const { return env_.services.clock; }
    const platform::HostConventions& host() const { return env_.host; }
    platform::Services& services() const { return env_.services; }
    const std::string& programFolder() const { return env_.programFolder; }
    bool programFolderReady() const { return env_.programFolderReady; }

    // A file of the program folder.
    std::string inProgramFolder(std::string_view name) const { return env_.host.join(env_.programFolder, name); }

    // Runs the command in a console and waits for its end. When no console can be opened, or the one
    // found cannot run the command, the user is told so once per run, and the command counts as failed.
    // A failure is kept for the final warning, which names a command tried again by its last try; an
    // empty `madeFile`
    // (a name in the program folder) that a failed command left is removed: a genrsa whose pass phrases
    // did not match leaves an empty key, which is no key.
    CommandEnd runAndWait(const std::string& prefix, const std::string& command, std::string_view madeFile);
    const std::vector<FailedCommand>& failedCommands() const { return failed_; }
    // Each wait returns false once the window is gone: the run must then stop using it at once.
    bool fixedPause();
    bool processEvents();

    // The window as after a run: the default pointer, "產生 SSL 憑證" enabled again, an empty status line.
    void restoreWindow();

private:
    Environment env_;
    bool toldNoConsole_ = false;
    std::vector<FailedCommand> failed_;
};

// A file the run must have made, for the check before its final message.
struct ExpectedFile {
    std::string path;
    bool mustHaveContent = false;
    // False when the step that puts it there failed: a file of that name from an earlier job does
    // not count.
    bool made = true;
};

// True when the file is there and holds a byte at least; it is read no further, whatever its size.
bool holdsBytes(const platform::FileSystem& files, const std::string& path);

// The paths of the expected files that are missing, or empty where they must have content.
std::vector<std::string> missingFiles(const platform::FileSystem& files, const std::vector<ExpectedFile>& expected);
// The warning that names them: the heading, then CR LF and a path for each, then CR LF and a line for
// each failed command (its exit code, or that its console was closed before it ended).
std::string missingFilesMessage(const std::vector<std::string>& paths, const std::vector<FailedCommand>& failed = {});
// Shows the warning, with the run's failed commands, when files are missing and returns true; returns
// false when all are there. `lastLines` is put at the end of the warning as it is.
bool warnOfMissingFiles(RunContext& run, const std::vector<ExpectedFile>& expected, std::string_view lastLines = {});

}  // namespace pellomir::core
