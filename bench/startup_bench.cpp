// A program's start against yardsticks, interleaved round by round: the time from exec to the first map
// of a top-level window (X MapNotify on the root window) and to the first drawing into it (the first X
// Damage report after the map: what the user sees), the resident memory one second after exec, and the
// threads running then. Figures only.
//
// By default the Qt program against a plain Qt program with the same controls (the fair floor) and a
// bare Qt window with one Chinese label. Given commands, the first is measured against the others, each
// run by /bin/sh; under Wine (with a running wineserver: `wineserver -p`), for the Windows program:
//
//   xvfb-run -a startup_bench [rounds]      (a display without a window manager; 11 rounds by default)
//   xvfb-run -a startup_bench 31 'exec wine64 pellomir.exe' 'exec wine64 plain_win32_window.exe'
//       'exec wine64 bare_win32_window.exe'        (one command line)
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>
#include <xcb/damage.h>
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
#include <utility>
#include <vector>

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;

struct Round {
    double mapMilliseconds = 0;
    double paintMilliseconds = 0;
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
        const xcb_query_extension_reply_t* damage = xcb_get_extension_data(connection_, &xcb_damage_id);
        if (damage == nullptr || !damage->present) {
            return;
        }
        damageNotify_ = damage->first_event + XCB_DAMAGE_NOTIFY;
        std::free(xcb_damage_query_version_reply(
            connection_, xcb_damage_query_version(connection_, XCB_DAMAGE_MAJOR_VERSION, XCB_DAMAGE_MINOR_VERSION),
            nullptr));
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

    // Waits for the next top-level window to be mapped, then for the first drawing into it; the times
    // of both, or nothing on a timeout. Drawing is watched from the window's creation on, so that none
    // is missed however soon it follows the map.
    std::optional<std::pair<Clock::time_point, Clock::time_point>> waitForMapAndPaint(Clock::time_point deadline) {
        const int descriptor = xcb_get_file_descriptor(connection_);
        std::optional<Clock::time_point> mapped;
        xcb_window_t window = 0;
        while (Clock::now() < deadline) {
            while (xcb_generic_event_t* event = xcb_poll_for_event(connection_)) {
                const auto now = Clock::now();
                const int type = event->response_type & 0x7f;
                if (type == XCB_CREATE_NOTIFY) {
                    const auto* created = reinterpret_cast<xcb_create_notify_event_t*>(event);
                    if (!created->override_redirect) {
                        xcb_damage_create(connection_, xcb_generate_id(connection_), created->window,
                                          XCB_DAMAGE_REPORT_LEVEL_NON_EMPTY);
                        xcb_flush(connection_);
                    }
                } else if (type == XCB_MAP_NOTIFY && !mapped) {
                    const auto* map = reinterpret_cast<xcb_map_notify_event_t*>(event);
                    if (!map->override_redirect) {
                        mapped = now;
                        window = map->window;
                    }
                } else if (type == damageNotify_ && mapped &&
                           reinterpret_cast<xcb_damage_notify_event_t*>(event)->drawable == window) {
                    std::free(event);
                    return std::make_pair(*mapped, now);
                }
                std::free(event);
            }
            fd_set readable;
            FD_ZERO(&readable);
            FD_SET(descriptor, &readable);
            timeval tick{0, 1000};
            ::select(descriptor + 1, &readable, nullptr, nullptr, &tick);
        }
        return std::nullopt;
    }

private:
    xcb_connection_t* connection_;
    xcb_window_t root_ = 0;
    int damageNotify_ = -1;
    bool ok_ = false;
};

struct Program {
    std::string name;
    std::vector<std::string> argv;
};

std::optional<Round> startOnce(Display& display, const Program& program) {
    display.drain();
    std::vector<char*> argv;
    for (const std::string& argument : program.argv) {
        argv.push_back(const_cast<char*>(argument.c_str()));
    }
    argv.push_back(nullptr);
    const Clock::time_point started = Clock::now();
    pid_t pid = 0;
    if (::posix_spawn(&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0) {
        return std::nullopt;
    }
    Round round;
    const auto shown = display.waitForMapAndPaint(started + std::chrono::seconds(10));
    if (shown) {
        round.mapMilliseconds = std::chrono::duration<double, std::milli>(shown->first - started).count();
        round.paintMilliseconds = std::chrono::duration<double, std::milli>(shown->second - started).count();
    }
    std::this_thread::sleep_until(started + std::chrono::seconds(1));
    round.residentMegabytes = residentMegabytes(pid).value_or(0);
    round.threads = threadsOf(pid);
    ::kill(pid, SIGTERM);
    ::waitpid(pid, nullptr, 0);
    if (!shown) {
        return std::nullopt;
    }
    return round;
}

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    const std::size_t middle = values.size() / 2;
    return values.size() % 2 ? values[middle] : (values[middle - 1] + values[middle]) / 2;
}

