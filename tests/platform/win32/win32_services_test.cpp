// The Win32 services on real files and the real system, under a folder named in Chinese with a blank.
#include <windows.h>
// After windows.h, whose types it uses.
#include <aclapi.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <ctime>
#include <string>
#include <vector>

#include "platform/win32/wide_text.h"
#include "platform/win32/win32_clock.h"
#include "platform/win32/win32_file_system.h"
#include "platform/win32/win32_host_name_encoder.h"
#include "platform/win32/win32_random_source.h"
#include "platform/win32/win32_version_query.h"
#include "platform/windows_name.h"
#include "tests/support/system_test_support.h"

namespace pellomir::platform::win32 {
namespace {

using testing::TempFolder;

class Win32Files : public ::testing::Test {
protected:
    Win32Files() { EXPECT_TRUE(files.createFolder(folder)); }
    std::string in(const std::string& name) const { return folder + "\\" + name; }

    TempFolder root;
    std::string folder = root.path() + "\\測試 資料夾 (1)&2";
    Win32FileSystem files;
};

// cmd.exe reads a batch file in its console's code page, which a console started by the user has from
// the system: a Traditional Chinese Windows' (950), as the Wine prefix of the tests is set.
TEST_F(Win32Files, ScriptsAreWrittenInTheCodePageCmdReadsThemIn) {
    ASSERT_EQ(::GetOEMCP(), 950u);
    ASSERT_TRUE(files.writeScript(in("UserSign.bat"), "@echo off\r\necho 簽章失敗\r\n"));
    EXPECT_EQ(files.readFile(in("UserSign.bat")), "@echo off\r\necho \xc3\xb1\xb3\xb9\xa5\xa2\xb1\xd1\r\n");
    ASSERT_TRUE(files.writeScript(in("empty.bat"), ""));
    EXPECT_EQ(files.readFile(in("empty.bat")), "");
}

TEST_F(Win32Files, BytesGoThroughUnchangedUnderChineseNames) {
    const std::string bytes("line one\r\nline two\n\0binary\xff", 27);
    ASSERT_TRUE(files.writeFile(in("憑證.txt"), bytes));
    EXPECT_TRUE(files.fileExists(in("憑證.txt")));
    EXPECT_EQ(files.readFile(in("憑證.txt")), bytes);

    ASSERT_TRUE(files.copyFile(in("憑證.txt"), in("副本.txt")));
    EXPECT_EQ(files.readFile(in("副本.txt")), bytes);
    ASSERT_TRUE(files.writeFile(in("副本.txt"), "shorter"));
    EXPECT_EQ(files.readFile(in("副本.txt")), "shorter") << "a write replaces the whole file";
    ASSERT_TRUE(files.writeFile(in("空.txt"), ""));
    EXPECT_EQ(files.readFile(in("空.txt")), "");

    ASSERT_TRUE(files.rename(in("副本.txt"), in("改名.txt")));
    EXPECT_FALSE(files.exists(in("副本.txt")));
    EXPECT_EQ(files.readFile(in("改名.txt")), "shorter");
    EXPECT_TRUE(files.makeExecutable(in("改名.txt")));
    ASSERT_TRUE(files.removeFile(in("改名.txt")));
    EXPECT_FALSE(files.exists(in("改名.txt")));
    EXPECT_FALSE(files.readFile(in("改名.txt")).has_value());
}

TEST_F(Win32Files, NamesMatchWithoutRegardToCase) {
    ASSERT_TRUE(files.writeFile(in("server.crt"), "signed"));
    EXPECT_TRUE(files.exists(in("SERVER.CRT")));
    EXPECT_EQ(files.readFile(in("Server.Crt")), "signed");
    ASSERT_TRUE(files.writeFile(in("copy.cer"), "old"));
    ASSERT_TRUE(files.copyFile(in("SERVER.crt"), in("COPY.CER")));
    EXPECT_EQ(files.listFiles(folder, "*"), (std::vector<std::string>{"copy.cer", "server.crt"}))
        << "the copy replaced the file under its own name";
    EXPECT_EQ(files.readFile(in("copy.cer")), "signed");
}

TEST_F(Win32Files, FoldersAreNoFilesAndOnlyOneLevelIsMade) {
    const std::string sub = in("子資料夾");
    EXPECT_FALSE(files.createFolder(in("沒有\\子資料夾"))) << "the parent is missing";
    ASSERT_TRUE(files.createFolder(sub));
    EXPECT_FALSE(files.createFolder(sub)) << "it is there already";
    EXPECT_TRUE(files.exists(sub));
    EXPECT_FALSE(files.fileExists(sub));
    EXPECT_FALSE(files.removeFile(sub));
    EXPECT_FALSE(files.readFile(sub).has_value());
    ASSERT_TRUE(files.writeFile(in("a.txt"), "a"));
    EXPECT_FALSE(files.copyFile(in("a.txt"), sub)) << "a copy never replaces a folder";
    EXPECT_FALSE(files.copyFile(sub, in("b.txt")));
    EXPECT_TRUE(files.exists(sub));
}

// The keys go only into a folder of the user's own, by its owner.
TEST_F(Win32Files, AFolderIsTheUsersOwnByItsOwner) {
    const std::string made = in("www.example.com");
    ASSERT_TRUE(files.createFolder(made));
    EXPECT_TRUE(files.isUsersOwnFolder(made));
    EXPECT_TRUE(files.isUsersOwnFolder(folder));
    ASSERT_TRUE(files.writeFile(in("a.txt"), "a"));
    EXPECT_FALSE(files.isUsersOwnFolder(in("a.txt"))) << "a file";
    EXPECT_FALSE(files.isUsersOwnFolder(in("沒有"))) << "nothing";
}

// A folder that the Users group owns, as another user's or an administrator's folder, is not this user's.
TEST_F(Win32Files, AFolderOfAnotherOwnerIsNotTheUsersOwn) {
    const std::string theirs = in("別人的");
    ASSERT_TRUE(files.createFolder(theirs));
    PSID users = nullptr;
    SID_IDENTIFIER_AUTHORITY nt = SECURITY_NT_AUTHORITY;
    ASSERT_TRUE(AllocateAndInitializeSid(&nt, 2, SECURITY_BUILTIN_DOMAIN_RID, DOMAIN_ALIAS_RID_USERS, 0, 0, 0, 0, 0, 0,
                                         &users));
    std::wstring wide = widened(theirs);
    const DWORD given = SetNamedSecurityInfoW(wide.data(), SE_FILE_OBJECT, OWNER_SECURITY_INFORMATION, users, nullptr,
                                              nullptr, nullptr);
    // Wine keeps no owner of its own for a file: it reads back the user whatever was set.
    PSID owner = nullptr;
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    const bool kept = given == ERROR_SUCCESS &&
                      GetNamedSecurityInfoW(wide.data(), SE_FILE_OBJECT, OWNER_SECURITY_INFORMATION, &owner, nullptr,
                                            nullptr, nullptr, &descriptor) == ERROR_SUCCESS &&
                      EqualSid(owner, users);
    LocalFree(descriptor);
    FreeSid(users);
    if (!kept) {
        GTEST_SKIP() << "this system keeps no other owner for a folder (" << given << ")";
    }
    EXPECT_FALSE(files.isUsersOwnFolder(theirs));
}

TEST_F(Win32Files, PiecesAndComparisonsReadTheFilesAsTheyAre) {
    const std::string bytes = std::string(200000, 'a') + std::string("\0\r\n\xff", 4);
    ASSERT_TRUE(files.writeFile(in("大.crt"), bytes));
    ASSERT_TRUE(files.writeFile(in("same"), bytes));
    ASSERT_TRUE(files.writeFile(in("other"), std::string(200000, 'a') + std::string("\0\r\n\xfe", 4)));
    std::string read;
    int pieces = 0;
    EXPECT_TRUE(files.readInPieces(in("大.crt"), 65536, [&](std::string_view piece) {
        read += piece;
        ++pieces;
        return true;
    }));
    EXPECT_EQ(read, bytes);
    EXPECT_EQ(pieces, 4);
    EXPECT_FALSE(files.readInPieces(in("沒有"), 10, [](std::string_view) { return true; }));
    EXPECT_TRUE(files.sameBytes(in("大.crt"), in("same")));
    EXPECT_FALSE(files.sameBytes(in("大.crt"), in("other")));
    EXPECT_FALSE(files.sameBytes(in("大.crt"), in("沒有")));
}

TEST_F(Win32Files, ListingMatchesThePatternOnFilesOnly) {
    for (const char* name : {"01.pem", "Extra.PEM", "02.pemx", "隨機.rnd", "ca.db.index.old"}) {
        ASSERT_TRUE(files.writeFile(in(name), name));
    }
    ASSERT_TRUE(files.createFolder(in("folder.pem")));
    EXPECT_EQ(files.listFiles(folder, "*.pem"), (std::vector<std::string>{"01.pem", "Extra.PEM"}));
    EXPECT_EQ(files.listFiles(folder, "*.rnd"), (std::vector<std::string>{"隨機.rnd"}));
    EXPECT_EQ(files.listFiles(folder, "ca.db.*.old"), (std::vector<std::string>{"ca.db.index.old"}));
    EXPECT_TRUE(files.listFiles(in("沒有"), "*").empty());
}

TEST_F(Win32Files, FailuresAreReportedNotThrown) {
    ASSERT_TRUE(files.writeFile(in("ca.db.index"), "new"));
    ASSERT_TRUE(files.writeFile(in("ca.db.index.old"), "old"));
    EXPECT_FALSE(files.rename(in("ca.db.index.old"), in("ca.db.index"))) << "a rename never replaces";
    EXPECT_EQ(files.readFile(in("ca.db.index")), "new");
    EXPECT_FALSE(files.rename(in("沒有"), in("別的")));
    EXPECT_FALSE(files.copyFile(in("沒有"), in("別的")));
    EXPECT_FALSE(files.removeFile(in("沒有")));
    EXPECT_FALSE(files.writeFile(in("沒有\\a.txt"), "x"));
    const std::string notUtf8 = folder + "\\\xff\xfe.txt";
    EXPECT_FALSE(files.writeFile(notUtf8, "x"));
    EXPECT_FALSE(files.exists(notUtf8));
    EXPECT_FALSE(files.fileExists(""));
}

// The reading against Windows' own zone information and local time. The suite runs it once more in
// each of several zones (TZ, which Wine takes the zone from), where the offset must be that zone's.
TEST(Win32Clock, OneReadingGivesTheInstantAndTheZonesOffset) {
    const Win32Clock clock;
    const std::time_t before = std::time(nullptr);
    const ClockReading reading = clock.reading();
    SYSTEMTIME local{};
    ::GetLocalTime(&local);
    const std::time_t after = std::time(nullptr);
    EXPECT_GE(reading.utcSeconds, static_cast<std::int64_t>(before));
    EXPECT_LE(reading.utcSeconds, static_cast<std::int64_t>(after));

    TIME_ZONE_INFORMATION zone{};
    const DWORD which = ::GetTimeZoneInformation(&zone);
    const long bias = zone.Bias + (which == TIME_ZONE_ID_DAYLIGHT ? zone.DaylightBias : zone.StandardBias);
    EXPECT_EQ(reading.utcOffsetSeconds, -bias * 60);

    const DateTime derived = localDateTimeOf(reading);
    // Read a moment apart: equal unless a minute turned over in between.
    if (derived.minute == local.wMinute) {
        EXPECT_EQ(derived.date, (Date{local.wYear, local.wMonth, local.wDay}));
        EXPECT_EQ(derived.hour, local.wHour);
    }

    struct KnownZone {
        const char* name;
        std::vector<int> offsets;  // in the year, seconds east of Greenwich
    };
    const KnownZone known[] = {
        {"UTC", {0}},
        {"Asia/Taipei", {8 * 3600}},
        {"Pacific/Kiritimati", {14 * 3600}},
        {"America/Los_Angeles", {-8 * 3600, -7 * 3600}},
    };
    char zoneName[64] = {};
    if (::GetEnvironmentVariableA("TZ", zoneName, sizeof zoneName) > 0) {
        for (const KnownZone& k : known) {
            if (std::string(zoneName) == k.name) {
                EXPECT_NE(std::find(k.offsets.begin(), k.offsets.end(), reading.utcOffsetSeconds), k.offsets.end())
                    << zoneName << ": " << reading.utcOffsetSeconds;
            }
        }
    }

    const auto first = clock.now();
    ::Sleep(20);
    EXPECT_GT(clock.now(), first);
}

TEST(Win32VersionQuery, TheSystemAnswersAndNamesNoListedVersion) {
    // Wine answers as Windows 7 (NT 6.1), for which the table has no name: the interpreter is cmd.exe.
    const auto record = Win32VersionQuery().windowsVersion();
    ASSERT_TRUE(record.has_value());
    EXPECT_EQ(record->platformId, 2u);
    EXPECT_GE(record->majorVersion, 6u);
    EXPECT_EQ(GetWindowsName(record), "");
    EXPECT_EQ(interpreterPrefixFor(GetWindowsName(record)), "cmd.exe /c");
}

TEST(Win32RandomSource, GivesFreshBytesOfTheAskedCount) {
    Win32RandomSource random;
    const auto first = random.bytes(32);
    const auto second = random.bytes(32);
    ASSERT_TRUE(first && second);
    EXPECT_EQ(first->size(), 32u);
    EXPECT_NE(*first, *second);
    EXPECT_EQ(random.bytes(0), std::vector<std::uint8_t>{});
}

TEST(Win32HostNameEncoder, InternationalNamesGetTheirAsciiForm) {
    struct Case {
        const char* name;
        const char* host;
        std::optional<std::string> ascii;
    };
    const Case cases[] = {
        {"plain ASCII stays", "www.example.com", "www.example.com"},
        {"Chinese labels", "例子.測試", "xn--fsqu00a.xn--g6w251d"},
        {"one label changes", "bücher.example", "xn--bcher-kva.example"},
        {"a blank is no host name", "a b.example", std::nullopt},
        {"nor an underscore", "a_b.example", std::nullopt},
        {"nor a label that starts with a hyphen", "-a.example", std::nullopt},
        {"nor an empty label", "a..example", std::nullopt},
        {"nothing", "", std::nullopt},
        {"no UTF-8", "\xff.example", std::nullopt},
    };
    const Win32HostNameEncoder encoder;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(encoder.toAscii(c.host), c.ascii);
    }
}

TEST(Win32HostNameEncoder, AsciiNamesGetTheirUnicodeForm) {
    struct Case {
        const char* name;
        const char* ascii;
        std::optional<std::string> unicode;
    };
    const Case cases[] = {
        {"plain ASCII stays", "www.example.com", "www.example.com"},
        {"Chinese labels", "xn--fsqu00a.xn--g6w251d", "例子.測試"},
        {"one label changes", "xn--bcher-kva.example", "bücher.example"},
        {"nothing", "", std::nullopt},
    };
    const Win32HostNameEncoder encoder;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(encoder.toUnicode(c.ascii), c.unicode);
    }
    // Full-width letters and dots come back as the plain name, and a name as its own Unicode form.
    EXPECT_EQ(encoder.toAscii("ｗｗｗ．example．com"), "www.example.com");
    EXPECT_EQ(encoder.toUnicode(encoder.toAscii("例子．測試").value_or("")), "例子.測試");
}

}  // namespace
}  // namespace pellomir::platform::win32
