// A console that types for the user: given as the terminal (PELLOMIR_TERMINAL), it runs the rest of
// its command line in a pseudo-terminal and answers prompts from a script, as a person would.
//
//   PELLOMIR_CONSOLE_SCRIPT  file of rules, one a line: "prompt text => answer" (an empty answer is
//                            just Enter; lines starting with '#' are comments); a rule that starts
//                            with "after N ms:" answers only once the output has paused that long.
//                            Answers are typed as the file's bytes, so UTF-8 text arrives as a person
//                            would type it
//   PELLOMIR_CONSOLE_LOG     file that everything the command wrote (and the echo of answers) is appended to;
//                            the output is also shown when the console's own output is a terminal
//   PELLOMIR_CONSOLE_TIMEOUT seconds without output after which a hung command is killed (default 120)
//
// A rule answers each time its prompt appears in the output that came since the last answer. The exit
// status is the command's own, or 128 + signal; a killed hung command gives 124.
#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/posix/write_all.h"
#include "tests/support/console_rules.h"

namespace {

using pellomir::platform::posix::writeAll;
using pellomir::platform::testing::firstPromptedRule;
using pellomir::platform::testing::trimmedRuleText;

using Clock = std::chrono::steady_clock;

struct Rule {
    std::string prompt;
    std::string answer;
    std::chrono::milliseconds quietBefore{0};
};

// A prompt is answered once the output has paused this long, so the command has reached its read
// (and, for a pass phrase, has switched echo off).
constexpr std::chrono::milliseconds kQuietBeforeAnswer{40};
constexpr int kHungCommandStatus = 124;
constexpr int kUsageStatus = 125;

volatile sig_atomic_t stopSignal = 0;

void onStopSignal(int signal) {
    stopSignal = signal;
}

std::vector<Rule> readScript(const char* path) {
    std::vector<Rule> rules;
    if (path == nullptr || *path == '\0') {
        return rules;
    }
    std::ifstream in(path);
    if (!in) {
        std::fprintf(stderr, "scripted console: cannot read the script %s\n", path);
        std::exit(kUsageStatus);
    }
    std::string line;
    while (std::getline(in, line)) {
        const std::string text = trimmedRuleText(line);
        if (text.empty() || text[0] == '#') {
            continue;
        }
        std::chrono::milliseconds quietBefore{0};
        std::string ruleText = text;
        if (ruleText.starts_with("after ")) {
            char* end = nullptr;
            const long milliseconds = std::strtol(ruleText.c_str() + 6, &end, 10);
            const std::string_view unit = " ms:";
            if (milliseconds <= 0 || std::string_view(end).substr(0, unit.size()) != unit) {
                std::fprintf(stderr, "scripted console: \"after N ms:\" expected: %s\n", text.c_str());
                std::exit(kUsageStatus);
            }
            quietBefore = std::chrono::milliseconds(milliseconds);
            ruleText = trimmedRuleText(std::string(end + unit.size()));
        }
        const auto arrow = ruleText.find("=>");
        if (arrow == std::string::npos) {
            std::fprintf(stderr, "scripted console: a rule needs \"=>\": %s\n", text.c_str());
            std::exit(kUsageStatus);
        }
        Rule rule{trimmedRuleText(ruleText.substr(0, arrow)), trimmedRuleText(ruleText.substr(arrow + 2)), quietBefore};
        if (rule.prompt.empty()) {
            std::fprintf(stderr, "scripted console: a rule needs a prompt: %s\n", text.c_str());
            std::exit(kUsageStatus);
        }
        rules.push_back(std::move(rule));
    }
    return rules;
}

int statusOf(int waitStatus) {
    if (WIFEXITED(waitStatus)) {
        return WEXITSTATUS(waitStatus);
    }
    if (WIFSIGNALED(waitStatus)) {
        return 128 + WTERMSIG(waitStatus);
    }
    return 1;
}

class Console {
public:
    Console(int master, pid_t child, std::vector<Rule> rules, const char* logPath, std::chrono::seconds idleLimit)
        : master_(master), child_(child), rules_(std::move(rules)), idleLimit_(idleLimit) {
        if (logPath != nullptr && *logPath != '\0') {
            log_ = std::fopen(logPath, "wb");
        }
    }
    ~Console() {
        if (log_ != nullptr) {
            std::fclose(log_);
        }
    }
    Console(const Console&) = delete;
    Console& operator=(const Console&) = delete;

    int run() {
        lastOutput_ = Clock::now();
        for (;;) {
            if (stopSignal != 0) {
                ::kill(-child_, SIGKILL);
                return finish("\n[scripted console: stopped by a signal]\n", stopSignal);
            }
            if (auto status = childStatus()) {
                drain();
                return *status;
            }
            const auto now = Clock::now();
            if (now - lastOutput_ >= idleLimit_) {
                ::kill(-child_, SIGKILL);
                ::kill(child_, SIGKILL);
                return finish("\n[scripted console: no output for too long, command killed]\n", 0);
            }
            pollfd ready{master_, POLLIN, 0};
            const int got = ::poll(&ready, 1, static_cast<int>(nextTimeout().count()));
            if (got > 0 && (ready.revents & (POLLIN | POLLHUP | POLLERR)) != 0) {
                if (!readOutput()) {
                    // The terminal's other side is closed: the command is ending.
                    waitForChild();
                }
            }
            answerIfPrompted();
        }
    }

private:
    std::chrono::milliseconds nextTimeout() const {
        if (!unanswered_.empty() && firstPromptedRule(rules_, unanswered_) != nullptr) {
            return kQuietBeforeAnswer;
        }
        return std::chrono::milliseconds(100);
    }

