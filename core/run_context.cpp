#include "core/run_context.h"

#include "core/command_lines.h"
#include "core/texts.h"
#include "platform/wait.h"

namespace pellomir::core {

bool RunContext::runAndWait(const std::string& prefix, const std::string& command) {
    const platform::RunOutcome outcome =
        platform::RunAndWait(env_.services.runner, env_.window, prefix, env_.host.interpreterCommand(command));
    if (outcome.windowGone || env_.window.windowGone()) {
        return false;
    }
    if (outcome.exitCode && *outcome.exitCode != 0) {
        failed_.push_back({CommandLines(env_.host, env_.programFolder).nameOf(command), *outcome.exitCode});
    }
    if (outcome.startError != platform::StartError::none && !toldNoConsole_) {
        toldNoConsole_ = true;
        std::string message(texts::kNoConsole);
        if (!outcome.console.empty()) {
            message += "\r\n" + outcome.console;
        }
        env_.window.messageBox(message, kStyleWarning);
    }
    return !env_.window.windowGone();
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

std::vector<std::string> missingFiles(const platform::FileSystem& files, const std::vector<ExpectedFile>& expected) {
    std::vector<std::string> missing;
    for (const ExpectedFile& file : expected) {
        bool present = file.made && files.fileExists(file.path);
        if (present && file.mustHaveContent) {
            const auto content = files.readFile(file.path);
            present = content && !content->empty();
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
        message +=
            "\r\n" + command.name + std::string(texts::kFailedCommandExitCode) + std::to_string(command.exitCode);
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
