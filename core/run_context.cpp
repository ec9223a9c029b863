#include "core/run_context.h"

#include "core/command_lines.h"
#include "core/texts.h"
#include "platform/wait.h"

namespace pellomir::core {

CommandEnd RunContext::runAndWait(const std::string& prefix, const std::string& command, std::string_view madeFile) {
    const platform::RunOutcome outcome =
        platform::RunAndWait(env_.services.runner, env_.window, prefix, env_.host.interpreterCommand(command));
    if (outcome.windowGone || env_.window.windowGone()) {
        return CommandEnd::windowGone;
    }
    const bool started = outcome.startError == platform::StartError::none;
    // A command tried again is named by its last try alone.
    std::erase_if(failed_, [&command](const FailedCommand& failed) { return failed.command == command; });
    if (started && !outcome.consoleClosed && outcome.exitCode == 0) {
        return CommandEnd::succeeded;
    }
    if (started) {
        // An end seen without an exit code is a console that went away with its command.
        failed_.push_back({CommandLines(env_.host, env_.programFolder).nameOf(command),
                           outcome.consoleClosed ? std::nullopt : outcome.exitCode, command});
    } else if (!toldNoConsole_) {
        toldNoConsole_ = true;
        std::string message(texts::kNoConsole);
        if (!outcome.console.empty()) {
            message += "\r\n" + outcome.console;
        }
        env_.window.messageBox(message, kStyleWarning);
    }
    if (!madeFile.empty()) {
        const std::string path = inProgramFolder(madeFile);
        if (env_.services.files.fileExists(path) && !holdsBytes(env_.services.files, path)) {
            env_.services.files.removeFile(path);
        }
    }
    return env_.window.windowGone() ? CommandEnd::windowGone : CommandEnd::failed;
}

bool RunContext::fixedPause() {
    platform::FixedPause(env_.services.clock, env_.window);
    return !env_.window.windowGone();
}

bool RunContext::processEvents() {
    env_.window.processPendingEvents();
    return !env_.window.windowGone();
}

void RunContext::restoreWindow() {
    env_.window.setMousePointer(MousePointer::normal);
    env_.window.setEnabled(Control::cmd_Create, true);
    env_.window.setStatusText("");
}

bool holdsBytes(const platform::FileSystem& files, const std::string& path) {
    bool any = false;
    files.readInPieces(path, 1, [&any](std::string_view) {
        any = true;
        return false;
    });
    return any;
}

std::vector<std::string> missingFiles(const platform::FileSystem& files, const std::vector<ExpectedFile>& expected) {
    std::vector<std::string> missing;
    for (const ExpectedFile& file : expected) {
        bool present = file.made && files.fileExists(file.path);
        if (present && file.mustHaveContent) {
            present = holdsBytes(files, file.path);
        }
        if (!present) {
            missing.push_back(file.path);
        }
    }
    return missing;
}

std::string missingFilesMessage(const std::vector<std::string>& paths, const std::vector<FailedCommand>& failed) {
    std::string message(texts::kFilesMissing);
    for (const std::string& path : paths) {
        message += "\r\n";
        message += path;
    }
    for (const FailedCommand& command : failed) {
        message += "\r\n" + command.name;
        message += command.exitCode ? std::string(texts::kFailedCommandExitCode) + std::to_string(*command.exitCode)
                                    : std::string(texts::kFailedCommandConsoleClosed);
    }
    return message;
}

bool warnOfMissingFiles(RunContext& run, const std::vector<ExpectedFile>& expected, std::string_view lastLines) {
    const std::vector<std::string> missing = missingFiles(run.files(), expected);
    if (missing.empty()) {
        return false;
    }
    run.window().messageBox(missingFilesMessage(missing, run.failedCommands()) + std::string(lastLines), kStyleWarning);
    return true;
}

}  // namespace pellomir::core
