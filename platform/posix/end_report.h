// What the command wrapper tells the runner through the private end channel: one line when the
// command has started, one line with how it ended. The wrapper's own end closes the channel.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace pellomir::platform::posix {

// The helper program, laid beside the program, that the terminal runs: it runs the command and
// reports through the channel named by its first argument.
inline constexpr std::string_view kCommandWrapperName = "pellomir-command-wrapper";

// Some emulators expand "$NAME" in the words of their command. They are given the wrapper's
// arguments after this first one with every '%' and '$' written as "%25" and "%24".
inline constexpr std::string_view kEncodedArguments = "--percent-encoded";
std::string encodedArgument(std::string_view argument);
// The argument as it was before encodedArgument; nothing when it holds another '%' sequence.
std::optional<std::string> decodedArgument(std::string_view argument);

inline constexpr std::string_view kReportStarted = "started";
inline constexpr std::string_view kReportExited = "exited ";        // and the exit status
inline constexpr std::string_view kReportSignalled = "signalled ";  // and the signal number

std::string startedLine();
std::string endedLine(int waitStatus);

// Collects the lines as they come, in pieces of any size.
class EndReport {
public:
    void take(std::string_view bytes);

    bool started() const { return started_; }
    // The command's exit status, 128 + signal for a signal; nothing until the end line came.
    std::optional<int> exitCode() const { return exitCode_; }

private:
    void takeLine(std::string_view line);

    std::string partial_;
    bool started_ = false;
    std::optional<int> exitCode_;
};

}  // namespace pellomir::platform::posix