    // False at the end of the output.
    bool readOutput() {
        char buffer[4096];
        const ssize_t got = ::read(master_, buffer, sizeof buffer);
        if (got < 0 && (errno == EINTR || errno == EAGAIN)) {
            return true;
        }
        if (got <= 0) {
            return false;
        }
        seen(buffer, static_cast<std::size_t>(got));
        return true;
    }

    void seen(const char* bytes, std::size_t size) {
        lastOutput_ = Clock::now();
        unanswered_.append(bytes, size);
        if (showOutput_) {
            writeAll(STDOUT_FILENO, std::string_view(bytes, size));
        }
        if (log_ != nullptr) {
            std::fwrite(bytes, 1, size, log_);
            std::fflush(log_);
        }
    }

    void answerIfPrompted() {
        if (unanswered_.empty()) {
            return;
        }
        const Rule* rule = firstPromptedRule(rules_, unanswered_);
        if (rule == nullptr || Clock::now() - lastOutput_ < std::max(kQuietBeforeAnswer, rule->quietBefore)) {
            return;
        }
        unanswered_.clear();
        const std::string typed = rule->answer + "\r";
        writeAll(master_, typed);
    }

    // What is still buffered once the command has ended.
    void drain() {
        for (;;) {
            pollfd ready{master_, POLLIN, 0};
            if (::poll(&ready, 1, 0) <= 0 || !readOutput()) {
                return;
            }
        }
    }

    std::optional<int> childStatus() {
        if (status_) {
            return status_;
        }
        int waitStatus = 0;
        if (::waitpid(child_, &waitStatus, WNOHANG) == child_) {
            status_ = statusOf(waitStatus);
        }
        return status_;
    }

    void waitForChild() {
        // The output has ended; give the command a moment to exit before the loop looks again.
        int waitStatus = 0;
        for (int tries = 0; tries < 50 && !status_; ++tries) {
            if (::waitpid(child_, &waitStatus, WNOHANG) == child_) {
                status_ = statusOf(waitStatus);
                return;
            }
            ::usleep(10000);
        }
    }

    int finish(const char* note, int signal) {
        seen(note, std::strlen(note));
        int waitStatus = 0;
        while (::waitpid(child_, &waitStatus, 0) < 0 && errno == EINTR) {
        }
        return signal != 0 ? 128 + signal : kHungCommandStatus;
    }

    int master_;
    pid_t child_;
    std::vector<Rule> rules_;
    std::chrono::seconds idleLimit_;
    std::FILE* log_ = nullptr;
    std::string unanswered_;  // output since the last answer
    Clock::time_point lastOutput_;
    std::optional<int> status_;
    // Shown where a person could watch; under a test the log is the place to look.
    bool showOutput_ = ::isatty(STDOUT_FILENO) == 1;
};

std::chrono::seconds idleLimit() {
    const char* setting = std::getenv("PELLOMIR_CONSOLE_TIMEOUT");
    if (setting != nullptr) {
        const long seconds = std::strtol(setting, nullptr, 10);
        if (seconds > 0) {
            return std::chrono::seconds(seconds);
        }
    }
    return std::chrono::seconds(120);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s command [argument ...]\n", argv[0]);
        return kUsageStatus;
    }
    std::vector<Rule> rules = readScript(std::getenv("PELLOMIR_CONSOLE_SCRIPT"));

    winsize size{};
    size.ws_row = 24;
    size.ws_col = 80;
    int master = -1;
    const pid_t child = ::forkpty(&master, nullptr, nullptr, &size);
    if (child < 0) {
        std::perror("scripted console: forkpty");
        return kUsageStatus;
    }
    if (child == 0) {
        ::execvp(argv[1], argv + 1);
        std::fprintf(stderr, "scripted console: cannot run %s: %s\n", argv[1], std::strerror(errno));
        ::_exit(127);
    }
    ::fcntl(master, F_SETFD, FD_CLOEXEC);

    struct sigaction stop {};
    stop.sa_handler = onStopSignal;
    sigemptyset(&stop.sa_mask);
    ::sigaction(SIGTERM, &stop, nullptr);
    ::sigaction(SIGINT, &stop, nullptr);
    ::sigaction(SIGHUP, &stop, nullptr);
    ::signal(SIGPIPE, SIG_IGN);

    Console console(master, child, std::move(rules), std::getenv("PELLOMIR_CONSOLE_LOG"), idleLimit());
    const int status = console.run();
    ::close(master);
    return status;
}
