// Whole jobs through real terminal emulators on a real X server, with the real openssl. Inside each
// emulator the scripted console types for the user, so what is tested is the emulator's own way of
// starting (or handing over) the command, and the wait that follows the command's end, not the
// emulator's.
#include <gtest/gtest.h>

#include <signal.h>
#include <unistd.h>
#include <QLabel>
#include <QMessageBox>
#include <QProcess>
#include <QPushButton>
#include <QTimer>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <thread>

#include "core/texts.h"
#include "tests/e2e/e2e_support.h"
#include "tests/support/window_texts.h"

namespace pellomir::e2e {
namespace {

namespace fs = std::filesystem;
using platform::testing::writeText;

constexpr const char* kHost = "www.pellomir.test";

struct Emulator {
    const char* name;
    // The plain words that run a command, without any flag that keeps the emulator waiting.
    const char* runWords;
    // An instance is opened first, so that the emulator hands every later command to it.
    bool handsOver;
};

const Emulator kXterm{"xterm", "-e", false};
const Emulator kLxterminal{"lxterminal", "-e", true};
const Emulator kXfceTerminal{"xfce4-terminal", "-x", true};

// The scripted console, given its script and log by a small program of its own: an emulator that
// hands the command to an instance opened earlier runs it with that instance's environment.
class TypingConsole {
public:
    explicit TypingConsole(const std::string& script) {
        writeText(folder_.file("script"), script);
        const std::string program = folder_.file("typing-console");
        writeText(program, "#!/bin/sh\nexport PELLOMIR_CONSOLE_SCRIPT='" + folder_.file("script") +
                               "' PELLOMIR_CONSOLE_LOG='" + folder_.file("log") + "'\nexec '" +
                               PELLOMIR_TEST_SCRIPTED_CONSOLE + "' \"$@\"\n");
        fs::permissions(program, fs::perms(0755));
    }
    std::string program() const { return folder_.file("typing-console"); }
    std::string log() const { return readBytes(folder_.file("log")); }

private:
    TempFolder folder_;
};

// Whether the emulator's own process returns long before a command of ten seconds has ended.
bool returnsAtOnce(const Emulator& emulator) {
    TestProcess process;
    process.start(QString::fromLatin1(emulator.name),
                  {QString::fromLatin1(emulator.runWords), QStringLiteral("sleep"), QStringLiteral("10")});
    return process.waitForFinished(2000);
}

// An emulator window that stays open for the test, so that later starts hand over to it.
class OpenInstance {
public:
    explicit OpenInstance(const Emulator& emulator) {
        const std::string ready = folder_.file("ready");
        process_.start(QString::fromLatin1(emulator.name),
                       {QString::fromLatin1(emulator.runWords), QStringLiteral("/bin/sh"), QStringLiteral("-c"),
                        QString::fromStdString("touch '" + ready + "'; sleep 600")});
        // Its command runs once the instance is up; a start before that could become the instance.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (!fs::exists(ready) && std::chrono::steady_clock::now() < deadline) {
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        handsOver_ = fs::exists(ready) && returnsAtOnce(emulator);
    }
    bool handsOver() const { return handsOver_; }

private:
    TempFolder folder_;
    TestProcess process_;
    bool handsOver_ = false;
};

void useTerminal(const Emulator& emulator, const TypingConsole& console) {
    ::setenv("PELLOMIR_TERMINAL",
             (std::string(emulator.name) + " " + emulator.runWords + " " + console.program()).c_str(), 1);
}

// Names and subjects of a client-only job's results: what must not depend on the emulator.
struct JobResult {
    std::vector<std::string> files;
    std::string subject;
    std::string lastMessage;
    bool operator==(const JobResult&) const = default;
};

JobResult clientOnlyJob(const Emulator& emulator) {
    std::optional<OpenInstance> instance;
    if (emulator.handsOver) {
        instance.emplace(emulator);
        // Without a flag that keeps it waiting, the emulator returns long before its command ends.
        EXPECT_TRUE(instance->handsOver()) << emulator.name;
    }
    Job job(kHost);
    TypingConsole console(consoleScriptFor(kHost));
    useTerminal(emulator, console);
    job.fill("2048", false, false);
    job.window().cmd_Create->click();

    JobResult result;
    result.lastMessage = job.answers().lastText();
    for (const auto& entry : fs::directory_iterator(job.outputFolder())) {
        result.files.push_back(entry.path().filename().string());
    }
    std::sort(result.files.begin(), result.files.end());
    const fs::path out = job.outputFolder();
    result.subject =
        runOpenssl({"x509", "-in", QString::fromStdString((out / "client.crt").string()), "-noout", "-subject"}).output;
    EXPECT_EQ(runOpenssl({"rsa", "-in", QString::fromStdString((out / "client.key").string()), "-passin",
                          QStringLiteral("pass:") + QString::fromLatin1(kPassPhrase), "-check", "-noout"})
                  .exitCode,
              0)
        << emulator.name << console.log();
    return result;
}

TEST(EmulatorJob, EmulatorsThatHandTheCommandOverGiveTheSameFilesAsXterm) {
    const JobResult throughXterm = clientOnlyJob(kXterm);
    ASSERT_EQ(throughXterm.lastMessage, core::texts::kCompleted);
    ASSERT_EQ(throughXterm.files, (std::vector<std::string>{"client.cer", "client.crt", "client.key", "client.pfx"}));
    for (const Emulator* emulator : {&kLxterminal, &kXfceTerminal}) {
        SCOPED_TRACE(emulator->name);
        EXPECT_EQ(clientOnlyJob(*emulator), throughXterm);
    }
}

TEST(EmulatorJob, AFailedRequestIsNamedAndItsConsoleWaitsForEnter) {
    OpenInstance instance(kXfceTerminal);
    EXPECT_TRUE(instance.handsOver());
    Job job(kHost);
    // The key is made with the pass phrase; the request is given a wrong one for ca.key. Enter comes
    // only after the failure line has stood in the console for a while.
    TypingConsole console(std::string("PEM pass phrase => ") + kPassPhrase +
                          "\nEnter pass phrase for => not the pass phrase\n"
                          "after 1500 ms: 請按 Enter 鍵 =>\n");
    useTerminal(kXfceTerminal, console);
    job.fill("2048", false, false);

    // Watched from inside the waits, as the window's own events.
    const std::string failureLine = testing::filledIn(testing::windowText("failed command"), "1");
    std::optional<std::chrono::steady_clock::time_point> failureShown;
    std::optional<std::chrono::steady_clock::time_point> waitEnded;
    QTimer watch;
    QObject::connect(&watch, &QTimer::timeout, [&] {
        const auto now = std::chrono::steady_clock::now();
        if (!failureShown && console.log().find(failureLine) != std::string::npos) {
            failureShown = now;
        }
    });
    // The run ends at the failed command, with its warning.
    job.answers().onMessage = [&](const MessageBoxAnswerer::Message&) {
        if (!waitEnded) {
            waitEnded = std::chrono::steady_clock::now();
        }
    };
    watch.start(20);
    job.window().cmd_Create->click();
    job.answers().onMessage = nullptr;

    const fs::path out = job.outputFolder();
    // The message box shows each CR LF as one line end.
    EXPECT_EQ(job.answers().lastText(), std::string(core::texts::kFilesMissing) + "\n" + (out / "client.key").string() +
                                            "\n" + (out / "client.crt").string() + "\n" +
                                            (out / "client.cer").string() + "\n" + (out / "client.pfx").string() +
                                            "\nopenssl req 結束代碼 1")
        << console.log();
    EXPECT_EQ(job.answers().messages().back().icon, QMessageBox::Warning);
    ASSERT_TRUE(failureShown) << console.log();
    ASSERT_TRUE(waitEnded);
    EXPECT_GE(*waitEnded - *failureShown, std::chrono::milliseconds(1300)) << "the wait outlasted the command";
}

// The processes of this machine named `name` (as /proc/PID/comm gives it), with their parent and
// current folder.
struct ProcessSeen {
    pid_t pid;
    pid_t parent;
    fs::path folder;
};
std::vector<ProcessSeen> processesNamed(const std::string& name) {
    std::vector<ProcessSeen> found;
    std::error_code error;
    for (const auto& entry : fs::directory_iterator("/proc", error)) {
        const std::string pid = entry.path().filename().string();
        if (pid.find_first_not_of("0123456789") != std::string::npos ||
            readBytes(entry.path() / "comm") != name + "\n") {
            continue;
        }
        const std::string stat = readBytes(entry.path() / "stat");
        const auto close = stat.rfind(')');
        pid_t parent = 0;
        if (close != std::string::npos) {
            std::sscanf(stat.c_str() + close + 2, "%*c %d", &parent);
        }
        std::error_code unreadable;
        found.push_back(
            {static_cast<pid_t>(std::stol(pid)), parent, fs::read_symlink(entry.path() / "cwd", unreadable)});
    }
    return found;
}

TEST(EmulatorJob, ATerminalClosedBeforeItsCommandEndedIsNamedAndNothingElseRuns) {
    Job job(kHost);
    ::setenv("PELLOMIR_TERMINAL", "xterm -e", 1);
    job.fill("2048", true, true);

    // Once openssl waits for the pass phrase in its xterm, the user closes the xterm.
    int closed = 0;
    QTimer watch;
    QObject::connect(&watch, &QTimer::timeout, [&] {
        if (closed > 0) {
            return;
        }
        bool waiting = false;
        for (const ProcessSeen& openssl : processesNamed("openssl")) {
            waiting = waiting || openssl.folder == job.programFolder();
        }
        if (!waiting) {
            return;
        }
        for (const ProcessSeen& xterm : processesNamed("xterm")) {
            if (xterm.parent == ::getpid() && ::kill(xterm.pid, SIGTERM) == 0) {
                ++closed;
            }
        }
    });
    watch.start(50);
    job.window().cmd_Create->click();
    watch.stop();

    EXPECT_EQ(closed, 1);
    const fs::path pf = job.programFolder();
    std::string expected(core::texts::kFilesMissing);
    for (const char* name : {"ca.key", "ca.crt", "client.pfx", "server.key", "server.csr"}) {
        expected += "\n" + (pf / name).string();
    }
    EXPECT_EQ(job.answers().lastText(), expected + "\nopenssl genrsa 的視窗在完成前被關閉");
    EXPECT_EQ(job.answers().messages().size(), 1u) << "no other console, no other message";
    EXPECT_FALSE(fs::exists(pf / "ca.key"));
}

TEST(EmulatorJob, ATerminalThatCannotStartIsNamedOncePerJob) {
    struct Case {
        const char* setting;
        const char* told;
    };
    // A terminal that is not there, and settings that would run some other command than the job's.
    const Case cases[] = {
        {"/no/such/terminal -e", "/no/such/terminal -e"},
        {"sakura -x", "PELLOMIR_TERMINAL 無法把命令完整交給 sakura, 請以 -e 結尾: sakura -x"},
        {"xterm -fa 'DejaVu Sans Mono -e", "PELLOMIR_TERMINAL 的引號沒有成對: xterm -fa 'DejaVu Sans Mono -e"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.setting);
        Job job(kHost);
        ::setenv("PELLOMIR_TERMINAL", c.setting, 1);
        job.fill("2048", false, false);
        job.window().cmd_Create->click();

        const auto& messages = job.answers().messages();
        ASSERT_EQ(messages.size(), 2u);
        EXPECT_EQ(messages[0].text, std::string(core::texts::kNoConsole) + "\n" + c.told);
        EXPECT_EQ(messages[0].icon, QMessageBox::Warning);
        // The job ends at its first command and names what was not made, with no exit code to tell.
        const fs::path out = job.outputFolder();
        EXPECT_EQ(messages[1].text, std::string(core::texts::kFilesMissing) + "\n" + (out / "client.key").string() +
                                        "\n" + (out / "client.crt").string() + "\n" + (out / "client.cer").string() +
                                        "\n" + (out / "client.pfx").string());
    }
}

}  // namespace
}  // namespace pellomir::e2e
