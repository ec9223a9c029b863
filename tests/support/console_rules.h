// What the scripted consoles of both hosts share: how a script's text is trimmed, and which rule
// answers the output seen.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace pellomir::platform::testing {

// `text` without the blanks, tabs and carriage returns at either end.
inline std::string trimmedRuleText(std::string_view text) {
    const auto first = text.find_first_not_of(" \t\r");
    if (first == std::string_view::npos) {
        return "";
    }
    const auto last = text.find_last_not_of(" \t\r");
    return std::string(text.substr(first, last - first + 1));
}

// The rule whose prompt appears first in `output`; of two that start at the same place, the longer.
// Nothing when no prompt appears.
template <typename Rule>
const Rule* firstPromptedRule(const std::vector<Rule>& rules, std::string_view output) {
    const Rule* chosen = nullptr;
    std::size_t chosenAt = std::string_view::npos;
    for (const Rule& rule : rules) {
        const std::size_t at = output.find(rule.prompt);
        if (at == std::string_view::npos) {
            continue;
        }
        if (chosen == nullptr || at < chosenAt || (at == chosenAt && rule.prompt.size() > chosen->prompt.size())) {
            chosen = &rule;
            chosenAt = at;
        }
    }
    return chosen;
}

}  // namespace pellomir::platform::testing
