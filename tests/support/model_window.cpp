/*
 * Plays the window for a run: setters change the stored state of the controls and, for most of
 * them, add an entry to one log that tests read in order. Scripted actions wait in passActions_ or
 * statusActions_ and run inside processPendingEvents(), so a test acts at the points where a real
 * user could. Setting a status text only arms the matching actions; the next pass runs them.
 * waitForEvents() does not sleep but moves the fake clock on, which lets timed pauses end at once.
 */
#include "tests/support/model_window.h"

#include "core/message_box_style.h"
#include "tests/support/fake_services.h"

namespace pellomir::testing {

using core::Control;

// These names are part of the log entries, so changing one breaks the tests that compare them. A
// new Control needs a case here, or it is logged as "?".
const char* controlName(Control control) {
    switch (control) {
        case Control::cmb_MaxLen:
            return "cmb_MaxLen";
        case Control::meb_EndDate:
            return "meb_EndDate";
        case Control::txt_URL:
            return "txt_URL";
        case Control::txt_SavePath:
            return "txt_SavePath";
        case Control::opt_Type0:
            return "opt_Type0";
        case Control::opt_Type1:
            return "opt_Type1";
        case Control::txt_SrvReq:
            return "txt_SrvReq";
        case Control::chk_AutoReq:
            return "chk_AutoReq";
        case Control::cmd_Create:
            return "cmd_Create";
        case Control::cmd_Sign:
            return "cmd_Sign";
        case Control::cmd_Cancel:
            return "cmd_Cancel";
        case Control::lab_Quillmar:
            return "lab_Quillmar";
        case Control::fae_Main:
            return "fae_Main";
        case Control::lab_Status:
            return "lab_Status";
    }
    return "?";
}

const ModelWindow::ControlState& ModelWindow::control(Control control) const {
    // A const lookup cannot add to the map, so a control nobody has touched yet is answered with
    // this shared default: empty text, enabled, not selected, value 0.
    static const ControlState kUntouched;
    const auto found = controls_.find(control);
    return found == controls_.end() ? kUntouched : found->second;
}

void ModelWindow::pick(Control option) {
    selectOption(option);
}

// The number must match exactly, so an action given for a pass that has already begun never runs.
// Several actions for one pass run in the order they were added.
void ModelWindow::atEventPass(int pass, std::function<void()> action) {
    passActions_[pass].push_back(std::move(action));
}

// Waits for a later setStatusText(); a status already showing does not set it off. Each action is
// used once.
void ModelWindow::afterStatus(const std::string& status, std::function<void()> action) {
    statusActions_.emplace_back(status, std::move(action));
}

std::vector<std::string> ModelWindow::logEntriesStartingWith(const std::string& prefix) const {
    std::vector<std::string> entries;
    for (const std::string& entry : log_) {
        if (entry.starts_with(prefix)) {
            entries.push_back(entry);
        }
    }
    return entries;
}

std::optional<std::string> ModelWindow::text(Control entry) {
    // Nothing means that the read failed, which differs from an empty entry. Only reads fail:
    // setText() still works on such a control.
    if (unreadable_.contains(entry)) {
        return std::nullopt;
    }
    return controls_[entry].text;
}

void ModelWindow::setText(Control entry, const std::string& text) {
    controls_[entry].text = text;
    record(std::string("text:") + controlName(entry) + ":" + text);
}

std::optional<bool> ModelWindow::isSelected(Control option) {
    if (unreadable_.contains(option)) {
        return std::nullopt;
    }
    return controls_[option].selected;
}

std::optional<int> ModelWindow::checkValue(Control checkBox) {
    if (unreadable_.contains(checkBox)) {
        return std::nullopt;
    }
    return controls_[checkBox].value;
}

// Any option other than opt_Type0 is taken as opt_Type1. Both flags and the log entry are in place
// before the handler runs, so it sees the new choice and its own entries follow "select:". It runs
// even when the option was already selected.
void ModelWindow::selectOption(Control option) {
    const bool first = option == Control::opt_Type0;
    controls_[Control::opt_Type0].selected = first;
    controls_[Control::opt_Type1].selected = !first;
    record(std::string("select:") + controlName(option));
    if (onOptionClick) {
        onOptionClick(first ? 0 : 1);
    }
}

void ModelWindow::clearList() {
    list_.clear();
    // The chosen text goes with the entries, so a run that refills the list must select an entry
    // again.
    controls_[Control::cmb_MaxLen].text.clear();
}

void ModelWindow::appendToList(const std::string& entry) {
    list_.push_back(entry);
}

void ModelWindow::selectListEntry(int position) {
    // A position outside the list, such as -1, leaves the text as it was. The sign is tested first
    // because the cast would turn -1 into a huge number.
    if (position >= 0 && static_cast<std::size_t>(position) < list_.size()) {
        controls_[Control::cmb_MaxLen].text = list_[static_cast<std::size_t>(position)];
    }
}

void ModelWindow::setStatusText(const std::string& text) {
    statusText_ = text;
    record("status:" + text);
    for (auto& [status, action] : statusActions_) {
        // Matches by prefix: an action waiting for "Sign" is armed by "Signing". An empty `action`
        // marks one that was armed earlier.
        if (action && text.starts_with(status)) {
            armedActions_.push_back(std::move(action));
            // A moved-from function is not certain to be empty, so it is cleared by hand;
            // otherwise the same entry could be armed twice.
            action = nullptr;
        }
    }
}

void ModelWindow::setStatusBold(bool bold) {
    statusBold_ = bold;
    record(std::string("bold:") + (bold ? "1" : "0"));
}

void ModelWindow::setMousePointer(core::MousePointer pointer) {
    pointer_ = pointer;
    record("pointer:" + std::to_string(static_cast<int>(pointer)));
}

void ModelWindow::setEnabled(Control control, bool enabled) {
    controls_[control].enabled = enabled;
    record(std::string("enable:") + controlName(control) + ":" + (enabled ? "1" : "0"));
}

void ModelWindow::setFocus(Control control) {
    focus_ = control;
    record(std::string("focus:") + controlName(control));
}

int ModelWindow::messageBox(const std::string& text, int style) {
    // Goes the same way as a box with details, so both kinds share one message list, one log
    // format and one queue of answers.
    return messageBoxWithDetails(text, "", style);
}

int ModelWindow::messageBoxWithDetails(const std::string& text, const std::string& details, int style) {
    messages_.push_back({text, style, details});
    record("message:" + std::to_string(style) + ":" + text);
    // Called before the queue is read, so an answerNext() made inside it can answer this very box.
    if (onMessage) {
        onMessage(messages_.back());
    }
    if (!answers_.empty()) {
        const int answer = answers_.front();
        answers_.pop_front();
        // kPressEnter is no button code and must be translated through the style; other answers
        // are returned as they were queued.
        return answer == kPressEnter ? static_cast<int>(core::defaultButtonOfStyle(style)) : answer;
    }
    return core::codeOfDismissal(style);
}

void ModelWindow::setOuterLeft(double twips) {
    // With `outer` empty there is no geometry to change, and the call does nothing. The other
    // three setters keep the same rule.
    if (outer) {
        outer->left = twips;
    }
}

void ModelWindow::setOuterTop(double twips) {
    if (outer) {
        outer->top = twips;
    }
}

void ModelWindow::setOuterWidth(double twips) {
    if (outer) {
        outer->width = twips;
    }
}

void ModelWindow::setOuterHeight(double twips) {
    if (outer) {
        outer->height = twips;
    }
}

void ModelWindow::unload() {
    gone_ = true;
    record("unload");
}

std::optional<std::string> ModelWindow::showSaveDialog(const std::string& fileName, const std::string& filter) {
    dialogsShown.emplace_back(fileName, filter);
    // The same answer is given to every dialog until the test changes savedName.
    return savedName;
}

void ModelWindow::processPendingEvents() {
    // Counted before the lookup, so the first pass is number 1.
    ++eventPasses_;
    record("events");
    // The due actions are moved into a local list before any of them runs. An action that sets a
    // status therefore arms others for the next pass, not this one, and an action that itself
    // processes events does not disturb this loop. Actions armed by a status run before those set
    // for this pass number.
    std::vector<std::function<void()>> due = std::move(armedActions_);
    armedActions_.clear();
    if (const auto found = passActions_.find(eventPasses_); found != passActions_.end()) {
        for (auto& action : found->second) {
            due.push_back(std::move(action));
        }
        passActions_.erase(found);
    }
    for (auto& action : due) {
        action();
    }
}

// The limit and the wake handle are ignored: a wait moves the clock by timePerWait however short
// the limit is. Without a clock no time passes, so a loop that waits for this clock to reach a
// moment would not end.
void ModelWindow::waitForEvents(std::optional<std::chrono::milliseconds>, platform::NativeWaitHandle) {
    record("wait");
    if (clock_) {
        clock_->advance(timePerWait);
    }
}

}  // namespace pellomir::testing
