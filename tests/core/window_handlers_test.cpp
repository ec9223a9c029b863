#include "core/window_handlers.h"

#include <gtest/gtest.h>

#include "core/texts.h"
#include "tests/support/fake_services.h"

namespace pellomir::core {
namespace {

using platform::Date;
using platform::HostConventions;
using testing::FakeWorld;

// The window of a started program: the handlers wired to the model window as frmMain wires them.
struct StartedWindow {
    explicit StartedWindow(const HostConventions& host = HostConventions::windows()) : world(host) {
        world.window.onOptionClick = [this](int index) { handlers.opt_Type_Click(index); };
    }

    FakeWorld world;
    WindowHandlers handlers{{world.window, world.services, world.host, "C:\\Pellomir"}, "https://maker.example/"};
};

TEST(StartUp, ProposesTheDefaults) {
    StartedWindow started;
    started.handlers.Form_Load();
    const auto& window = started.world.window;
    EXPECT_EQ(window.listEntries(), (std::vector<std::string>{"2048", "3072", "4096", "8192", "16384"}));
    EXPECT_EQ(window.control(Control::cmb_MaxLen).text, "2048");
    EXPECT_EQ(window.control(Control::meb_EndDate).text, "2027/12/20");
    EXPECT_TRUE(window.control(Control::opt_Type0).selected);
    EXPECT_FALSE(window.control(Control::opt_Type1).selected);
    EXPECT_FALSE(window.control(Control::fae_Main).enabled) << "selecting option 0 runs its handler";
    for (Control entry : {Control::txt_URL, Control::txt_SavePath, Control::txt_SrvReq}) {
        EXPECT_EQ(window.control(entry).text, "") << testing::controlName(entry);
    }
    EXPECT_EQ(window.control(Control::chk_AutoReq).value, kUnchecked);
    EXPECT_EQ(window.statusText(), "");
    EXPECT_FALSE(window.statusBold());
    EXPECT_EQ(window.pointer(), MousePointer::normal);
    EXPECT_FALSE(window.focus()) << "start-up sets no focus";
    EXPECT_TRUE(window.messages().empty());
    ASSERT_TRUE(window.outer);
    EXPECT_EQ(window.outer->width, 5730);
    EXPECT_EQ(window.outer->height, 5325);
}

TEST(StartUp, CentresWithTheSizeTheWindowHadBeforeResizing) {
    StartedWindow started;
    started.world.window.screen = ScreenSize{19200, 14400};
    started.world.window.outer = WindowRect{0, 0, 5640, 5000};
    started.handlers.Form_Load();
    EXPECT_EQ(started.world.window.outer->left, (19200 - 5640) / 2);
    EXPECT_EQ(started.world.window.outer->top, (14400 - 5000) / 2);
    EXPECT_EQ(started.world.window.outer->width, 5730);
}

TEST(StartUp, UnreadableGeometryLeavesThePlaceButStillSizes) {
    StartedWindow started;
    started.world.window.screen.reset();
    started.world.window.outer = WindowRect{33, 44, 100, 100};
    started.handlers.Form_Load();
    EXPECT_EQ(started.world.window.outer->left, 33);
    EXPECT_EQ(started.world.window.outer->top, 44);
    EXPECT_EQ(started.world.window.outer->height, 5325);
    EXPECT_EQ(started.world.window.control(Control::cmb_MaxLen).text, "2048");
}

TEST(StartUp, CentringRoundsHalfToEvenThenHalvesTowardZero) {
    struct Case {
        double screen;
        double window;
        long edge;
    };
    const Case cases[] = {
        {5745, 5730, 7},   {5715, 5730, -7},  {5760, 5730, 15},   {5730, 5730, 0},
        {5731, 5730, 0},   {5732.5, 5730, 1}, {5733.5, 5730, 2},  {5730.5, 5730, 0},
        {5731.5, 5730, 1}, {5729.5, 5730, 0}, {5728.5, 5730, -1}, {19200, 5730, 6735},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(centredEdge(c.screen, c.window), c.edge) << c.screen << " - " << c.window;
    }
}

TEST(StartUp, ExpiryDateIsOneCalendarYearAhead) {
    struct Case {
        Date today;
        const char* proposed;
    };
    const Case cases[] = {
        {{2026, 12, 20}, "2027/12/20"}, {{2024, 2, 29}, "2025/02/28"},  {{2027, 2, 28}, "2028/02/28"},
        {{2026, 1, 5}, "2027/01/05"},   {{2099, 12, 31}, "2100/12/31"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(proposedEndDate(c.today), c.proposed);
    }
}

TEST(WindowCommands, CloseAsksAndUnloadsOnlyOnYes) {
    StartedWindow started;
    started.world.window.type(Control::txt_URL, "kept");
    started.world.window.answerNext(kButtonNo);
    started.handlers.cmd_Cancel_Click();
    ASSERT_EQ(started.world.window.messages().size(), 1u);
    EXPECT_EQ(started.world.window.messages()[0].text, texts::kCloseQuestion);
    EXPECT_EQ(started.world.window.messages()[0].style, kStyleQuestionYesNo);
    EXPECT_FALSE(started.world.window.isGone());
    EXPECT_EQ(started.world.window.control(Control::txt_URL).text, "kept");

    started.world.window.answerNext(kButtonYes);
    started.handlers.cmd_Cancel_Click();
    EXPECT_TRUE(started.world.window.isGone());
}

TEST(WindowCommands, OptionsEnableAndDisableTheRequestFrame) {
    StartedWindow started;
    auto& window = started.world.window;
    window.pick(Control::opt_Type0);
    EXPECT_FALSE(window.control(Control::fae_Main).enabled);
    window.pick(Control::opt_Type1);
    EXPECT_TRUE(window.control(Control::fae_Main).enabled);
    window.pick(Control::opt_Type1);
    EXPECT_TRUE(window.control(Control::fae_Main).enabled);
    started.handlers.opt_Type_Click(2);
    EXPECT_TRUE(window.control(Control::fae_Main).enabled) << "another index changes nothing";
}

TEST(WindowCommands, SavePickerTakesEverythingBeforeTheLastSeparator) {
    struct Case {
        const char* name;
        const HostConventions& host;
        std::optional<std::string> picked;
        const char* before;
        const char* after;
    };
    const Case cases[] = {
        {"folder", HostConventions::windows(), "C:\\Certs\\Site\\Save Path.dir", "", "C:\\Certs\\Site"},
        {"drive root", HostConventions::windows(), "D:\\Save Path.dir", "old", "D:"},
        {"only separator first", HostConventions::windows(), "\\Save Path.dir", "old", ""},
        {"other name typed", HostConventions::windows(), "C:\\Certs\\anything.txt", "", "C:\\Certs"},
        {"cancelled", HostConventions::windows(), std::nullopt, "old", "old"},
        {"cancelled while empty", HostConventions::windows(), std::nullopt, "", ""},
        {"no separator", HostConventions::windows(), "Save Path.dir", "old", "old"},
        {"posix folder", HostConventions::posix(), "/home/me/certs/Save Path.dir", "", "/home/me/certs"},
        {"posix root", HostConventions::posix(), "/Save Path.dir", "old", ""},
        {"posix keeps backslashes", HostConventions::posix(), "/tmp/a\\b/Save Path.dir", "", "/tmp/a\\b"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        StartedWindow started(c.host);
        auto& window = started.world.window;
        window.type(Control::txt_SavePath, c.before);
        window.savedName = c.picked;
        started.handlers.txt_SavePath_DblClick();
        EXPECT_EQ(window.control(Control::txt_SavePath).text, c.after);
        ASSERT_EQ(window.dialogsShown.size(), 1u);
        EXPECT_EQ(window.dialogsShown[0].first, texts::kSavePickerFileName);
        EXPECT_EQ(window.dialogsShown[0].second, texts::kSavePickerFilter);
    }
}

TEST(WindowCommands, MakerLinkOpensTheAddressAndChangesNothing) {
    for (bool opens : {true, false}) {
        StartedWindow started;
        started.handlers.Form_Load();
        started.world.shell.succeeds = opens;
        const auto logBefore = started.world.window.log().size();
        started.handlers.lab_Quillmar_Click();
        EXPECT_EQ(started.world.shell.opened, std::vector<std::string>{"https://maker.example/"});
        EXPECT_EQ(started.world.window.log().size(), logBefore);
        EXPECT_TRUE(started.world.window.messages().empty());
    }
}

}  // namespace
}  // namespace pellomir::core
