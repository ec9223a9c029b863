#include "core/program_folder_check.h"

#include <gtest/gtest.h>

#include "core/texts.h"
#include "core/window_handlers.h"
#include "tests/support/fake_services.h"

namespace pellomir::core {
namespace {

using platform::HostConventions;
using testing::FakeWorld;

// A client-only job whose entries pass every check, from the given program folder.
struct FolderJob {
    FolderJob(const HostConventions& host, std::string folder, bool laid = true)
        : world(host), programFolder(std::move(folder)), laidAtStart(laid) {
        const std::string saveFolder = host.kind == HostConventions::Kind::posix ? "/home/user/certs" : "C:\\Certs";
        world.files.addFolder(programFolder);
        world.files.addFolder(saveFolder);
        world.window.type(Control::cmb_MaxLen, "2048");
        world.window.type(Control::meb_EndDate, "2027/12/20");
        world.window.type(Control::txt_URL, "www.example.com");
        world.window.type(Control::txt_SavePath, saveFolder);
        world.window.control(Control::opt_Type0).selected = true;
    }

    FakeWorld world;
    std::string programFolder;
    bool laidAtStart;
    WindowHandlers handlers{{world.window, world.services, world.host, programFolder, laidAtStart},
                            "https://maker.example/"};
};

TEST(ProgramFolderCheck, AFolderThatCannotReachOpensslIsRefusedBeforeAnythingRuns) {
    struct Case {
        const char* name;
        const HostConventions& host;
        const char* folder;
        std::string_view message;
        bool laidAtStart = true;
    };
    const Case cases[] = {
        {"a percent sign", HostConventions::windows(), "C:\\100%\\Pellomir", texts::kProgramFolderUnquotable},
        {"a variable's name between percent signs", HostConventions::windows(), "C:\\%PATH%",
         texts::kProgramFolderUnquotable},
        {"a quotation mark", HostConventions::windows(), "C:\\a\"b", texts::kProgramFolderUnquotable},
        // Said at start-up already; the click says it again instead of looking for a terminal.
        {"a per-user folder that could not be laid at start-up", HostConventions::posix(),
         "/home/user/.local/share/pellomir", texts::kWorkingFolderNotReady, false},
        {"a program folder that could not be laid at start-up", HostConventions::windows(), "C:\\P",
         texts::kWorkingFolderNotReady, false},
    };
    for (const Case& c : cases) {
        for (const bool sign : {false, true}) {
            SCOPED_TRACE(std::string(c.name) + (sign ? ", 已完成簽章" : ", 產生 SSL 憑證"));
            FolderJob job(c.host, c.folder, c.laidAtStart);
            // A completion's files, so that only the folder stops it.
            job.world.files.addFile(job.world.host.join(c.folder, "server.crt"), "-----BEGIN CERTIFICATE-----\n");
            const auto operationsBefore = job.world.files.operations().size();

            if (sign) {
                job.handlers.cmd_Sign_Click();
            } else {
                job.handlers.cmd_Create_Click();
            }

            ASSERT_EQ(job.world.window.messages().size(), 1u);
            EXPECT_EQ(job.world.window.messages()[0].text, std::string(c.message) + "\r\n" + c.folder);
            EXPECT_EQ(job.world.window.messages()[0].style, kStyleWarning);
            EXPECT_TRUE(job.world.runner.calls().empty());
            EXPECT_EQ(job.world.files.operations().size(), operationsBefore) << "not even the output folder is made";
            EXPECT_TRUE(job.world.window.control(Control::cmd_Create).enabled);
            EXPECT_FALSE(job.handlers.runInProgress());
        }
    }
}

TEST(ProgramFolderCheck, OtherFoldersRunWithThePlainOrTheQuotedCommandLines) {
    struct Case {
        const char* name;
        const HostConventions& host;
        const char* folder;
        const char* firstCommand;
    };
    const Case cases[] = {
        {"plain Windows folder", HostConventions::windows(), "C:\\P",
         R"(C:\P\openssl.exe genrsa -des3 -out ca.key 2048)"},
        {"every character that quotes keep literal", HostConventions::windows(), "C:\\測試 資料夾 (1)&2",
         R"(""C:\測試 資料夾 (1)&2\openssl.exe" genrsa -des3 -out ca.key 2048")"},
        {"the same characters alone", HostConventions::windows(), "C:\\a^b!c",
         R"(""C:\a^b!c\openssl.exe" genrsa -des3 -out ca.key 2048")"},
        {"characters outside the ANSI code page: only cmd.exe reads the folder, in UTF-16", HostConventions::windows(),
         "C:\\Users\\测试\\Pellomir", R"(C:\Users\测试\Pellomir\openssl.exe genrsa -des3 -out ca.key 2048)"},
        {"POSIX quotes a percent sign", HostConventions::posix(), "/opt/100%",
         "/opt/100%/openssl genrsa -des3 -out ca.key 2048"},
        {"POSIX quotes a blank", HostConventions::posix(), "/home/a b/pellomir",
         "'/home/a b/pellomir/openssl' genrsa -des3 -out ca.key 2048"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FolderJob job(c.host, c.folder);

        job.handlers.cmd_Create_Click();

        ASSERT_FALSE(job.world.runner.calls().empty());
        EXPECT_EQ(job.world.runner.calls()[0].command, c.firstCommand);
    }
}

}  // namespace
}  // namespace pellomir::core
