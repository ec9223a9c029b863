// What waiting costs: the CPU time this program spends per second of a wait (as % of one core), and
// how long after the command's exit, or the pause's end, the wait returns. Figures only.
//
//   wait_bench [repetitions] [seconds per command]
#include <stdlib.h>
#include <sys/resource.h>
#include <unistd.h>

#include <QCoreApplication>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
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

double nowSeconds() {
    return duration<double>(system_clock::now().time_since_epoch()).count();
}

struct Sample {
    double cpuPercent;  // of one core, over the whole wait
    double delayMs;     // from the end to the return
};

void report(const char* what, std::vector<Sample> samples) {
    const auto line = [&](const char* name, auto field, const char* unit) {
        std::vector<double> values;
        for (const Sample& s : samples) {
            values.push_back(s.*field);
        }
        std::sort(values.begin(), values.end());
        std::printf("  %-28s min %8.3f  median %8.3f  max %8.3f %s\n", name, values.front(), values[values.size() / 2],
                    values.back(), unit);
    };
    std::printf("%s (%zu runs)\n", what, samples.size());
    line("CPU while waiting", &Sample::cpuPercent, "% of one core");
    line("end noticed after", &Sample::delayMs, "ms");
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication application(argc, argv);
    const int repetitions = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
    const double commandSeconds = argc > 2 ? std::max(0.1, std::atof(argv[2])) : 2.0;

    // A terminal that shows nothing: the cost measured is the wait's own.
    ::setenv(platform::posix::kTerminalSetting, "env", 1);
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
        const double cpuBefore = cpuSeconds();
        const double wallBefore = nowSeconds();
        const platform::RunOutcome outcome = platform::RunAndWait(runner, pump, "/bin/sh -c", command);
        const double returned = nowSeconds();
        const double cpu = cpuSeconds() - cpuBefore;
        double exited = returned;
        std::ifstream(stampFile) >> exited;
        if (outcome.exitCode != 0) {
            std::fprintf(stderr, "run %d: the command did not end cleanly\n", i);
        }
        runs.push_back({100.0 * cpu / (returned - wallBefore), 1000.0 * (returned - exited)});
    }
    std::printf("RunAndWait on a command of %.1f s, through PosixRunner and QtEventPump\n", commandSeconds);
    report("  command", runs);

    std::vector<Sample> pauses;
    for (int i = 0; i < std::max(1, repetitions / 2); ++i) {
        const double cpuBefore = cpuSeconds();
        const double wallBefore = nowSeconds();
        platform::FixedPause(clock, pump);
        const double returned = nowSeconds();
        const double cpu = cpuSeconds() - cpuBefore;
        const double due = wallBefore + duration<double>(platform::kFixedPauseLength).count();
        pauses.push_back({100.0 * cpu / (returned - wallBefore), 1000.0 * (returned - due)});
    }
    std::printf("FixedPause (%lld s), through QtEventPump\n",
                static_cast<long long>(platform::kFixedPauseLength.count()));
    report("  pause", pauses);

    std::error_code error;
    std::filesystem::remove_all(folder, error);
    return 0;
}
