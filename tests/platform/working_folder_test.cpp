#include "platform/posix/working_folder.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <map>

#include <gtest/gtest.h>

#include "tests/support/system_test_support.h"

namespace pellomir::platform::posix {
namespace {

namespace fs = std::filesystem;
using testing::readText;
using testing::TempFolder;
using testing::writeText;

std::vector<std::string> namesIn(const fs::path& folder) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder)) {
        names.push_back(entry.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    return names;
}

TEST(WorkingFolderWritability, ProbesWithARealFileAndLeavesNothing) {
    TempFolder folder;
    writeText(folder.file("plain-file"), "x");
    EXPECT_TRUE(canMakeFilesIn(folder.path()));
    EXPECT_EQ(namesIn(folder.path()), std::vector<std::string>{"plain-file"});

    // Not even root can make files in these, whatever their permission bits say.
    EXPECT_FALSE(canMakeFilesIn("/proc/self"));
    EXPECT_FALSE(canMakeFilesIn(folder.file("missing")));
    EXPECT_FALSE(canMakeFilesIn(folder.file("plain-file")));
}

TEST(WorkingFolderChoice, PerUserFolderFollowsXdgDataHome) {
    const struct {
        const char* name;
        const char* xdgDataHome;
        const char* home;
        std::optional<std::string> expected;
    } rows[] = {
        {"XDG_DATA_HOME set", "/data", "/home/u", "/data/pellomir"},
        {"XDG_DATA_HOME unset", nullptr, "/home/u", "/home/u/.local/share/pellomir"},
        {"XDG_DATA_HOME empty", "", "/home/u", "/home/u/.local/share/pellomir"},
        {"XDG_DATA_HOME relative is ignored", "data", "/home/u", "/home/u/.local/share/pellomir"},
        {"no home at all", nullptr, nullptr, std::nullopt},
        {"relative home", nullptr, "home", std::nullopt},
    };
    for (const auto& row : rows) {
        EXPECT_EQ(perUserWorkingFolder(row.xdgDataHome, row.home), row.expected) << row.name;
    }
}

TEST(WorkingFolderChoice, ProgramFolderWhenWritableElseThePerUserOne) {
    EXPECT_EQ(chooseWorkingFolder("/opt/p", true, "/home/u/.local/share/pellomir"), "/opt/p");
    EXPECT_EQ(chooseWorkingFolder("/opt/p", false, "/home/u/.local/share/pellomir"), "/home/u/.local/share/pellomir");
    // Nowhere else to go: the program folder, where the runs then report what they could not make.
    EXPECT_EQ(chooseWorkingFolder("/opt/p", false, std::nullopt), "/opt/p");
}

TEST(WorkingFolderChoice, InstalledProgramShipsItsConfigurationAsData) {
    TempFolder prefix;
    fs::create_directories(prefix.file("lib/pellomir"));
    EXPECT_EQ(shippedFilesFor(prefix.file("lib/pellomir"), "/usr/bin/openssl").configuration,
              prefix.file("lib/pellomir/openssl.cnf"));
    fs::create_directories(prefix.file("share/pellomir"));
    writeText(prefix.file("share/pellomir/openssl.cnf"), "shipped\n");
    const ShippedFiles shipped = shippedFilesFor(prefix.file("lib/pellomir"), "/usr/bin/openssl");
    EXPECT_EQ(shipped.configuration, prefix.file("share/pellomir/openssl.cnf"));
    EXPECT_EQ(shipped.openssl, "/usr/bin/openssl");
}

// A shipped openssl.cnf and a working folder to lay, on real files.
class LaidWorkingFolder : public ::testing::Test {
protected:
    LaidWorkingFolder() { ship("shipped version 1\n"); }

    void ship(const std::string& configuration) { writeText(shippedFolder.file("openssl.cnf"), configuration); }
    ShippedFiles shipped() const { return {"/usr/bin/openssl", shippedFolder.file("openssl.cnf")}; }
    std::string working() const { return home.file("share/pellomir"); }
    std::string inWorking(const std::string& name) const { return working() + "/" + name; }

    TempFolder shippedFolder;
    TempFolder home;
};

TEST_F(LaidWorkingFolder, FirstStartLaysWhatTheBuildLays) {
    EXPECT_EQ(layWorkingFolder(working(), shipped()), std::nullopt);

    EXPECT_EQ(fs::read_symlink(inWorking("openssl")), fs::path("/usr/bin/openssl"));
    EXPECT_EQ(readText(inWorking("openssl.cnf")), "shipped version 1\n");
    EXPECT_EQ(readText(inWorking("ca.db.index")), "");
    EXPECT_EQ(readText(inWorking("ca.db.serial")), "01\n");
    struct stat info {};
    ASSERT_EQ(::stat(working().c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0700u) << "keys are made here";
}

TEST_F(LaidWorkingFolder, LaterStartsNeverResetTheDatabaseOrTheUsersOwnFiles) {
    ASSERT_EQ(layWorkingFolder(working(), shipped()), std::nullopt);
    writeText(inWorking("ca.db.index"), "V\t301231235959Z\t\t0A\tunknown\t/CN=www.example.com\n");
    writeText(inWorking("ca.db.serial"), "0B\n");
    writeText(inWorking("ca.key"), "a job's key\n");

    EXPECT_EQ(layWorkingFolder(working(), shipped()), std::nullopt);
    EXPECT_EQ(readText(inWorking("ca.db.index")), "V\t301231235959Z\t\t0A\tunknown\t/CN=www.example.com\n");
    EXPECT_EQ(readText(inWorking("ca.db.serial")), "0B\n");
    EXPECT_EQ(readText(inWorking("ca.key")), "a job's key\n");

    // A link to where openssl used to be is renewed; a program the user put there stays.
    fs::remove(inWorking("openssl"));
    fs::create_symlink("/old/place/openssl", inWorking("openssl"));
    EXPECT_EQ(layWorkingFolder(working(), shipped()), std::nullopt);
    EXPECT_EQ(fs::read_symlink(inWorking("openssl")), fs::path("/usr/bin/openssl"));
    fs::remove(inWorking("openssl"));
    writeText(inWorking("openssl"), "#!/bin/sh\n");
    EXPECT_EQ(layWorkingFolder(working(), shipped()), std::nullopt);
    EXPECT_EQ(readText(inWorking("openssl")), "#!/bin/sh\n");
}

TEST_F(LaidWorkingFolder, NewShippedConfigurationReplacesOnlyAnUnchangedCopy) {
    const struct {
        const char* name;
        bool userEdits;
        bool recordLost;
        const char* expected;
    } rows[] = {
        {"unchanged older copy is replaced", false, false, "shipped version 2\n"},
        {"edited copy is kept", true, false, "edited by the user\n"},
        {"copy of unknown origin is kept", false, true, "shipped version 1\n"},
    };
    for (const auto& row : rows) {
        TempFolder folder;
        const std::string at = folder.file("pellomir");
        ship("shipped version 1\n");
        ASSERT_EQ(layWorkingFolder(at, shipped()), std::nullopt) << row.name;
        if (row.userEdits) {
            writeText(at + "/openssl.cnf", "edited by the user\n");
        }
        if (row.recordLost) {
            fs::remove(at + "/" + kLaidConfigurationRecord);
        }
        ship("shipped version 2\n");
        EXPECT_EQ(layWorkingFolder(at, shipped()), std::nullopt) << row.name;
        EXPECT_EQ(readText(at + "/openssl.cnf"), row.expected) << row.name;

        // Yet another version: an edited copy stays edited, a replaced one follows again.
        ship("shipped version 3\n");
        EXPECT_EQ(layWorkingFolder(at, shipped()), std::nullopt) << row.name;
        EXPECT_EQ(readText(at + "/openssl.cnf"), row.userEdits    ? "edited by the user\n"
                                                 : row.recordLost ? "shipped version 1\n"
                                                                  : "shipped version 3\n")
            << row.name;
    }
}

TEST_F(LaidWorkingFolder, FailuresAreReportedAndLoseNothing) {
    // The shipped configuration is missing: the folder is laid as far as it goes, and that is said.
    fs::remove(shippedFolder.file("openssl.cnf"));
    const auto failure = layWorkingFolder(working(), shipped());
    ASSERT_TRUE(failure.has_value());
    EXPECT_NE(failure->find("openssl.cnf"), std::string::npos) << *failure;
    EXPECT_FALSE(fs::exists(inWorking("openssl.cnf")));

    // A folder that cannot be made.
    EXPECT_TRUE(layWorkingFolder("/proc/self/pellomir", shipped()).has_value());
}

TEST(PreparedWorkingFolder, ReadOnlyProgramFolderSendsTheFilesToThePerUserFolder) {
    TempFolder data;
    TempFolder shippedFolder;
    writeText(shippedFolder.file("openssl.cnf"), "shipped\n");
    const ShippedFiles shipped{"/usr/bin/openssl", shippedFolder.file("openssl.cnf")};

    // Files cannot be made in /proc/self, even by root.
    const WorkingFolder working = prepareWorkingFolder("/proc/self", shipped, data.path().c_str(), "/nonexistent");
    EXPECT_EQ(working.path, data.file("pellomir"));
    EXPECT_EQ(working.failure, std::nullopt);
    EXPECT_EQ(working.lock.state(), FolderLock::State::held);
    EXPECT_EQ(namesIn(working.path),
              (std::vector<std::string>{kLaidConfigurationRecord, kFolderLockFileName, "ca.db.index", "ca.db.serial",
                                        "openssl", "openssl.cnf"}));
}

TEST(PreparedWorkingFolder, WritableProgramFolderStaysTheWorkingFolderAsTheBuildLaidIt) {
    TempFolder program;
    TempFolder data;
    fs::create_symlink("/usr/bin/openssl", program.file("openssl"));
    writeText(program.file("openssl.cnf"), "as built\n");
    writeText(program.file("ca.db.index"), "V\n");
    writeText(program.file("ca.db.serial"), "05\n");
    std::vector<std::string> built = namesIn(program.path());
    built.insert(built.begin(), kFolderLockFileName);

    const WorkingFolder working = prepareWorkingFolder(
        program.path(), shippedFilesFor(program.path(), "/usr/bin/openssl"), data.path().c_str(), "/nonexistent");
    EXPECT_EQ(working.path, program.path());
    EXPECT_EQ(working.failure, std::nullopt);
    EXPECT_EQ(working.lock.state(), FolderLock::State::held);
    EXPECT_EQ(namesIn(program.path()), built) << "a build's folder gets nothing new but its lock";
    EXPECT_EQ(readText(program.file("ca.db.index")), "V\n");
    EXPECT_TRUE(namesIn(data.path()).empty());
}

// Runs `body` in a process of its own and gives its exit status, -1 when it did not exit.
int inAnotherProcess(const std::function<int()>& body) {
    const pid_t child = ::fork();
    if (child == 0) {
        ::_exit(body());
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Every entry below a folder with its size, permissions and time of change, to tell whether anything
// was touched.
std::map<std::string, std::string> snapshotOf(const fs::path& folder) {
    std::map<std::string, std::string> entries;
    for (const auto& entry : fs::recursive_directory_iterator(folder)) {
        struct stat status {};
        ::lstat(entry.path().c_str(), &status);
        entries[entry.path().string()] = std::to_string(status.st_size) + " " + std::to_string(status.st_mode) + " " +
                                         std::to_string(status.st_ctim.tv_sec) + "." +
                                         std::to_string(status.st_ctim.tv_nsec);
    }
    return entries;
}

TEST(WorkingFolderLock, ASecondProgramOnTheSameFolderLaysNothingAndEnds) {
    struct Case {
        const char* name;
        bool programFolderWritable;
    };
    for (const Case& c :
         {Case{"the per-user folder, made at the first start", false}, Case{"a build's own folder", true}}) {
        SCOPED_TRACE(c.name);
        TempFolder program;
        TempFolder data;
        writeText(program.file("openssl.cnf"), "shipped\n");
        const ShippedFiles shipped{"/usr/bin/openssl", program.file("openssl.cnf")};
        // Files cannot be made in /proc/self, even by root: an installed program's folder.
        const std::string programFolder = c.programFolderWritable ? program.path() : "/proc/self";
        const WorkingFolder first = prepareWorkingFolder(programFolder, shipped, data.path().c_str(), "/nonexistent");
        ASSERT_EQ(first.lock.state(), FolderLock::State::held);
        // The first program's job under way: a database file it has taken away, a key it is making.
        fs::remove(fs::path(first.path) / "ca.db.index");
        writeText(first.path + "/ca.key", "the first job's key");
        const auto before = snapshotOf(first.path);

        const int second = inAnotherProcess([&] {
            const WorkingFolder again =
                prepareWorkingFolder(programFolder, shipped, data.path().c_str(), "/nonexistent");
            return again.path == first.path && again.lock.state() == FolderLock::State::heldByAnother ? 0 : 1;
        });

        EXPECT_EQ(second, 0) << "the second program did not find the folder in use";
        EXPECT_EQ(snapshotOf(first.path), before) << "the second program touched the first one's folder";
    }
}

TEST(WorkingFolderLock, GoesWithItsHolderAlsoWhenItIsKilledButNotWithTheCommandsItStarted) {
    TempFolder folder;
    struct Report {
        bool held;
        pid_t command;
    };
    int ready[2];
    ASSERT_EQ(::pipe(ready), 0);
    const pid_t holder = ::fork();
    if (holder == 0) {
        const FolderLock lock(folder.path());
        // A command started by the holder, which outlives it; the holder goes on once it runs, when the
        // close-on-exec pipe closes.
        int started[2];
        if (::pipe2(started, O_CLOEXEC) != 0) {
            ::_exit(1);
        }
        const pid_t command = ::fork();
        if (command == 0) {
            ::execl("/bin/sleep", "sleep", "60", static_cast<char*>(nullptr));
            ::_exit(127);
        }
        ::close(started[1]);
        char none = 0;
        (void)!::read(started[0], &none, 1);
        const Report report{lock.state() == FolderLock::State::held, command};
        (void)!::write(ready[1], &report, sizeof report);
        ::pause();
        ::_exit(0);
    }
    ::close(ready[1]);
    Report report{};
    ASSERT_EQ(::read(ready[0], &report, sizeof report), static_cast<ssize_t>(sizeof report));
    ::close(ready[0]);
    ASSERT_TRUE(report.held);
    EXPECT_EQ(FolderLock(folder.path()).state(), FolderLock::State::heldByAnother);
    // Another folder is free all the while.
    TempFolder other;
    EXPECT_EQ(FolderLock(other.path()).state(), FolderLock::State::held);

    ::kill(holder, SIGKILL);
    ::waitpid(holder, nullptr, 0);

    const FolderLock after(folder.path());
    EXPECT_EQ(after.state(), FolderLock::State::held) << "a killed holder, or its command, still holds the folder";
    EXPECT_EQ(FolderLock(folder.path()).state(), FolderLock::State::heldByAnother)
        << "a second lock in the same program must not pass either";
    ::kill(report.command, SIGKILL);
}

TEST(WorkingFolderLock, AFolderThatCannotHoldItIsNoFolderInUse) {
    EXPECT_EQ(FolderLock("/proc/self").state(), FolderLock::State::unavailable);
    TempFolder folder;
    EXPECT_EQ(FolderLock(folder.file("missing")).state(), FolderLock::State::unavailable);
}

// Two programs would work in one folder unlocked if anything but a file of the lock's name counted: the
// start lays nothing there and the program ends.
TEST(WorkingFolderLock, ALockFileThatIsNoFileIsRefusedAndNothingIsLaid) {
    const struct {
        const char* what;
        std::function<void(const std::string& lock, const std::string& folder)> make;
    } rows[] = {
        {"a folder", [](const std::string& lock, const std::string&) { fs::create_directory(lock); }},
        {"a link to a file",
         [](const std::string& lock, const std::string& folder) {
             writeText(folder + "/elsewhere", "");
             fs::create_symlink(folder + "/elsewhere", lock);
         }},
        {"a link to a folder",
         [](const std::string& lock, const std::string& folder) {
             fs::create_directory(folder + "/elsewhere");
             fs::create_symlink(folder + "/elsewhere", lock);
         }},
        {"a dangling link",
         [](const std::string& lock, const std::string&) { fs::create_symlink("/nonexistent", lock); }},
        {"a named pipe",
         [](const std::string& lock, const std::string&) { ASSERT_EQ(::mkfifo(lock.c_str(), 0600), 0); }},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        TempFolder program;
        writeText(program.file("openssl.cnf"), "shipped\n");
        row.make(FolderLock::fileIn(program.path()), program.path());
        const auto before = snapshotOf(program.path());

        const WorkingFolder working = prepareWorkingFolder(
            program.path(), {"/usr/bin/openssl", program.file("openssl.cnf")}, "/nonexistent", "/nonexistent");

        EXPECT_EQ(working.lock.state(), FolderLock::State::notAFile);
        EXPECT_EQ(snapshotOf(program.path()), before);
    }
}

}  // namespace
}  // namespace pellomir::platform::posix
