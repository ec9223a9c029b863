#include "platform/windows_name.h"

#include <gtest/gtest.h>

#include "platform/host_conventions.h"

namespace pellomir::platform {
namespace {

constexpr const char* kCommandCom = "command.com /c";
constexpr const char* kCmdExe = "cmd.exe /c";

TEST(WindowsName, EachVersionRecordGivesItsNameAndInterpreter) {
    struct Case {
        const char* name;
        std::optional<VersionRecord> record;
        const char* windowsName;
        const char* prefix;
    };
    const Case cases[] = {
        {"95 with C", VersionRecord{1, 4, 0, " C"}, "Microsoft Windows 95 OSR2", kCommandCom},
        {"95 with B", VersionRecord{1, 4, 0, " B"}, "Microsoft Windows 95", kCommandCom},
        {"95 with empty service pack", VersionRecord{1, 4, 0, ""}, "Microsoft Windows 95", kCommandCom},
        {"95 with one letter only", VersionRecord{1, 4, 0, "C"}, "Microsoft Windows 95", kCommandCom},
        {"98 with A", VersionRecord{1, 4, 10, " A "}, "Microsoft Windows 98 SE", kCommandCom},
        {"98 with lower-case a", VersionRecord{1, 4, 10, " a"}, "Microsoft Windows 98", kCommandCom},
        {"98 with empty service pack", VersionRecord{1, 4, 10, ""}, "Microsoft Windows 98", kCommandCom},
        {"Me", VersionRecord{1, 4, 90, " C"}, "Microsoft Windows Me", kCommandCom},
        {"platform 1, 4.20", VersionRecord{1, 4, 20, ""}, "", kCmdExe},
        {"platform 1, 5.0", VersionRecord{1, 5, 0, " C"}, "", kCmdExe},
        {"NT 3.51", VersionRecord{2, 3, 51, ""}, "Microsoft Windows NT 4.0", kCmdExe},
        {"NT 4.0", VersionRecord{2, 4, 0, "Service Pack 6"}, "Microsoft Windows NT 4.0", kCmdExe},
        {"2000", VersionRecord{2, 5, 0, ""}, "Microsoft Windows 2000", kCmdExe},
        {"XP", VersionRecord{2, 5, 1, "Service Pack 3"}, "Microsoft Windows XP", kCmdExe},
        {"Server 2003", VersionRecord{2, 5, 2, ""}, "Microsoft Windows Server 2003", kCmdExe},
        {"NT 5.3", VersionRecord{2, 5, 3, ""}, "", kCmdExe},
        {"NT 6.0", VersionRecord{2, 6, 0, ""}, "", kCmdExe},
        {"platform 0", VersionRecord{0, 4, 0, " C"}, "", kCmdExe},
        {"platform 3", VersionRecord{3, 5, 1, ""}, "", kCmdExe},
        {"no record", std::nullopt, "", kCmdExe},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string name = GetWindowsName(c.record);
        EXPECT_EQ(name, c.windowsName);
        EXPECT_EQ(interpreterPrefixFor(name), c.prefix);
        EXPECT_EQ(HostConventions::windows().interpreterPrefix(name), c.prefix);
        EXPECT_EQ(HostConventions::posix().interpreterPrefix(name), "/bin/sh -c");
    }
}

TEST(WindowsName, OnlyTheExactNinetyFiveFamilyNamesTakeCommandCom) {
    for (const char* name : {"microsoft windows 95", "Microsoft Windows 95 ", " Microsoft Windows Me",
                             "Microsoft Windows 98 se", "Microsoft Windows", "anything"}) {
        SCOPED_TRACE(name);
        EXPECT_EQ(interpreterPrefixFor(name), kCmdExe);
    }
}

TEST(WindowsCommandLine, IsThePrefixOneBlankAndTheCommandUnchanged) {
    const std::string command = "C:\\P\\openssl.exe req -config C:\\P\\openssl.cnf -new  -x509 \"q\" %PATH% ^&";
    EXPECT_EQ(windowsCommandLine("cmd.exe /c", command), "cmd.exe /c " + command);
    EXPECT_EQ(windowsCommandLine("command.com /c", "dir"), "command.com /c dir");
    EXPECT_EQ(windowsCommandLine("cmd.exe /c", ""), "cmd.exe /c ");
}

TEST(HostConventions, QuotedPathLeavesPlainPathsAndQuotesTheOthers) {
    struct Case {
        const HostConventions& host;
        const char* path;
        const char* quoted;
    };
    const Case cases[] = {
        {HostConventions::windows(), "C:\\Pellomir\\openssl.exe", "C:\\Pellomir\\openssl.exe"},
        {HostConventions::windows(), "C:\\Program Files\\Pellomir\\ca.key", "\"C:\\Program Files\\Pellomir\\ca.key\""},
        {HostConventions::windows(), "C:\\A&B\\ca.key", "\"C:\\A&B\\ca.key\""},
        {HostConventions::windows(), "C:\\A|B\\ca.key", "\"C:\\A|B\\ca.key\""},
        {HostConventions::windows(), "C:\\A<B>\\ca.key", "\"C:\\A<B>\\ca.key\""},
        {HostConventions::windows(), "C:\\A^B\\ca.key", "\"C:\\A^B\\ca.key\""},
        {HostConventions::windows(), "C:\\A%B\\ca.key", "\"C:\\A%B\\ca.key\""},
        {HostConventions::windows(), "C:\\Tools(x86)\\ca.key", "\"C:\\Tools(x86)\\ca.key\""},
        {HostConventions::windows(), "C:\\Hi!\\ca.key", "\"C:\\Hi!\\ca.key\""},
        {HostConventions::windows(), "C:\\A,B;C=D\\ca.key", "\"C:\\A,B;C=D\\ca.key\""},
        {HostConventions::windows(), "C:\\測試\\a-b_c.d+e@f~g'h#i$j[k]{l}\\ca.key",
         "C:\\測試\\a-b_c.d+e@f~g'h#i$j[k]{l}\\ca.key"},
        {HostConventions::posix(), "/opt/pellomir/bin/ca.key", "/opt/pellomir/bin/ca.key"},
        {HostConventions::posix(), "/home/u/my certs/ca.key", "'/home/u/my certs/ca.key'"},
        {HostConventions::posix(), "/home/u/it's/$HOME/ca.key", "'/home/u/it'\\''s/$HOME/ca.key'"},
        {HostConventions::posix(), "/tmp/a\"b", "'/tmp/a\"b'"},
        {HostConventions::posix(), "", "''"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(c.host.quotedPath(c.path), c.quoted);
    }
}

TEST(HostConventions, OnlyWindowsRefusesFoldersThatCmdCannotQuote) {
    struct Case {
        const char* name;
        const HostConventions& host;
        const char* folder;
        bool canQuote;
    };
    const Case cases[] = {
        {"plain", HostConventions::windows(), "C:\\Pellomir", true},
        {"every character that quoting covers", HostConventions::windows(), "C:\\測試 資料夾 (1)&2|<>^!", true},
        {"a percent sign, which cmd expands between quotes", HostConventions::windows(), "C:\\100%\\P", false},
        {"a quotation mark, which ends the quoted piece", HostConventions::windows(), "C:\\a\"b", false},
        {"POSIX quotes anything", HostConventions::posix(), "/tmp/100%/a\"b", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.host.canQuoteFolder(c.folder), c.canQuote);
    }
}

#ifndef _WIN32
// A POSIX shell reads these; the Windows quoting is tried on the real cmd.exe with the Win32 services.
TEST(HostConventions, AQuotedPosixPathReachesTheProgramAsOneArgumentUnchanged) {
    // What the shell makes of the quoted text is the path itself, whatever it holds.
    for (const char* path : {"/home/u/it's/$HOME/ca.key", "/a b/`x`/\\n/\"q\"", "/plain/path"}) {
        SCOPED_TRACE(path);
        const std::string quoted = HostConventions::posix().quotedPath(path);
        FILE* pipe = ::popen(("printf '%s|' " + quoted).c_str(), "r");
        ASSERT_NE(pipe, nullptr);
        char buffer[512] = {};
        const std::size_t got = std::fread(buffer, 1, sizeof buffer - 1, pipe);
        ::pclose(pipe);
        EXPECT_EQ(std::string(buffer, got), std::string(path) + "|");
    }
}
#endif

TEST(HostConventions, InterpreterCommandWrapsOnlyWindowsCommandsHoldingQuotes) {
    const std::string quoted =
        "\"C:\\Program Files\\P\\openssl.exe\" genrsa -out \"C:\\Program Files\\P\\ca.key\" 1024";
    EXPECT_EQ(HostConventions::windows().interpreterCommand(quoted), "\"" + quoted + "\"");
    EXPECT_EQ(HostConventions::windows().interpreterCommand("C:\\P\\openssl.exe genrsa"), "C:\\P\\openssl.exe genrsa");
    EXPECT_EQ(HostConventions::posix().interpreterCommand("'/a b/openssl' genrsa"), "'/a b/openssl' genrsa");
    EXPECT_EQ(HostConventions::posix().interpreterCommand("\"x\""), "\"x\"");
}

}  // namespace
}  // namespace pellomir::platform
