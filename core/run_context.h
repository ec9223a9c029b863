// What one run of a working button has at hand: the window, the services, the host's conventions and
// the program folder. Made anew for every run.
#pragma once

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

// A command of the run that ended with a non-zero exit code.
struct FailedCommand {
    std::string name;  // e.g. "openssl req"
    int exitCode = 0;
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

    // Each wait returns false once the window is gone: the run must then stop using it at once.
    // Runs the command in a console and waits for its end. When no console can be opened, or the one
    // found cannot run the command, the user is told so once per run, and the run goes on as for a
    // command that could not be started. A non-zero exit code is kept for the final check.
    bool runAndWait(const std::string& prefix, const std::string& command);
    const std::vector<FailedCommand>& failedCommands() const { return failed_; }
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

// The paths of the expected files that are missing, or empty where they must have content.
std::vector<std::string> missingFiles(const platform::FileSystem& files, const std::vector<ExpectedFile>& expected);
// The warning that names them: the heading, then CR LF and a path for each, then CR LF and a line for
// each failed command.
std::string missingFilesMessage(const std::vector<std::string>& paths, const std::vector<FailedCommand>& failed = {});
// Shows the warning, with the run's failed commands, when files are missing and returns true; returns
// false when all are there. `lastLines` is put at the end of the warning as it is.
bool warnOfMissingFiles(RunContext& run, const std::vector<ExpectedFile>& expected, std::string_view lastLines = {});

}  // namespace pellomir::core
