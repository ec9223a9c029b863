/*
 * Repeats one command in a loop of status text, console run and question, which ends on success,
 * on a No, or once the window is gone.
 */
#include "core/pfx_export.h"

#include "core/command_lines.h"

namespace pellomir::core {

std::optional<bool> runPfxExport(RunContext& run, const std::string& command, std::string_view pfx,
                                 std::string_view status, std::string_view retryQuestion) {
    WindowOps& window = run.window();
    const std::string prefix = interpreterPrefix(run.host(), run.services().version);
    while (true) {
        window.setStatusText(std::string(status));
        const CommandEnd end = run.runAndWait(prefix, command, pfx);
        if (end == CommandEnd::windowGone || !run.processEvents()) {
            return std::nullopt;
        }
        if (end == CommandEnd::succeeded) {
            return true;
        }
        const bool tryAgain = window.messageBox(std::string(retryQuestion), kStyleQuestionYesNo) == kButtonYes;
        // The window can go while the question is open, so this comes before the answer is used.
        if (window.windowGone()) {
            return std::nullopt;
        }
        if (!tryAgain) {
            return false;
        }
    }
}

}  // namespace pellomir::core
