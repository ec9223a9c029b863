// A command in the terminal emulator that a user without PELLOMIR_TERMINAL gets, on a real X server:
// the terminal opens, runs the command in the program folder, and the wait ends with it while the
// Qt event loop keeps running; Chinese text in it shows as Chinese glyphs.
#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <QPixmap>
#include <QScreen>
#include <QTimer>
#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>

#include "app/qt/qt_event_pump.h"
#include "platform/host_conventions.h"
#include "platform/posix/posix_runner.h"
#include "platform/posix/terminal_choice.h"
#include "platform/wait.h"
#include "tests/support/system_test_support.h"

namespace pellomir::e2e {
namespace {

namespace fs = std::filesystem;
using platform::testing::ScopedEnvironment;
using platform::testing::TempFolder;

TEST(RealTerminal, CommandRunsInTheFoundTerminalAndTheWaitEndsWithIt) {
    ASSERT_NE(std::getenv("DISPLAY"), nullptr) << "runs under xvfb-run";
    unsetenv("PELLOMIR_TERMINAL");
    const auto terminal = platform::posix::terminalFromEnvironment().terminal;
    ASSERT_TRUE(terminal) << "a terminal emulator is installed";

    const fs::path folder = fs::temp_directory_path() / ("pellomir-terminal-" + std::to_string(::getpid()));
    fs::create_directories(folder);
    platform::posix::PosixRunner runner(folder.string(), PELLOMIR_TEST_COMMAND_WRAPPER);
    app::QtEventPump pump;

    int ticks = 0;
    QTimer ticker;
    QObject::connect(&ticker, &QTimer::timeout, [&ticks] { ++ticks; });
    ticker.start(100);

    const auto started = std::chrono::steady_clock::now();
    const platform::RunOutcome outcome =
        platform::RunAndWait(runner, pump, "/bin/sh -c", "sleep 1; pwd > ran.txt; echo \"$HOME\" >> ran.txt");
    const auto waited = std::chrono::steady_clock::now() - started;

    EXPECT_EQ(outcome.startError, platform::StartError::none) << terminal->words[0];
    std::ifstream ran(folder / "ran.txt");
    std::stringstream text;
    text << ran.rdbuf();
    EXPECT_EQ(text.str(), folder.string() + "\n" + std::getenv("HOME") + "\n") << "terminal: " << terminal->words[0];
    EXPECT_GE(waited, std::chrono::seconds(1)) << "the wait lasted as long as the command";
    EXPECT_GE(ticks, 5) << "the event loop ran during the wait";
    fs::remove_all(folder);
}

// The screen's detail: pixels that differ from their left-hand neighbour.
long edgesOf(const QImage& shot) {
    long edges = 0;
    for (int y = 0; y < shot.height(); ++y) {
        for (int x = 1; x < shot.width(); ++x) {
            edges += shot.pixel(x, y) != shot.pixel(x - 1, y);
        }
    }
    return edges;
}

QImage screen() {
    return QGuiApplication::primaryScreen()->grabWindow(0).toImage();
}

// The screen while `terminal` shows `text` alone, cursor hidden, once two looks agree; a null image
// when it never showed.
QImage screenWhileShowing(const platform::posix::Terminal& terminal, const std::string& text) {
    TempFolder folder;
    std::string setting;
    for (const std::string& word : terminal.words) {
        setting += (setting.empty() ? "" : " ") + platform::HostConventions::posix().quotedPath(word);
    }
    const ScopedEnvironment chosen(platform::posix::kTerminalSetting, setting);
    platform::posix::PosixRunner runner(folder.path(), PELLOMIR_TEST_COMMAND_WRAPPER);
    app::QtEventPump pump;

    QImage shown;
    long previous = -1;
    QTimer look;
    QObject::connect(&look, &QTimer::timeout, [&] {
        if (!shown.isNull() || !fs::exists(folder.file("ready"))) {
            return;
        }
        const QImage shot = screen();
        const long edges = edgesOf(shot);
        if (edges == previous) {
            shown = shot;
            std::ofstream(folder.file("seen")).put('\n');
        }
        previous = edges;
    });
    look.start(200);
    const platform::RunOutcome outcome = platform::RunAndWait(
        runner, pump, "/bin/sh -c",
        "printf '\\033[?25l\\033[2J\\033[H%s' '" + text + "'; touch ready; while [ ! -e seen ]; do sleep 0.1; done");
    EXPECT_EQ(outcome.startError, platform::StartError::none) << setting;
    return shown;
}

long edgesWhileShowing(const platform::posix::Terminal& terminal, const std::string& text) {
    const QImage shown = screenWhileShowing(terminal, text);
    return shown.isNull() ? -1 : edgesOf(shown);
}

// How wide the text stands in the terminal's window: within the span of the window's background (the
// screen's most common colour), the span of the columns that hold a pixel of another colour.
int textWidth(const QImage& shot) {
    std::map<QRgb, long> counts;
    for (int y = 0; y < shot.height(); ++y) {
        for (int x = 0; x < shot.width(); ++x) {
            ++counts[shot.pixel(x, y)];
        }
    }
    const QRgb background = std::max_element(counts.begin(), counts.end(), [](const auto& a, const auto& b) {
                                return a.second < b.second;
                            })->first;
    QRect window;
    for (int y = 0; y < shot.height(); ++y) {
        for (int x = 0; x < shot.width(); ++x) {
            if (shot.pixel(x, y) == background) {
                window |= QRect(x, y, 1, 1);
            }
        }
    }
    int left = shot.width();
    int right = -1;
    for (int y = window.top(); y <= window.bottom(); ++y) {
        for (int x = window.left(); x <= window.right(); ++x) {
            if (shot.pixel(x, y) != background) {
                left = std::min(left, x);
                right = std::max(right, x);
            }
        }
    }
    return right < left ? -1 : right - left + 1;
}

// A Chinese character of many strokes against one of a single stroke: glyphs tell them apart, while
// missing glyphs show both alike, as blanks or as boxes.
TEST(RealTerminal, ChineseTextShowsAsGlyphs) {
    ASSERT_NE(std::getenv("DISPLAY"), nullptr) << "runs under xvfb-run";
    struct Case {
        const char* name;
        std::optional<platform::posix::Terminal> terminal;
        const char* locale;
    };
    // xterm as the program starts it, wherever x-terminal-emulator points, even in the C locale and
    // in Traditional Chinese; urxvt with the face the program gives it; and the emulator a user gets,
    // in a UTF-8 session.
    TempFolder onlyXterm;
    fs::create_symlink("/usr/bin/xterm", onlyXterm.file("xterm"));
    const auto xterm = platform::posix::chooseTerminal({nullptr, onlyXterm.path().c_str(), true, false}).terminal;
    TempFolder onlyUrxvt;
    fs::create_symlink("/usr/bin/urxvt", onlyUrxvt.file("urxvt"));
    const Case cases[] = {
        {"xterm", xterm, "C"},
        {"xterm in Traditional Chinese", xterm, "zh_TW.UTF-8"},
        {"urxvt in Traditional Chinese",
         platform::posix::chooseTerminal({nullptr, onlyUrxvt.path().c_str(), true, false}).terminal, "zh_TW.UTF-8"},
        {"found", platform::posix::terminalFromEnvironment().terminal, "C.UTF-8"},
    };
    std::string manyStrokes;
    std::string oneStroke;
    for (int i = 0; i < 12; ++i) {
        manyStrokes += "靈";
        oneStroke += "一";
    }
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(c.terminal) << "a terminal emulator is installed";
        const ScopedEnvironment language("LANG", std::string(c.locale));
        const ScopedEnvironment all("LC_ALL", std::nullopt);
        const ScopedEnvironment characters("LC_CTYPE", std::nullopt);
        const long detailed = edgesWhileShowing(*c.terminal, manyStrokes);
        const long plain = edgesWhileShowing(*c.terminal, oneStroke);
        ASSERT_GE(detailed, 0) << "the terminal showed the text";
        ASSERT_GE(plain, 0) << "the terminal showed the text";
        EXPECT_GT(detailed - plain, 12 * 30) << c.terminal->words[0] << ": " << detailed << " against " << plain;
    }
}

// In a Chinese locale a "Monospace" face resolves to a CJK one, whose cells are as wide as a Chinese
// character: Latin text would stand twice as wide as in C.UTF-8. xterm's own face keeps it as it is.
TEST(RealTerminal, LatinTextKeepsItsSingleCellsInAChineseLocale) {
    ASSERT_NE(std::getenv("DISPLAY"), nullptr) << "runs under xvfb-run";
    TempFolder onlyXterm;
    fs::create_symlink("/usr/bin/xterm", onlyXterm.file("xterm"));
    const auto xterm = platform::posix::chooseTerminal({nullptr, onlyXterm.path().c_str(), true, false}).terminal;
    ASSERT_TRUE(xterm);
    const ScopedEnvironment all("LC_ALL", std::nullopt);
    const ScopedEnvironment characters("LC_CTYPE", std::nullopt);
    const std::string latin = "MMMMMMMMMMMMMMMMMMMM";
    int widths[2] = {-1, -1};
    const char* locales[2] = {"C.UTF-8", "zh_TW.UTF-8"};
    for (int i = 0; i < 2; ++i) {
        SCOPED_TRACE(locales[i]);
        const ScopedEnvironment language("LANG", std::string(locales[i]));
        const QImage shown = screenWhileShowing(*xterm, latin);
        ASSERT_FALSE(shown.isNull()) << "the terminal showed the text";
        widths[i] = textWidth(shown);
        ASSERT_GT(widths[i], 20) << "the text has a width";
    }
    EXPECT_LT(std::abs(widths[1] - widths[0]), widths[0] / 10)
        << "20 letters stand " << widths[1] << " pixels wide in zh_TW.UTF-8, " << widths[0] << " in C.UTF-8";
}

}  // namespace
}  // namespace pellomir::e2e

int main(int argc, char* argv[]) {
    QApplication application(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