// The first and third quartiles, nearest rank.
std::pair<double, double> quartiles(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    const std::size_t last = values.size() - 1;
    return {values[last / 4], values[last - last / 4]};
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
        std::fprintf(stderr, "startup_bench needs an X display with the Damage extension: xvfb-run -a %s\n", argv[0]);
        return 1;
    }
    setenv("QT_QPA_PLATFORM", "xcb", 1);
    std::vector<Program> programs;
    if (argc > 3) {
        // The shell execs the command, so the process measured is the program's own.
        for (int i = 2; i < argc; ++i) {
            programs.push_back({argv[i], {"/bin/sh", "-c", argv[i]}});
        }
    } else {
        programs = {{"pellomir", {PELLOMIR_BENCH_PROGRAM}},
                    {"same-controls Qt program", {PELLOMIR_BENCH_PLAIN_WINDOW}},
                    {"bare Qt window", {PELLOMIR_BENCH_BARE_WINDOW}}};
    }
    std::vector<std::vector<Round>> results(programs.size());
    // Each start once unmeasured, so that all find the libraries and fonts in the page cache.
    for (const Program& program : programs) {
        startOnce(display, program);
    }
    // A round in which a program did not show its window is left out whole, so that the rounds stay
    // paired; under Wine a start now and then never maps. Too many such rounds end the bench.
    int skipped = 0;
    for (int round = 0; round < rounds; ++round) {
        // The order turns each round, so that no program always starts right after the same other one
        // has ended.
        std::vector<std::optional<Round>> thisRound(programs.size());
        bool complete = true;
        for (std::size_t turn = 0; turn < programs.size() && complete; ++turn) {
            const std::size_t which = (turn + static_cast<std::size_t>(round)) % programs.size();
            thisRound[which] = startOnce(display, programs[which]);
            if (!thisRound[which]) {
                std::fprintf(stderr, "%s did not map and draw a window: round %d left out\n",
                             programs[which].name.c_str(), round + 1);
                complete = false;
            }
        }
        if (!complete) {
            if (++skipped > rounds / 10) {
                std::fprintf(stderr, "too many rounds without a window\n");
                return 1;
            }
            continue;
        }
        for (std::size_t which = 0; which < programs.size(); ++which) {
            results[which].push_back(*thisRound[which]);
        }
    }
    std::vector<double> map(programs.size());
    std::vector<double> paint(programs.size());
    std::vector<double> rss(programs.size());
    for (std::size_t which = 0; which < programs.size(); ++which) {
        std::vector<double> maps;
        std::vector<double> paints;
        std::vector<double> residents;
        for (const Round& r : results[which]) {
            maps.push_back(r.mapMilliseconds);
            paints.push_back(r.paintMilliseconds);
            residents.push_back(r.residentMegabytes);
        }
        map[which] = median(maps);
        paint[which] = median(paints);
        rss[which] = median(residents);
        std::printf(
            "%s\n    exec to first map %6.1f ms, to first paint %6.1f ms (medians of %d), resident after 1 s "
            "%5.1f MB; threads: %s\n",
            programs[which].name.c_str(), map[which], paint[which], rounds - skipped, rss[which],
            describe(results[which].back().threads).c_str());
    }
    // Besides the ratio of the medians, the median of each round's own ratio with its quartiles: the
    // rounds' pairs share whatever else the machine was doing then.
    for (std::size_t which = 1; which < programs.size(); ++which) {
        std::vector<double> mapRatios;
        std::vector<double> paintRatios;
        for (std::size_t round = 0; round < results[0].size(); ++round) {
            mapRatios.push_back(results[0][round].mapMilliseconds / results[which][round].mapMilliseconds);
            paintRatios.push_back(results[0][round].paintMilliseconds / results[which][round].paintMilliseconds);
        }
        const auto [mapLow, mapHigh] = quartiles(mapRatios);
        const auto [paintLow, paintHigh] = quartiles(paintRatios);
        std::printf(
            "ratio to %s: first map %.2fx, first paint %.2fx, resident memory %.2fx\n"
            "    round by round: first map %.2fx (quartiles %.2f-%.2f), first paint %.2fx (quartiles %.2f-%.2f)\n",
            programs[which].name.c_str(), map[0] / map[which], paint[0] / paint[which], rss[0] / rss[which],
            median(mapRatios), mapLow, mapHigh, median(paintRatios), paintLow, paintHigh);
    }
    return 0;
}
