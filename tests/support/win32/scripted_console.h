// A person at the consoles that the Win32 runner opens: as the event pump of a wait, it looks at the
// console of this program's running command at every pass, and when a prompt of its script has
// appeared and the command has gone quiet, it types the answer and Enter as key events. A command
// that shows nothing new for a minute is ended, so that a test fails instead of hanging.
#pragma once

#include <chrono>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "platform/services.h"

namespace pellomir::platform::testing {

struct ConsoleRule {
    std::string prompt;  // UTF-8
    std::string answer;  // UTF-8; typed, then Enter
};

// Rules from lines of "prompt text => answer" ('#' starts a comment line).
std::vector<ConsoleRule> consoleRules(const std::string& script);
// Enter at the prompt of "pause", which holds a failed command's console, in English and in Chinese.
std::vector<ConsoleRule> anyKeyRules();

class ScriptedConsole : public EventPump {
public:
    explicit ScriptedConsole(std::vector<ConsoleRule> rules) : rules_(std::move(rules)) {}
    // Types into the commands that another program runs, instead of this program's own.
    void watchCommandsOf(std::uint32_t processId) { parent_ = processId; }

    void processPendingEvents() override;
    // Sleeps on the wake handle, but never long: the console is looked at again soon.
    void waitForEvents(std::optional<std::chrono::milliseconds> limit, NativeWaitHandle wake) override;
    bool windowGone() const override { return false; }

    // Everything every console showed, as last seen, in the order the consoles came.
    std::string transcript() const;
    // The prompts answered, in order.
    const std::vector<std::string>& answered() const { return answered_; }
    int passes() const { return passes_; }

    // The console window of this program's running command, or null when there is none.
    static void* consoleWindow();

private:
    struct Console {
        std::size_t answeredUpTo = 0;  // offset after the last answer
        std::string lastLook;          // the text since then, as seen in the last pass
        std::chrono::steady_clock::time_point quietSince;
        std::string transcript;
        bool endedUnanswered = false;  // it waited too long for what no rule answers
    };

    // The rule to answer now: its prompt is in the text since the last answer, which has not changed
    // for a while. `text` is the whole console, rows joined with '\n', `cursor` an offset into it.
    const ConsoleRule* dueRule(Console& console, const std::string& text, std::size_t cursor) const;

    std::vector<ConsoleRule> rules_;
    std::uint32_t parent_ = 0;                    // 0: this program
    std::map<std::uintptr_t, Console> consoles_;  // by console window
    std::vector<std::uintptr_t> order_;
    std::vector<std::string> answered_;
    int passes_ = 0;
    int unattachable_ = 0;  // looks that found children of the program but no console
};

}  // namespace pellomir::platform::testing
