// How late a console step is acted on under the Win32 runner: a stand-in command in a real console,
// lasting longer than the console's set-up as every OpenSSL command does, writes the performance
// counter as it starts and as it ends; the time from its end to RunAndWait's return (where a run goes
// on with its next step) is taken over many rounds, through the window's own message pump, and apart
// from it the set-up, from the call to the command's start. Figures only.
//
//   wine step_bench.exe [rounds] [command milliseconds]
//   (a display, as for the consoles of the tests; 21 rounds of 1000 ms commands by default)
#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "platform/host_conventions.h"
#include "platform/wait.h"
#include "platform/win32/win32_message_pump.h"
#include "platform/win32/win32_runner.h"

namespace {

using namespace pellomir::platform;

long long counterNow() {
    LARGE_INTEGER now;
    ::QueryPerformanceCounter(&now);
    return now.QuadPart;
}

double millisecondsBetween(long long from, long long to) {
    LARGE_INTEGER frequency;
    ::QueryPerformanceFrequency(&frequency);
    return static_cast<double>(to - from) * 1000.0 / static_cast<double>(frequency.QuadPart);
}

std::string folderOfThisProgram() {
    wchar_t path[MAX_PATH];
    const DWORD length = ::GetModuleFileNameW(nullptr, path, MAX_PATH);
    std::wstring wide(path, length);
    wide.erase(wide.find_last_of(L'\\'));
    const int bytes =
        ::WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()), nullptr, 0, nullptr, nullptr);
    std::string folder(static_cast<std::size_t>(bytes), '\0');
    ::WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()), folder.data(), bytes, nullptr,
                          nullptr);
    return folder;
}

}  // namespace

int main(int argc, char** argv) {
    const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 21;
    const int commandMilliseconds = argc > 2 ? std::max(0, std::atoi(argv[2])) : 1000;
    const HostConventions& host = HostConventions::windows();
    const std::string folder = folderOfThisProgram();
    const std::string stamp = host.join(folder, "step-stamp.txt");
    const std::string command =
        host.interpreterCommand(host.quotedPath(host.join(folder, "step_stand_in.exe")) + " " + host.quotedPath(stamp) +
                                " " + std::to_string(commandMilliseconds));
    win32::Win32Runner runner(folder);
    win32::Win32MessagePump pump;
    std::vector<double> late;
    std::vector<double> setUp;
    for (int round = 0; round <= rounds; ++round) {
        ::DeleteFileA(stamp.c_str());
        const long long called = counterNow();
        const RunOutcome outcome = RunAndWait(runner, pump, host.interpreterPrefix(""), command);
        const long long returned = counterNow();
        // The bench's folder is the build's, with a plain name.
        std::ifstream in(stamp);
        long long started = 0;
        long long ended = 0;
        if (outcome.exitCode != 0 || !(in >> started >> ended)) {
            std::fprintf(stderr, "the stand-in did not run (exit code %d)\n", outcome.exitCode.value_or(-1));
            return 1;
        }
        // The first round only warms the caches.
        if (round > 0) {
            late.push_back(millisecondsBetween(ended, returned));
            setUp.push_back(millisecondsBetween(called, started));
        }
    }
    const auto print = [rounds](const char* what, std::vector<double>& times) {
        std::sort(times.begin(), times.end());
        std::printf("%s: median %.1f ms, max %.1f ms, min %.1f ms (%d rounds)\n", what, times[times.size() / 2],
                    times.back(), times.front(), rounds);
    };
    print("console step, command's end to the next step", late);
    print("console set-up, the call to the command's start", setUp);
    std::printf("(commands of %d ms, which outlast the set-up as OpenSSL's commands do)\n", commandMilliseconds);
    return 0;
}
