#include "core/entry_checks.h"

#include <gtest/gtest.h>

#include "core/texts.h"
#include "tests/support/fake_services.h"

namespace pellomir::core {
namespace {

using platform::HostConventions;
using testing::FakeWorld;

// A job with every entry filled so that all checks pass.
struct Job {
    Job() {
        world.files.addFolder("C:\\Certs");
        world.window.type(Control::cmb_MaxLen, "1024");
        world.window.type(Control::meb_EndDate, "2027/12/20");
        world.window.type(Control::txt_URL, "www.example.com");
        world.window.type(Control::txt_SavePath, "C:\\Certs");
        world.window.control(Control::opt_Type0).selected = true;
    }

    Environment environment() { return {world.window, world.services, world.host, "C:\\Pellomir"}; }

    std::optional<CheckedEntries> create() {
        RunContext run(environment());
        return checkEntriesForCreate(run);
    }
    std::optional<CheckedEntries> sign() {
        RunContext run(environment());
        return checkEntriesForSign(run);
    }

    void expectRefused(std::string_view message, Control focus) {
        ASSERT_EQ(world.window.messages().size(), 1u);
        EXPECT_EQ(world.window.messages()[0].text, message);
        EXPECT_EQ(world.window.messages()[0].style, kStyleWarning);
        EXPECT_EQ(world.window.focus(), focus);
    }

