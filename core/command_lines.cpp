#include "core/command_lines.h"

namespace pellomir::core {

long validityDays(const platform::Date& today, const std::optional<std::string>& endDateText) {
    if (!endDateText) {
        return 0;
    }
    const auto endDate = platform::parseSlashed(*endDateText);
    return endDate ? platform::daysBetween(today, *endDate) : 0;
}

std::string CommandLines::tool() const {
    return host_.quotedPath(host_.join(programFolder_, host_.toolName));
}

std::string CommandLines::path(std::string_view name) const {
    return host_.quotedPath(host_.join(programFolder_, name));
}

std::string CommandLines::newKey(std::string_view keyFile, std::string_view keyLength) const {
    return tool() + " genrsa -des3 -out " + path(keyFile) + " " + std::string(keyLength);
}

std::string CommandLines::selfSignedCertificate(long validityDays) const {
    return tool() + " req -config " + path(names::kConfig) + " -new -x509 -days " + std::to_string(validityDays + 1) +
           " -key " + path(names::kCaKey) + " -out " + path(names::kCaCertificate);
}

std::string CommandLines::serverRequest() const {
    return tool() + " req -config " + path(names::kConfig) + " -new -key " + path(names::kServerKey) + " -out " +
           path(names::kServerRequest);
}

std::string CommandLines::nameOf(std::string_view command) const {
    const std::string toolAndBlank = tool() + " ";
    if (command.starts_with(toolAndBlank)) {
        const std::string_view rest = command.substr(toolAndBlank.size());
        return host_.toolName + " " + std::string(rest.substr(0, rest.find(' ')));
    }
    return std::string(command.substr(0, command.find(' ')));
}

}  // namespace pellomir::core
