#include "platform/posix/posix_file_system.h"

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

#include <gtest/gtest.h>

#include "tests/support/system_test_support.h"

namespace pellomir::platform::posix {
namespace {

using testing::readText;
using testing::TempFolder;
using testing::writeText;

class PosixFiles : public ::testing::Test {
protected:
    std::vector<std::string> namesOnDisk() const {
        std::vector<std::string> names;
        for (const auto& entry : std::filesystem::directory_iterator(folder.path())) {
            names.push_back(entry.path().filename().string());
        }
        std::sort(names.begin(), names.end());
        return names;
    }

    TempFolder folder;
    PosixFileSystem files;
};

TEST_F(PosixFiles, NamesInAnotherCaseFindTheFile) {
    writeText(folder.file("ca.db.index"), "V\n");
    std::filesystem::create_directory(folder.file("Certs"));

    EXPECT_TRUE(files.exists(folder.file("CA.DB.INDEX")));
    EXPECT_TRUE(files.fileExists(folder.file("ca.db.Index")));
    EXPECT_EQ(files.readFile(folder.file("Ca.Db.Index")), "V\n");
    EXPECT_TRUE(files.exists(folder.file("certs")));
    EXPECT_FALSE(files.fileExists(folder.file("certs")));  // a folder is no file
    EXPECT_FALSE(files.exists(folder.file("ca.db.index.old")));

    EXPECT_TRUE(files.removeFile(folder.file("ca.db.Index")));
    EXPECT_FALSE(std::filesystem::exists(folder.file("ca.db.index")));
    EXPECT_FALSE(files.removeFile(folder.file("ca.db.index")));  // gone now
    EXPECT_FALSE(files.removeFile(folder.file("Certs")));        // folders are not removed
    EXPECT_TRUE(std::filesystem::is_directory(folder.file("Certs")));
}

TEST_F(PosixFiles, TheExactNameWinsOverAnotherCase) {
    writeText(folder.file("server.crt"), "lower");
    writeText(folder.file("SERVER.CRT"), "upper");
    EXPECT_EQ(files.readFile(folder.file("SERVER.CRT")), "upper");
    EXPECT_EQ(files.readFile(folder.file("server.crt")), "lower");
    // Neither exact: the first in name order, the same every time.
    EXPECT_EQ(files.readFile(folder.file("Server.crt")), "upper");
}

TEST_F(PosixFiles, CopyTakesASourceInAnotherCaseAndReplacesTheTarget) {
    writeText(folder.file("CA.key"), "new key");
    writeText(folder.file("Client.KEY"), "old key, longer than the new one");

    EXPECT_TRUE(files.copyFile(folder.file("ca.key"), folder.file("client.key")));
    // The existing target in another case was replaced: no second file beside it.
    EXPECT_EQ(namesOnDisk(), (std::vector<std::string>{"CA.key", "Client.KEY"}));
    EXPECT_EQ(readText(folder.file("Client.KEY")), "new key");

    EXPECT_TRUE(files.copyFile(folder.file("ca.key"), folder.file("ca.crt")));
    EXPECT_EQ(readText(folder.file("ca.crt")), "new key");
    EXPECT_EQ(readText(folder.file("CA.key")), "new key");  // the source stays

    EXPECT_FALSE(files.copyFile(folder.file("missing.key"), folder.file("x.key")));
    EXPECT_FALSE(files.copyFile(folder.file("ca.key"), folder.file("no-such-folder/x.key")));
    EXPECT_FALSE(std::filesystem::exists(folder.file("x.key")));
}

TEST_F(PosixFiles, RenameRefusesAnExistingTarget) {
    writeText(folder.file("ca.db.index.old"), "before");
    writeText(folder.file("ca.db.index"), "after");
    writeText(folder.file("CA.DB.SERIAL"), "02\n");

    EXPECT_FALSE(files.rename(folder.file("ca.db.index.old"), folder.file("ca.db.index")));
    EXPECT_FALSE(files.rename(folder.file("ca.db.index.old"), folder.file("CA.DB.INDEX")));
    EXPECT_EQ(readText(folder.file("ca.db.index")), "after");
    EXPECT_EQ(readText(folder.file("ca.db.index.old")), "before");

    ASSERT_TRUE(files.removeFile(folder.file("ca.db.index")));
    EXPECT_TRUE(files.rename(folder.file("ca.db.index.OLD"), folder.file("ca.db.index")));
    EXPECT_EQ(readText(folder.file("ca.db.index")), "before");
    EXPECT_FALSE(std::filesystem::exists(folder.file("ca.db.index.old")));

    EXPECT_TRUE(files.rename(folder.file("ca.db.serial"), folder.file("ca.db.serial.old")));
    EXPECT_EQ(readText(folder.file("ca.db.serial.old")), "02\n");
    EXPECT_FALSE(files.rename(folder.file("missing"), folder.file("elsewhere")));
}

TEST_F(PosixFiles, ExistingFolderIsFoundUnderItsOwnName) {
    std::filesystem::create_directory(folder.file("Www.Example.com"));
    writeText(folder.file("server.crt"), "a file");
    std::filesystem::create_directory_symlink(folder.file("Www.Example.com"), folder.file("linked"));

    EXPECT_EQ(files.existingFolder(folder.file("www.example.com")), folder.file("Www.Example.com"));
    EXPECT_EQ(files.existingFolder(folder.file("Www.Example.com")), folder.file("Www.Example.com"));
    EXPECT_EQ(files.existingFolder(folder.file("linked")), folder.file("linked")) << "a link to a folder is one";
    EXPECT_EQ(files.existingFolder(folder.file("server.crt")), std::nullopt) << "a file is no folder";
    EXPECT_EQ(files.existingFolder(folder.file("missing")), std::nullopt);
    EXPECT_EQ(files.existingFolder(folder.file("missing/www.example.com")), std::nullopt);
}

TEST_F(PosixFiles, CreateFolderMakesOneLevelOnly) {
    EXPECT_TRUE(files.createFolder(folder.file("www.example.com")));
    EXPECT_TRUE(std::filesystem::is_directory(folder.file("www.example.com")));
    EXPECT_FALSE(files.createFolder(folder.file("WWW.example.com")));  // exists in another case
    EXPECT_FALSE(files.createFolder(folder.file("a/b")));
    EXPECT_FALSE(std::filesystem::exists(folder.file("a")));
    writeText(folder.file("plain"), "");
    EXPECT_FALSE(files.createFolder(folder.file("plain")));
    EXPECT_TRUE(std::filesystem::is_regular_file(folder.file("plain")));
}

TEST_F(PosixFiles, ListFilesMatchesThePatternWithoutRegardToCase) {
    for (const char* name : {"01.pem", "02.PEM", "ca.pem.txt", "ca.crt", "x.rnd", ".rnd"}) {
        writeText(folder.file(name), "");
    }
    std::filesystem::create_directory(folder.file("folder.pem"));

    EXPECT_EQ(files.listFiles(folder.path(), "*.pem"), (std::vector<std::string>{"01.pem", "02.PEM"}));
    EXPECT_EQ(files.listFiles(folder.path(), "*.RND"), (std::vector<std::string>{".rnd", "x.rnd"}));
    EXPECT_EQ(files.listFiles(folder.path(), "0?.pem"), (std::vector<std::string>{"01.pem", "02.PEM"}));
    EXPECT_TRUE(files.listFiles(folder.path(), "*.cer").empty());
    EXPECT_TRUE(files.listFiles(folder.file("missing"), "*").empty());
}

TEST_F(PosixFiles, WriteFileWritesTheBytesExactly) {
    const std::string bytes("-----BEGIN-----\r\nline\nlone\rend\0\xff\xfe\r\n", 35);
    ASSERT_TRUE(files.writeFile(folder.file("server.cer"), bytes));
    EXPECT_EQ(readText(folder.file("server.cer")), bytes);
    EXPECT_EQ(files.readFile(folder.file("server.cer")), bytes);

    // Replacing with less leaves nothing of the old bytes, also through a name in another case.
    ASSERT_TRUE(files.writeFile(folder.file("SERVER.CER"), "x"));
    EXPECT_EQ(namesOnDisk(), std::vector<std::string>{"server.cer"});
    EXPECT_EQ(readText(folder.file("server.cer")), "x");

    EXPECT_TRUE(files.writeFile(folder.file("empty"), ""));
    EXPECT_EQ(files.readFile(folder.file("empty")), "");
    EXPECT_FALSE(files.writeFile(folder.file("missing/x"), "x"));
    EXPECT_EQ(files.readFile(folder.file("missing")), std::nullopt);
    EXPECT_EQ(files.readFile(folder.path()), std::nullopt);  // a folder reads as nothing
}

TEST_F(PosixFiles, MakeExecutableAddsRunBitsWhereReadBitsAre) {
    struct Case {
        const char* name;
        mode_t before;
        mode_t after;
    };
    const Case cases[] = {
        {"everyone reads", 0644, 0755},
        {"owner only", 0600, 0700},
        {"owner and group", 0640, 0750},
        {"already runs", 0755, 0755},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        writeText(folder.file(c.name), "#!/bin/sh\n");
        ASSERT_EQ(::chmod(folder.file(c.name).c_str(), c.before), 0);
        EXPECT_TRUE(files.makeExecutable(folder.file(c.name)));
        struct stat info {};
        ASSERT_EQ(::stat(folder.file(c.name).c_str(), &info), 0);
        EXPECT_EQ(info.st_mode & 07777, c.after);
    }
    EXPECT_FALSE(files.makeExecutable(folder.file("missing")));
}

// The folders made here hold keys: the user's alone, whatever the umask lets through.
TEST_F(PosixFiles, AFolderMadeIsTheUsersAlone) {
    const mode_t umaskBefore = ::umask(0);
    const bool made = files.createFolder(folder.file("www.example.com"));
    ::umask(umaskBefore);
    ASSERT_TRUE(made);
    struct stat info {};
    ASSERT_EQ(::stat(folder.file("www.example.com").c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 07777, 0700u);
    EXPECT_TRUE(files.isUsersOwnFolder(folder.file("www.example.com")));
}

TEST_F(PosixFiles, AFolderIsTheUsersOwnWhenNoOneElseMayReplaceItsFiles) {
    const bool mayGiveAway = ::geteuid() == 0;  // only root can hand a folder to another user
    constexpr uid_t kAnotherUser = 65534;
    const struct {
        const char* name;
        mode_t mode;
        bool anotherUsers;
        bool own;
    } rows[] = {
        {"private", 0700, false, true},
        {"readable by all", 0755, false, true},
        {"writable by its group", 0775, false, true},
        {"writable by all", 0777, false, false},
        {"writable by all, sticky", 01777, false, true},
        {"another user's, private", 0700, true, false},
        {"another user's, writable by all", 0777, true, false},
        {"another user's, sticky", 01777, true, false},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        if (row.anotherUsers && !mayGiveAway) {
            continue;
        }
        const std::string path = folder.file(row.name);
        ASSERT_EQ(::mkdir(path.c_str(), 0700), 0);
        ASSERT_EQ(::chmod(path.c_str(), row.mode), 0);
        if (row.anotherUsers) {
            ASSERT_EQ(::chown(path.c_str(), kAnotherUser, kAnotherUser), 0);
        }
        EXPECT_EQ(files.isUsersOwnFolder(path), row.own);
    }
    writeText(folder.file("plain"), "");
    EXPECT_FALSE(files.isUsersOwnFolder(folder.file("plain")));
    EXPECT_FALSE(files.isUsersOwnFolder(folder.file("missing")));
    if (!mayGiveAway) {
        GTEST_SKIP() << "folders of another user need root to be made";
    }
}

TEST_F(PosixFiles, PiecesAndComparisonsReadTheFilesAsTheyAre) {
    const std::string bytes = std::string(200000, 'a') + std::string("\0\r\n\xff", 4);
    writeText(folder.file("big"), bytes);
    writeText(folder.file("same"), bytes);
    writeText(folder.file("other"), std::string(200000, 'a') + std::string("\0\r\n\xfe", 4));
    writeText(folder.file("empty"), "");
    std::string read;
    int pieces = 0;
    EXPECT_TRUE(files.readInPieces(folder.file("BIG"), 65536, [&](std::string_view piece) {
        EXPECT_LE(piece.size(), 65536u);
        read += piece;
        ++pieces;
        return true;
    }));
    EXPECT_EQ(read, bytes);
    EXPECT_EQ(pieces, 4);
    pieces = 0;
    EXPECT_TRUE(files.readInPieces(folder.file("big"), 1000, [&](std::string_view) { return ++pieces < 3; }));
    EXPECT_EQ(pieces, 3) << "stops when told";
    EXPECT_TRUE(files.readInPieces(folder.file("empty"), 10, [](std::string_view) {
        ADD_FAILURE() << "a piece of an empty file";
        return true;
    }));
    EXPECT_FALSE(files.readInPieces(folder.file("missing"), 10, [](std::string_view) { return true; }));
    EXPECT_FALSE(files.readInPieces(folder.path(), 10, [](std::string_view) { return true; })) << "a folder";

    EXPECT_TRUE(files.sameBytes(folder.file("big"), folder.file("Same")));
    EXPECT_FALSE(files.sameBytes(folder.file("big"), folder.file("other")));
    EXPECT_FALSE(files.sameBytes(folder.file("big"), folder.file("empty")));
    EXPECT_FALSE(files.sameBytes(folder.file("big"), folder.file("missing")));
    EXPECT_TRUE(files.sameBytes(folder.file("empty"), folder.file("empty")));
}

TEST_F(PosixFiles, PathsThroughAFileFailWithoutThrowing) {
    writeText(folder.file("plain"), "text");
    const std::string inside = folder.file("plain/inner");
    EXPECT_NO_THROW({
        EXPECT_FALSE(files.exists(inside));
        EXPECT_FALSE(files.fileExists(inside));
        EXPECT_FALSE(files.createFolder(inside));
        EXPECT_FALSE(files.copyFile(folder.file("plain"), inside));
        EXPECT_FALSE(files.copyFile(inside, folder.file("copy")));
        EXPECT_FALSE(files.removeFile(inside));
        EXPECT_TRUE(files.listFiles(folder.file("plain"), "*").empty());
        EXPECT_FALSE(files.rename(folder.file("plain"), inside));
        EXPECT_FALSE(files.writeFile(inside, "x"));
        EXPECT_EQ(files.readFile(inside), std::nullopt);
        EXPECT_FALSE(files.makeExecutable(inside));
    });
    EXPECT_EQ(readText(folder.file("plain")), "text");
}

}  // namespace
}  // namespace pellomir::platform::posix
