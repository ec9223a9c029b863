// One program per working folder: a second one, the real program started on the folder of a job in
// progress, says so and ends without touching the job's files; the job then finishes as its own.
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <QPushButton>

#include <chrono>
#include <filesystem>
#include <map>
#include <string>
#include <thread>

#include "core/texts.h"
#include "platform/folder_lock.h"
#include "platform/posix/working_folder.h"
#include "tests/e2e/e2e_support.h"
#include "tests/support/window_texts.h"

namespace pellomir::e2e {
namespace {

namespace fs = std::filesystem;
using platform::FolderLock;

// The program as built, beside the job's files, as a build's folder holds it.
fs::path programBesideTheJob(const Job& job) {
    const fs::path built = PELLOMIR_TEST_PROGRAM_FOLDER;
    fs::copy_file(built / "pellomir", job.programFolder() / "pellomir");
    fs::copy_file(built / "pellomir-command-wrapper", job.programFolder() / "pellomir-command-wrapper");
    return job.programFolder() / "pellomir";
}

// The start-up of the program itself in the job's folder: its lock, and the folder laid.
platform::posix::WorkingFolder startedAsTheProgramStarts(const Job& job) {
    const std::string folder = job.programFolder().string();
    return platform::posix::prepareWorkingFolder(
        folder, platform::posix::shippedFilesFor(folder, fs::read_symlink(job.programFolder() / "openssl")), nullptr,
        nullptr);
}

// Every file below a folder and its bytes.
std::map<std::string, std::string> snapshotOf(const fs::path& folder) {
    std::map<std::string, std::string> files;
    for (const auto& entry : fs::recursive_directory_iterator(folder)) {
        files[entry.path().string()] = entry.is_regular_file() ? readBytes(entry.path()) : "<not a file>";
    }
    return files;
}

// The program started on a screen of its own, as a click on the menu entry starts it, with Enter pressed
// in the first window it shows: how it ended ("ended N"), and what it wrote on its standard error.
struct StartedOnAScreen {
    std::string ended;
    std::string told;
};
StartedOnAScreen startOnAScreen(const fs::path& program) {
    TempFolder scratch;
    // xvfb-run -a looks for a free display from where it is told to start, and two that start looking at
    // one number at once can take the same: each test program starts from a number of its own.
    const QString firstDisplay = QString::number(600 + ::getpid() % 300);
    const CommandResult run = runProgram(
        "xvfb-run", {"-n", firstDisplay, "-a", "-s", "-screen 0 1024x768x24 -noreset", PELLOMIR_TEST_START_SECOND,
                     q(program), QString::fromStdString(scratch.file("stderr"))});
    return {run.output, readBytes(scratch.file("stderr"))};
}

std::string fieldOf(const fs::path& certificate, const QStringList& options) {
    QStringList arguments = {"x509", "-in", q(certificate), "-noout"};
    arguments += options;
    return runOpenssl(arguments).output;
}

TEST(OneProgramPerFolder, ASecondProgramOnAJobInProgressSaysSoAndTheJobStaysItsOwn) {
    ASSERT_EQ(runProgram("sh", {"-c", "command -v xvfb-run && command -v xdotool"}).exitCode, 0)
        << "xvfb-run and xdotool start the second program on a screen (scripts/setup.sh --tests installs them)";
    Job job("a.pellomir.test");
    const auto started = startedAsTheProgramStarts(job);
    ASSERT_EQ(started.lock.state(), FolderLock::State::held);
    ASSERT_EQ(started.failure, std::nullopt) << *started.failure;
    const fs::path second = programBesideTheJob(job);
    job.fill("2048", true, true);
    job.window().cmd_Create->click();
    ASSERT_TRUE(contains(job.answers().lastText(), std::string(core::texts::kSigningPromptFirstInTerminal)))
        << job.answers().lastText() << job.consoleLog();
    const auto atThePrompt = snapshotOf(job.programFolder());

    // The second program, as a second click on the menu entry starts it.
    const StartedOnAScreen secondRun = startOnAScreen(second);
    EXPECT_TRUE(contains(secondRun.ended, "ended 1")) << secondRun.ended;
    EXPECT_TRUE(contains(secondRun.told, std::string(testing::windowText("already running").text))) << secondRun.told;
    EXPECT_EQ(snapshotOf(job.programFolder()), atThePrompt) << "the second program touched the job's files";

    ASSERT_EQ(job.runSigningScript(), 0) << job.consoleLog();
    job.window().cmd_Sign->click();
    ASSERT_EQ(job.answers().lastText(), core::texts::kCompleted) << job.consoleLog();
    const fs::path out = job.outputFolder();
    EXPECT_TRUE(contains(fieldOf(out / "server.cer", {"-subject"}), "CN = a.pellomir.test"));
    EXPECT_TRUE(contains(fieldOf(out / "server.cer", {"-ext", "subjectAltName"}), "DNS:a.pellomir.test"));
    EXPECT_TRUE(contains(fieldOf(out / "client.crt", {"-subject"}), "CN = a.pellomir.test"));
    // Signed by this job's CA, for this job's server key.
    EXPECT_EQ(runOpenssl({"verify", "-CAfile", q(out / "client.crt"), q(out / "server.cer")}).exitCode, 0);
    const CommandResult keyModulus = runOpenssl(
        {"rsa", "-in", q(out / "server.key"), "-passin", QStringLiteral("pass:") + kPassPhrase, "-noout", "-modulus"});
    EXPECT_EQ(keyModulus.output, fieldOf(out / "server.cer", {"-modulus"}));
    for (const auto& entry : fs::directory_iterator(job.programFolder())) {
        EXPECT_FALSE(entry.path().filename().string().starts_with("kept-")) << "files were moved aside";
    }
}

TEST(OneProgramPerFolder, AKilledProgramLeavesItsFolderToTheNext) {
    Job job("www.pellomir.test");
    const fs::path program = programBesideTheJob(job);
    const pid_t first = ::fork();
    if (first == 0) {
        ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
        ::execl(program.c_str(), program.c_str(), static_cast<char*>(nullptr));
        ::_exit(127);
    }
    // Until the program has its folder.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(1);
    while (FolderLock(job.programFolder().string()).state() != FolderLock::State::heldByAnother &&
           std::chrono::steady_clock::now() < deadline) {
        ASSERT_EQ(::waitpid(first, nullptr, WNOHANG), 0) << "the program ended";
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    ASSERT_EQ(startedAsTheProgramStarts(job).lock.state(), FolderLock::State::heldByAnother);

    ::kill(first, SIGKILL);
    ::waitpid(first, nullptr, 0);

    const auto started = startedAsTheProgramStarts(job);
    ASSERT_EQ(started.lock.state(), FolderLock::State::held);
    job.fill("2048", false, false);
    job.window().cmd_Create->click();
    EXPECT_EQ(job.answers().lastText(), core::texts::kCompleted) << job.consoleLog();
}

// A lock file that is no file (a folder or a link, as a restore or a sync client may leave) holds no
// lock: the real program says so, naming it, and ends before it touches the folder.
TEST(OneProgramPerFolder, ALockFileThatIsNoFileStopsTheProgramBeforeItTouchesTheFolder) {
    if (runProgram("sh", {"-c", "command -v xvfb-run && command -v xdotool"}).exitCode != 0) {
        GTEST_SKIP() << "xvfb-run and xdotool are needed to start the program on a screen";
    }
    for (const char* kind : {"folder", "link to a file", "dangling link"}) {
        SCOPED_TRACE(kind);
        Job job("www.pellomir.test");
        const fs::path program = programBesideTheJob(job);
        const fs::path lock = job.programFolder() / platform::kFolderLockFileName;
        if (std::string_view(kind) == "folder") {
            fs::create_directory(lock);
        } else if (std::string_view(kind) == "link to a file") {
            fs::create_symlink(job.programFolder() / "openssl.cnf", lock);
        } else {
            fs::create_symlink(job.programFolder() / "nothing here", lock);
        }
        const auto before = snapshotOf(job.programFolder());

        const StartedOnAScreen run = startOnAScreen(program);
        EXPECT_TRUE(contains(run.ended, "ended 1")) << run.ended;
        EXPECT_TRUE(contains(run.told, std::string(testing::windowText("lock file not a file").text) +
                                           FolderLock::fileIn(job.programFolder().string())))
            << run.told;
        EXPECT_EQ(snapshotOf(job.programFolder()), before) << "the program touched the folder";
        EXPECT_EQ(FolderLock(job.programFolder().string()).state(), FolderLock::State::notAFile);
    }
}

}  // namespace
}  // namespace pellomir::e2e
