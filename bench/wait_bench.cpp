// What waiting costs: how often the waiting thread wakes (its voluntary context switches), the CPU
// time this program spends per second of a wait (as % of one core), and how long after the command's
// exit, or the pause's end, the wait returns. Figures only.
//
//   [PELLOMIR_TERMINAL=...] wait_bench [repetitions] [seconds per command]
#include <stdlib.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <QCoreApplication>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "app/qt/qt_event_pump.h"
#include "platform/posix/posix_clock.h"
#include "platform/posix/posix_runner.h"
#include "platform/posix/terminal_choice.h"
#include "platform/wait.h"

namespace {

using namespace pellomir;
using std::chrono::duration;
using std::chrono::system_clock;

double cpuSeconds() {
    rusage usage{};
    ::getrusage(RUSAGE_SELF, &usage);
    const auto seconds = [](const timeval& t) { return static_cast<double>(t.tv_sec) + t.tv_usec / 1e6; };
    return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

long threadWakeUps() {
    rusage usage{};
    ::getrusage(RUSAGE_THREAD, &usage);
    return usage.ru_nvcsw;
}

// The same count for another thread of this program, read from outside it.
long wakeUpsOf(pid_t thread) {
    std::ifstream status("/proc/self/task/" + std::to_string(thread) + "/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.starts_with("voluntary_ctxt_switches:")) {
            return std::atol(line.c_str() + line.find(':') + 1);
        }
    }
    return -1;
}

double nowSeconds() {
    return duration<double>(system_clock::now().time_since_epoch()).count();
}

// Counts the waiting thread's wake-ups between two moments inside the wait, from another thread, so
// that the start and the end of the wait are left out.
class QuietWakeUps {
public:
    QuietWakeUps(pid_t waiting, double fromSeconds, double toSeconds)
        : span_(toSeconds - fromSeconds), sampler_([this, waiting, fromSeconds, toSeconds] {
              sleepFor(fromSeconds);
              const long first = wakeUpsOf(waiting);
              sleepFor(toSeconds - fromSeconds);
              count_ = wakeUpsOf(waiting) - first;
          }) {}
    // Per second; call after the wait.
    double perSecond() {
        sampler_.join();
        return count_ / span_;
    }

private:
    static void sleepFor(double seconds) { std::this_thread::sleep_for(duration<double>(seconds)); }

    double span_;
    std::atomic<long> count_{0};
    std::thread sampler_;
};

struct Sample {
    double wakeUpsPerSecond;       // over the whole wait, its start and end included
    double quietWakeUpsPerSecond;  // while nothing happens
    double cpuPercent;             // of one core, over the whole wait
    double delayMs;                // from the end to the return
};

void report(const char* what, std::vector<Sample> samples) {
    const auto line = [&](const char* name, auto field, const char* unit) {
        std::vector<double> values;
        for (const Sample& s : samples) {
            values.push_back(s.*field);
        }
        std::sort(values.begin(), values.end());
        std::printf("  %-34s min %8.3f  median %8.3f  max %8.3f %s\n", name, values.front(), values[values.size() / 2],
                    values.back(), unit);
    };
    std::printf("%s (%zu runs)\n", what, samples.size());
    line("wake-ups, whole wait", &Sample::wakeUpsPerSecond, "per s");
    line("wake-ups while nothing happens", &Sample::quietWakeUpsPerSecond, "per s");
    line("CPU while waiting", &Sample::cpuPercent, "% of one core");
    line("end noticed after", &Sample::delayMs, "ms");
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication application(argc, argv);
    const int repetitions = argc > 1 ? std::max(1, std::atoi(argv[1])) : 3;
    const double commandSeconds = argc > 2 ? std::max(3.0, std::atof(argv[2])) : 10.0;
    const pid_t waitingThread = static_cast<pid_t>(::syscall(SYS_gettid));

    // A terminal that shows nothing, so that the cost measured is the wait's own, unless a terminal is
    // given (PELLOMIR_TERMINAL="sakura -e" wait_bench, on a display), whose end is then noticed.
    ::setenv(platform::posix::kTerminalSetting, "env", 0);
    const std::filesystem::path folder =
        std::filesystem::temp_directory_path() / ("pellomir-wait-bench-" + std::to_string(::getpid()));
    std::filesystem::create_directories(folder);
    const std::string stampFile = (folder / "exited").string();

    platform::posix::PosixRunner runner(folder.string(), PELLOMIR_BENCH_COMMAND_WRAPPER);
    platform::posix::PosixClock clock;
    app::QtEventPump pump;

    std::vector<Sample> runs;
    for (int i = 0; i < repetitions; ++i) {
        // The command's last act is to note the time; the shell ends right after it.
        const std::string command = "sleep " + std::to_string(commandSeconds) + "; date +%s.%N > exited";
        QuietWakeUps quiet(waitingThread, 1.0, commandSeconds - 1.0);
        const long wakeUpsBefore = threadWakeUps();
        const double cpuBefore = cpuSeconds();
        const double wallBefore = nowSeconds();
        const platform::RunOutcome outcome = platform::RunAndWait(runner, pump, "/bin/sh -c", command);
        const double returned = nowSeconds();
        const double cpu = cpuSeconds() - cpuBefore;
        const long wakeUps = threadWakeUps() - wakeUpsBefore;
        double exited = returned;
        std::ifstream(stampFile) >> exited;
        if (outcome.exitCode != 0) {
            std::fprintf(stderr, "run %d: the command did not end cleanly\n", i);
        }
        const double waited = returned - wallBefore;
        runs.push_back({wakeUps / waited, quiet.perSecond(), 100.0 * cpu / waited, 1000.0 * (returned - exited)});
    }
    std::printf("RunAndWait on a command of %.1f s, through PosixRunner and QtEventPump\n", commandSeconds);
    report("  command", runs);

    std::vector<Sample> pauses;
    const double pauseSeconds = duration<double>(platform::kFixedPauseLength).count();
    for (int i = 0; i < repetitions; ++i) {
        QuietWakeUps quiet(waitingThread, 1.0, pauseSeconds - 1.0);
        const long wakeUpsBefore = threadWakeUps();
        const double cpuBefore = cpuSeconds();
        const double wallBefore = nowSeconds();
        platform::FixedPause(clock, pump);
        const double returned = nowSeconds();
        const double cpu = cpuSeconds() - cpuBefore;
        const long wakeUps = threadWakeUps() - wakeUpsBefore;
        const double waited = returned - wallBefore;
        pauses.push_back({wakeUps / waited, quiet.perSecond(), 100.0 * cpu / waited,
                          1000.0 * (returned - (wallBefore + pauseSeconds))});
    }
    std::printf("FixedPause (%.0f s), through QtEventPump\n", pauseSeconds);
    report("  pause", pauses);

    std::error_code error;
    std::filesystem::remove_all(folder, error);
    return 0;
}
