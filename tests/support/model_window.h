// A model of frmMain's controls for tests of the runs: it records focus, messages, status changes and
// pointer changes in one log, answers message boxes from a queue, and runs scripted actions (a click,
// a changed entry) inside a chosen pass of event processing.
#pragma once

#include <deque>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "core/window_ops.h"

namespace pellomir::testing {

class FakeClock;

const char* controlName(core::Control control);

struct RecordedMessage {
    std::string text;
    int style = 0;
    std::string details = {};  // the scrolling part of a box that has one
};

class ModelWindow : public core::WindowOps {
public:
    struct ControlState {
        std::string text;
        bool enabled = true;
        bool selected = false;
        int value = 0;
    };

    // With a clock, each wait for events advances it by `timePerWait`: with the default of five seconds
    // each fixed pause is one pass of events and one wait, so tests can count the pauses in the log.
    explicit ModelWindow(FakeClock* clock = nullptr) : clock_(clock) {}
    std::chrono::milliseconds timePerWait{5000};

    // What runs when an option is selected, as the window's click handler would.
    std::function<void(int index)> onOptionClick;

    // Entries and controls as the user would set them.
    void type(core::Control entry, const std::string& text) { controls_[entry].text = text; }
    void pick(core::Control option);  // the user clicks an option: selects it and runs its handler
    void tick(int value) { controls_[core::Control::chk_AutoReq].value = value; }
    ControlState& control(core::Control control) { return controls_[control]; }
    const ControlState& control(core::Control control) const;
    // Reads of this control fail from now on.
    void failReadsOf(core::Control control) { unreadable_.insert(control); }

    // Message boxes: answers are taken in order; without one a box answers as when it is closed (OK, or
    // No for a question). kPressEnter answers with the default button that the box's style names.
    static constexpr int kPressEnter = -1;
    void answerNext(int button) { answers_.push_back(button); }
    // Runs when the next message box is shown, before it is answered.
    std::function<void(const RecordedMessage&)> onMessage;
    const std::vector<RecordedMessage>& messages() const { return messages_; }

    // Scripted actions: run inside the n-th pass of event processing (counted from 1), or inside the
    // first pass after the status text was set to a text starting with `status`.
    void atEventPass(int pass, std::function<void()> action);
    void afterStatus(const std::string& status, std::function<void()> action);
    int eventPasses() const { return eventPasses_; }

    // One entry per observable change, in order: "status:…", "bold:1", "pointer:11", "enable:cmd_Create:0",
    // "focus:txt_URL", "message:48:…", "text:txt_URL:…", "events" (a pass), "wait" (a sleep), and what
    // note() adds (the fake runner notes "run:…" for each command it starts).
    const std::vector<std::string>& log() const { return log_; }
    void note(std::string entry) { record(std::move(entry)); }
    std::vector<std::string> logEntriesStartingWith(const std::string& prefix) const;

    const std::string& statusText() const { return statusText_; }
    bool statusBold() const { return statusBold_; }
    core::MousePointer pointer() const { return pointer_; }
    std::optional<core::Control> focus() const { return focus_; }
    const std::vector<std::string>& listEntries() const { return list_; }
    bool isGone() const { return gone_; }

    std::optional<core::ScreenSize> screen{core::ScreenSize{19200, 14400}};
    std::optional<core::WindowRect> outer{core::WindowRect{0, 0, 5730, 5325}};

    // The save dialog's answer: the full path the user confirms, or nothing for a cancel.
    std::optional<std::string> savedName;
    std::vector<std::pair<std::string, std::string>> dialogsShown;  // file name and filter of each

    // WindowOps
    std::optional<std::string> text(core::Control entry) override;
    void setText(core::Control entry, const std::string& text) override;
    std::optional<bool> isSelected(core::Control option) override;
    std::optional<int> checkValue(core::Control checkBox) override;
    void selectOption(core::Control option) override;
    void clearList() override;
    void appendToList(const std::string& entry) override;
    void selectListEntry(int position) override;
    void setStatusText(const std::string& text) override;
    void setStatusBold(bool bold) override;
    void setMousePointer(core::MousePointer pointer) override;
    void setEnabled(core::Control control, bool enabled) override;
    void setFocus(core::Control control) override;
    int messageBox(const std::string& text, int style) override;
    int messageBoxWithDetails(const std::string& text, const std::string& details, int style) override;
    std::optional<core::ScreenSize> screenSize() override { return screen; }
    std::optional<core::WindowRect> outerGeometry() override { return outer; }
    void setOuterLeft(double twips) override;
    void setOuterTop(double twips) override;
    void setOuterWidth(double twips) override;
    void setOuterHeight(double twips) override;
    void unload() override;
    std::optional<std::string> showSaveDialog(const std::string& fileName, const std::string& filter) override;

    // EventPump
    void processPendingEvents() override;
    void waitForEvents(std::optional<std::chrono::milliseconds> limit, platform::NativeWaitHandle wake) override;
    bool windowGone() const override { return gone_; }

private:
    void record(std::string entry) { log_.push_back(std::move(entry)); }

    FakeClock* clock_;
    std::map<core::Control, ControlState> controls_;
    std::set<core::Control> unreadable_;
    std::vector<std::string> list_;
    std::deque<int> answers_;
    std::vector<RecordedMessage> messages_;
    std::map<int, std::vector<std::function<void()>>> passActions_;
    std::vector<std::pair<std::string, std::function<void()>>> statusActions_;
    std::vector<std::function<void()>> armedActions_;  // due at the next pass
    std::vector<std::string> log_;
    std::string statusText_;
    bool statusBold_ = false;
    core::MousePointer pointer_ = core::MousePointer::normal;
    std::optional<core::Control> focus_;
    int eventPasses_ = 0;
    bool gone_ = false;
};

}  // namespace pellomir::testing
