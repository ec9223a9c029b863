// The program's start against a bare Qt 6 window with one Chinese label, interleaved round by round:
// the time from exec to the first map of a top-level window (X MapNotify on the root window), the
// resident memory one second after exec, and the threads running then. Figures only.
//
//   xvfb-run -a startup_bench [rounds]      (a display without a window manager; 11 rounds by default)
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>
#include <xcb/xcb.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;

struct Round {
    double mapMilliseconds = 0;
    double residentMegabytes = 0;
    std::map<std::string, int> threads;  // by name
};

std::optional<double> residentMegabytes(pid_t pid) {
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind("VmRSS:", 0) == 0) {
            return std::stod(line.substr(6)) / 1024.0;
        }
    }
    return std::nullopt;
}

std::map<std::string, int> threadsOf(pid_t pid) {
    std::map<std::string, int> names;
    std::error_code error;
    for (const auto& task : std::filesystem::directory_iterator("/proc/" + std::to_string(pid) + "/task", error)) {
        std::ifstream comm(task.path() / "comm");
        std::string name;
        std::getline(comm, name);
        ++names[name];
    }
    return names;
}

class Display {
public:
    Display() : connection_(xcb_connect(nullptr, nullptr)) {
        if (xcb_connection_has_error(connection_)) {
            return;
        }
        root_ = xcb_setup_roots_iterator(xcb_get_setup(connection_)).data->root;
        const uint32_t mask = XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
        xcb_change_window_attributes(connection_, root_, XCB_CW_EVENT_MASK, &mask);
        xcb_flush(connection_);
        ok_ = true;
    }
    ~Display() { xcb_disconnect(connection_); }

    bool ok() const { return ok_; }

    void drain() {
        while (xcb_generic_event_t* event = xcb_poll_for_event(connection_)) {
            std::free(event);
        }
    }

    // Waits for the next top-level window to be mapped; false on a timeout.
    bool waitForMap(Clock::time_point deadline) {
        const int descriptor = xcb_get_file_descriptor(connection_);
        while (Clock::now() < deadline) {
            while (xcb_generic_event_t* event = xcb_poll_for_event(connection_)) {
                const bool mapped = (event->response_type & 0x7f) == XCB_MAP_NOTIFY &&
                                    !reinterpret_cast<xcb_map_notify_event_t*>(event)->override_redirect;
                std::free(event);
                if (mapped) {
                    return true;
                }
            }
            fd_set readable;
            FD_ZERO(&readable);
            FD_SET(descriptor, &readable);
            timeval tick{0, 1000};
            ::select(descriptor + 1, &readable, nullptr, nullptr, &tick);
        }
        return false;
    }

private:
    xcb_connection_t* connection_;
    xcb_window_t root_ = 0;
    bool ok_ = false;
};

std::optional<Round> startOnce(Display& display, const std::string& program) {
    display.drain();
    char* argv[] = {const_cast<char*>(program.c_str()), nullptr};
    const Clock::time_point started = Clock::now();
    pid_t pid = 0;
    if (::posix_spawn(&pid, program.c_str(), nullptr, nullptr, argv, environ) != 0) {
        return std::nullopt;
    }
    Round round;
    const bool mapped = display.waitForMap(started + std::chrono::seconds(10));
    round.mapMilliseconds = std::chrono::duration<double, std::milli>(Clock::now() - started).count();
    std::this_thread::sleep_until(started + std::chrono::seconds(1));
    round.residentMegabytes = residentMegabytes(pid).value_or(0);
    round.threads = threadsOf(pid);
    ::kill(pid, SIGTERM);
    ::waitpid(pid, nullptr, 0);
    if (!mapped) {
        return std::nullopt;
    }
    return round;
}

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    const std::size_t middle = values.size() / 2;
    return values.size() % 2 ? values[middle] : (values[middle - 1] + values[middle]) / 2;
}

std::string describe(const std::map<std::string, int>& threads) {
    std::string text;
    for (const auto& [name, count] : threads) {
        text += (text.empty() ? "" : ", ") + std::to_string(count) + " " + name;
    }
    return text;
}

}  // namespace

int main(int argc, char* argv[]) {
    const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 11;
    Display display;
    if (!display.ok()) {
        std::fprintf(stderr, "startup_bench needs an X display: xvfb-run -a %s\n", argv[0]);
        return 1;
    }
    setenv("QT_QPA_PLATFORM", "xcb", 1);
    const std::string programs[] = {PELLOMIR_BENCH_PROGRAM, PELLOMIR_BENCH_BARE_WINDOW};
    const char* names[] = {"pellomir", "bare Qt window"};
    std::vector<Round> results[2];
    // Each start once unmeasured, so that both find the libraries and fonts in the page cache.
    for (const std::string& program : programs) {
        startOnce(display, program);
    }
    for (int round = 0; round < rounds; ++round) {
        for (int which = 0; which < 2; ++which) {
            const auto result = startOnce(display, programs[which]);
            if (!result) {
                std::fprintf(stderr, "%s did not map a window\n", names[which]);
                return 1;
            }
            results[which].push_back(*result);
        }
    }
    double map[2];
    double rss[2];
    for (int which = 0; which < 2; ++which) {
        std::vector<double> maps;
        std::vector<double> residents;
        for (const Round& r : results[which]) {
            maps.push_back(r.mapMilliseconds);
            residents.push_back(r.residentMegabytes);
        }
        map[which] = median(maps);
        rss[which] = median(residents);
        std::printf("%-15s exec to first map %6.1f ms (median of %d), resident after 1 s %5.1f MB; threads: %s\n",
                    names[which], map[which], rounds, rss[which], describe(results[which].back().threads).c_str());
    }
    std::printf("ratio           first map %.2fx, resident memory %.2fx\n", map[0] / map[1], rss[0] / rss[1]);
    return 0;
}
