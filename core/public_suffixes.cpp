#include "core/public_suffixes.h"

#include <algorithm>
#include <string>
#include <vector>

namespace pellomir::core {
namespace {

#include "core/public_suffix_rules.inc"

const std::vector<std::string_view>& sortedRules() {
    static const std::vector<std::string_view> rules = [] {
        std::vector<std::string_view> lines;
        std::string_view text = kPublicSuffixRules;
        while (!text.empty()) {
            const auto end = text.find('\n');
            lines.push_back(text.substr(0, end));
            text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
        }
        std::sort(lines.begin(), lines.end());
        return lines;
    }();
    return rules;
}

bool isRule(const std::string& rule) {
    const auto& rules = sortedRules();
    return std::binary_search(rules.begin(), rules.end(), std::string_view(rule));
}

}  // namespace

bool isListedPublicSuffix(std::string_view name) {
    if (name.empty() || isRule("!" + std::string(name))) {
        return false;
    }
    const auto dot = name.find('.');
    return isRule(std::string(name)) ||
           (dot != std::string_view::npos && isRule("*." + std::string(name.substr(dot + 1))));
}

bool isPublicSuffix(std::string_view name) {
    return isListedPublicSuffix(name) || (!name.empty() && name.find('.') == std::string_view::npos);
}

}  // namespace pellomir::core
