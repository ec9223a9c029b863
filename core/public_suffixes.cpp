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

bool isPublicSuffix(std::string_view name) {
    const auto dot = name.find('.');
    if (name.empty() || dot == std::string_view::npos) {
        return !name.empty();
    }
    if (isRule("!" + std::string(name))) {
        return false;
    }
    return isRule(std::string(name)) || isRule("*." + std::string(name.substr(dot + 1)));
}

}  // namespace pellomir::core
