// The texts of the window as the product's design writes them, held against the window's table of
// controls and against what the runs show in the model window.
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "core/texts.h"
#include "core/window_handlers.h"
#include "core/window_layout.h"
#include "tests/support/fake_services.h"
#include "tests/support/window_texts.h"

namespace pellomir::core {
namespace {

using platform::HostConventions;
using testing::TextKind;
using testing::windowTexts;

TEST(WindowTexts, CaptionsAndTitleAreTheDesignsOwn) {
    for (const testing::WindowText& row : windowTexts()) {
        SCOPED_TRACE(row.where);
        if (row.kind == TextKind::caption) {
            const ControlLayout* control = layoutNamed(row.where);
            ASSERT_NE(control, nullptr);
            EXPECT_EQ(control->caption, row.text);
        } else if (row.kind == TextKind::title) {
            EXPECT_EQ(texts::kApplicationTitle, row.text);
        }
    }
}

// Each message shown by the click of its scenario, and every status line shown by one of the runs,
// on both hosts.
TEST(WindowTexts, MessagesAndStatusLinesAreTheDesignsOwn) {
    for (const HostConventions* host : {&HostConventions::windows(), &HostConventions::posix()}) {
        SCOPED_TRACE(host->kind == HostConventions::Kind::windows ? "Windows" : "POSIX");
        const std::string programFolder =
            host->kind == HostConventions::Kind::windows ? "C:\\Pellomir" : "/opt/pellomir";
        const std::string saveFolder = host->kind == HostConventions::Kind::windows ? "C:\\certs" : "/certs";
        std::set<std::string> statuses;
        for (const testing::WindowText& row : windowTexts()) {
            if (row.kind != TextKind::message || !testing::shownOn(row, *host)) {
                continue;
            }
            SCOPED_TRACE(row.where);
            const auto scenarios = testing::scenariosShowing(row);
            for (const testing::TextScenario* showing : scenarios) {
                const testing::TextScenario& scenario = *showing;
                testing::FakeWorld world(*host);
                WindowHandlers handlers(
                    {world.window, world.services, world.host, programFolder, scenario.programFolderReady},
                    "https://maker.test/");
                testing::arrangeServices(world, scenario, programFolder, saveFolder,
                                         [&] { handlers.cmd_Sign_Click(); });
                world.window.onOptionClick = [&handlers](int index) { handlers.opt_Type_Click(index); };
                handlers.Form_Load();
                world.window.type(Control::cmb_MaxLen, scenario.keyLength);
                world.window.type(Control::meb_EndDate, scenario.endDate.empty() ? "____/__/__" : scenario.endDate);
                world.window.type(Control::txt_URL, scenario.address);
                world.window.type(Control::txt_SavePath, testing::saveFolderFor(scenario, *host, saveFolder));
                if (scenario.clientAndServer) {
                    world.window.pick(Control::opt_Type1);
                    world.window.tick(scenario.autoRequest ? kChecked : kUnchecked);
                    world.window.type(Control::txt_SrvReq, scenario.request);
                }
                for (int question = 0; question < 3; ++question) {
                    world.window.answerNext(scenario.answerYes ? kButtonYes : kButtonNo);
                }
                switch (scenario.button) {
                    case Control::cmd_Sign:
                        handlers.cmd_Sign_Click();
                        break;
                    case Control::cmd_Cancel:
                        handlers.cmd_Cancel_Click();
                        break;
                    default:
                        handlers.cmd_Create_Click();
                        break;
                }
                bool shown = false;
                for (const testing::RecordedMessage& message : world.window.messages()) {
                    shown = shown || testing::shows(message.text, row);
                }
                EXPECT_TRUE(shown) << "shown instead: "
                                   << (world.window.messages().empty() ? "" : world.window.messages().front().text);
                for (const std::string& status : world.window.logEntriesStartingWith("status:")) {
                    statuses.insert(status.substr(std::string("status:").size()));
                }
            }
            EXPECT_FALSE(scenarios.empty()) << "no click shows it";
        }
        for (const testing::WindowText& row : windowTexts()) {
            if (row.kind == TextKind::status && testing::shownOn(row, *host)) {
                EXPECT_TRUE(std::any_of(statuses.begin(), statuses.end(), [&row](const std::string& status) {
                    return testing::shows(status, row);
                })) << row.where;
            }
        }
    }
}

}  // namespace
}  // namespace pellomir::core
