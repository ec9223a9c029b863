// A process a test starts ends with the test: its whole group when the test is done with it, and the
// process itself when the test program dies first.
#include <gtest/gtest.h>

#include <signal.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include "tests/e2e/e2e_support.h"

namespace pellomir::e2e {
namespace {

namespace fs = std::filesystem;

// Whether a process is still running: gone, or a zombie that nobody reaps, counts as ended.
bool runs(pid_t pid) {
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    if (!std::getline(stat, line) || line.rfind(')') == std::string::npos) {
        return false;
    }
    const char state = line.at(line.rfind(')') + 2);
    return state != 'Z' && state != 'X';
}

bool endsWithinAMinute(pid_t pid) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(1);
    while (runs(pid) && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return !runs(pid);
}

// The pid a process printed on its first line.
pid_t pidPrintedBy(TestProcess& process) {
    while (!process.canReadLine() && process.waitForReadyRead(60000)) {
    }
    return static_cast<pid_t>(process.readLine().trimmed().toLongLong());
}

TEST(TestProcess, EndsWhatItsProcessStartedBelowIt) {
    pid_t below = 0;
    {
        // A server started by a wrapper, as `timeout openssl s_server` is.
        TestProcess wrapper;
        wrapper.start("sh", {"-c", "sleep 600 & echo $!; wait"});
        below = pidPrintedBy(wrapper);
        ASSERT_GT(below, 0);
        ASSERT_TRUE(runs(below));
    }
    EXPECT_TRUE(endsWithinAMinute(below)) << "the sleep below the wrapper still runs: " << below;
}

TEST(TestProcess, EndsWhenTheTestProgramDies) {
    if (const char* pidFile = std::getenv("PELLOMIR_TEST_PROCESS_PID_FILE")) {
        // The test program that dies: it starts a process, says which, and is killed before any
        // destructor runs.
        TestProcess server;
        server.start("sleep", {"600"});
        ASSERT_TRUE(server.waitForStarted());
        std::ofstream(pidFile) << server.processId() << '\n';
        ::kill(::getpid(), SIGKILL);
    }
    TempFolder scratch;
    const std::string pidFile = scratch.file("pid");
    TestProcess dying;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("PELLOMIR_TEST_PROCESS_PID_FILE", QString::fromStdString(pidFile));
    dying.setProcessEnvironment(environment);
    dying.start(q(fs::read_symlink("/proc/self/exe")), {"--gtest_filter=TestProcess.EndsWhenTheTestProgramDies"});
    ASSERT_TRUE(dying.waitForFinished(120000));
    EXPECT_EQ(dying.exitStatus(), QProcess::CrashExit);
    const pid_t server = static_cast<pid_t>(std::stol("0" + readBytes(pidFile)));
    ASSERT_GT(server, 0) << "the dying test program started nothing";
    EXPECT_TRUE(endsWithinAMinute(server)) << "the server of a killed test program still runs: " << server;
}

}  // namespace
}  // namespace pellomir::e2e