    FakeWorld world;
};

class EntryChecks : public ::testing::Test, public Job {};

TEST_F(EntryChecks, PassingEntriesGiveHostNameAndCreateTheOutputFolder) {
    world.window.setStatusText("earlier text");
    const auto checked = create();
    ASSERT_TRUE(checked);
    EXPECT_EQ(checked->hostName, "www.example.com");
    EXPECT_EQ(checked->outputFolder, "C:\\Certs\\www.example.com");
    EXPECT_TRUE(world.files.exists("C:\\Certs\\www.example.com"));
    EXPECT_EQ(world.window.statusText(), "");
    EXPECT_TRUE(world.window.messages().empty());
}

TEST_F(EntryChecks, EachMissingEntryHasItsMessageAndFocus) {
    struct Case {
        const char* name;
        Control entry;
        const char* text;
        std::string_view message;
        Control focus;
    };
    const Case cases[] = {
        {"empty date", Control::meb_EndDate, "____/__/__", texts::kMissingEndDate, Control::meb_EndDate},
        {"blank address", Control::txt_URL, "   ", texts::kMissingAddress, Control::txt_URL},
        {"empty address", Control::txt_URL, "", texts::kMissingAddress, Control::txt_URL},
        {"blank save folder", Control::txt_SavePath, " \t ", texts::kMissingSavePath, Control::txt_SavePath},
        {"typed key length", Control::cmb_MaxLen, "1024 -aes", texts::kKeyLengthNotNumber, Control::cmb_MaxLen},
        {"empty key length", Control::cmb_MaxLen, "", texts::kKeyLengthNotNumber, Control::cmb_MaxLen},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Job fixture;
        fixture.world.window.type(c.entry, c.text);
        EXPECT_FALSE(fixture.create());
        fixture.expectRefused(c.message, c.focus);
    }
}

TEST_F(EntryChecks, UnreadableEntriesFailTheirCheck) {
    for (Control entry : {Control::meb_EndDate, Control::txt_URL, Control::txt_SavePath, Control::cmb_MaxLen}) {
        SCOPED_TRACE(testing::controlName(entry));
        Job fixture;
        fixture.world.window.failReadsOf(entry);
        EXPECT_FALSE(fixture.create());
        EXPECT_EQ(fixture.world.window.focus(), entry);
    }
}

TEST_F(EntryChecks, PartlyFilledDatePasses) {
    world.window.type(Control::meb_EndDate, "2027/1_/__");
    EXPECT_TRUE(create());
}

TEST_F(EntryChecks, AddressAndSaveFolderAreWrittenBackTrimmed) {
    world.window.type(Control::txt_URL, " \u3000Www.Example.com\t ");
    world.window.type(Control::txt_SavePath, "  C:\\Certs\\  ");
    const auto checked = create();
    ASSERT_TRUE(checked);
    EXPECT_EQ(world.window.control(Control::txt_URL).text, "Www.Example.com");
    EXPECT_EQ(world.window.control(Control::txt_SavePath).text, "C:\\Certs");
    EXPECT_EQ(checked->outputFolder, "C:\\Certs\\www.example.com");
}

TEST_F(EntryChecks, RequestIsNeededOnlyForClientAndServer) {
    world.window.type(Control::txt_SrvReq, "");
    EXPECT_TRUE(create()) << "client only does not look at the request";

    struct Case {
        const char* name;
        const char* request;
        int autoRequest;
        bool passes;
    };
    const Case cases[] = {
        {"no request, not ticked", "", 0, false},
        {"no request, grayed", "", 2, false},
        {"no request, ticked", "", 1, true},
        {"blank request counts", "   ", 0, true},
        {"pasted request", "-----BEGIN CERTIFICATE REQUEST-----", 0, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Job fixture;
        fixture.world.window.pick(Control::opt_Type1);
        fixture.world.window.type(Control::txt_SrvReq, c.request);
        fixture.world.window.tick(c.autoRequest);
        EXPECT_EQ(fixture.create().has_value(), c.passes);
        if (!c.passes) {
            fixture.expectRefused(texts::kMissingRequest, Control::txt_SrvReq);
            EXPECT_TRUE(fixture.world.files.exists("C:\\Certs\\www.example.com"))
                << "the output folder made before the request check stays";
        }
    }
}

TEST_F(EntryChecks, HostNamesFromAddresses) {
    struct Case {
        const char* address;
        const char* host;
    };
    const Case cases[] = {
        {"www.example.com", "www.example.com"},
        {"HTTP://WWW.Example.COM", "www.example.com"},
        {"https://shop.example.com", "shop.example.com"},
        {"http://https://a.example", "a.example"},
        {"https://http://a.example", "http://a.example"},
        {"http://", ""},
        {"example.com/", "example.com/"},
        {"example.com:8443/path", "example.com:8443/path"},
        {"ftp://example.com", "ftp://example.com"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(hostNameOf(c.address), c.host) << c.address;
    }
}

TEST_F(EntryChecks, OutputFoldersFromSaveFoldersOnBothHosts) {
    struct Case {
        const char* name;
        const HostConventions& host;
        const char* saveFolder;
        const char* writtenBack;
        const char* outputFolder;
    };
    const Case cases[] = {
        {"windows folder", HostConventions::windows(), "C:\\Certs", "C:\\Certs", "C:\\Certs\\a.example"},
        {"windows drive root", HostConventions::windows(), "D:\\", "D:", "D:\\a.example"},
        {"windows two separators", HostConventions::windows(), "C:\\Certs\\\\", "C:\\Certs\\",
         "C:\\Certs\\\\a.example"},
        {"windows lone separator", HostConventions::windows(), "\\", "", "\\a.example"},
        {"windows slash is no separator", HostConventions::windows(), "C:\\Certs/", "C:\\Certs/",
         "C:\\Certs/\\a.example"},
        {"posix folder", HostConventions::posix(), "/home/me/certs/", "/home/me/certs", "/home/me/certs/a.example"},
        {"posix root", HostConventions::posix(), "/", "", "/a.example"},
        {"posix backslash is no separator", HostConventions::posix(), "/tmp\\", "/tmp\\", "/tmp\\/a.example"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FakeWorld world(c.host);
        world.window.type(Control::txt_URL, "A.Example");
        world.window.type(Control::txt_SavePath, c.saveFolder);
        RunContext run({world.window, world.services, world.host, "PF"});
        const auto checked = checkEntriesForSign(run);
        ASSERT_TRUE(checked);
        EXPECT_EQ(world.window.control(Control::txt_SavePath).text, c.writtenBack);
        EXPECT_EQ(checked->outputFolder, c.outputFolder);
    }
}

TEST_F(EntryChecks, ExistingNamesAreNotCreatedAgain) {
    world.files.addFile("C:\\Certs\\www.example.com", "a file of that name");
    ASSERT_TRUE(create());
    EXPECT_TRUE(world.files.operations().empty());
    EXPECT_FALSE(world.files.exists("C:\\Certs\\www.example.com\\x"));
}

TEST_F(EntryChecks, OutputFolderIsMadeOneLevelOnly) {
    world.window.type(Control::txt_SavePath, "C:\\Missing\\Deeper");
    ASSERT_TRUE(create()) << "a folder that cannot be made is not reported here";
    EXPECT_FALSE(world.files.exists("C:\\Missing"));
}

TEST_F(EntryChecks, SigningChecksSkipDateTypeAndStatus) {
    world.window.type(Control::meb_EndDate, "____/__/__");
    world.window.pick(Control::opt_Type1);
    world.window.type(Control::cmb_MaxLen, "not a number");
    world.window.setStatusText("kept");
    const auto checked = sign();
    ASSERT_TRUE(checked);
    EXPECT_EQ(world.window.statusText(), "kept");
    EXPECT_EQ(checked->outputFolder, "C:\\Certs\\www.example.com");
}

TEST_F(EntryChecks, SigningChecksReportAddressBeforeSaveFolder) {
    world.window.type(Control::txt_URL, "");
    world.window.type(Control::txt_SavePath, "");
    EXPECT_FALSE(sign());
    expectRefused(texts::kMissingAddress, Control::txt_URL);
}

}  // namespace
}  // namespace pellomir::core
