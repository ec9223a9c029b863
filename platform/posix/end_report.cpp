#include "platform/posix/end_report.h"

#include <sys/wait.h>

#include <charconv>

namespace pellomir::platform::posix {

std::string startedLine() {
    return std::string(kReportStarted) + "\n";
}

std::string endedLine(int waitStatus) {
    if (WIFSIGNALED(waitStatus)) {
        return std::string(kReportSignalled) + std::to_string(WTERMSIG(waitStatus)) + "\n";
    }
    return std::string(kReportExited) + std::to_string(WEXITSTATUS(waitStatus)) + "\n";
}

void EndReport::take(std::string_view bytes) {
    partial_ += bytes;
    std::size_t end;
    while ((end = partial_.find('\n')) != std::string::npos) {
        takeLine(std::string_view(partial_).substr(0, end));
        partial_.erase(0, end + 1);
    }
}

void EndReport::takeLine(std::string_view line) {
    const auto number = [](std::string_view text) -> std::optional<int> {
        int value = 0;
        const auto [rest, error] = std::from_chars(text.data(), text.data() + text.size(), value);
        if (error != std::errc() || rest != text.data() + text.size()) {
            return std::nullopt;
        }
        return value;
    };
    if (line == kReportStarted) {
        started_ = true;
    } else if (line.starts_with(kReportExited)) {
        exitCode_ = number(line.substr(kReportExited.size()));
    } else if (line.starts_with(kReportSignalled)) {
        if (const auto signal = number(line.substr(kReportSignalled.size()))) {
            exitCode_ = 128 + *signal;
        }
    }
}

std::string encodedArgument(std::string_view argument) {
    std::string encoded;
    for (char c : argument) {
        if (c == '%') {
            encoded += "%25";
        } else if (c == '$') {
            encoded += "%24";
        } else {
            encoded += c;
        }
    }
    return encoded;
}

std::optional<std::string> decodedArgument(std::string_view argument) {
    std::string decoded;
    for (std::size_t i = 0; i < argument.size(); ++i) {
        if (argument[i] != '%') {
            decoded += argument[i];
        } else if (argument.substr(i, 3) == "%25") {
            decoded += '%';
            i += 2;
        } else if (argument.substr(i, 3) == "%24") {
            decoded += '$';
            i += 2;
        } else {
            return std::nullopt;
        }
    }
    return decoded;
}

}  // namespace pellomir::platform::posix
