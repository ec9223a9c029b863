// The window's table of controls, the message-box styles and the date entry's editing rules: the data
// and rules both windows are built from.
#include "core/window_layout.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "core/masked_date.h"
#include "core/message_box_style.h"
#include "tests/support/date_box_rows.h"

namespace pellomir::core {
namespace {

// Checks the layout table, the message-box style decoding and the date entry's editing model as
// plain data and rules, with no window opened. The layout tests look controls up by identifier and
// by name, then measure the rows against their containers and each other. The conversion and style
// tests walk local tables of inputs with expected results and print a row's description on
// failure, so a new case is usually a new row. MaskedDate keeps its text and selection between
// calls, so the order of the edits in its tests is part of what they check.
constexpr Control kEveryControl[] = {
    Control::cmb_MaxLen, Control::meb_EndDate,  Control::txt_URL,     Control::txt_SavePath, Control::opt_Type0,
    Control::opt_Type1,  Control::txt_SrvReq,   Control::chk_AutoReq, Control::cmd_Create,   Control::cmd_Sign,
    Control::cmd_Cancel, Control::lab_Quillmar, Control::fae_Main,    Control::lab_Status,
};

bool overlap(const TwipRect& a, const TwipRect& b) {
    return a.left < b.left + b.width && b.left < a.left + a.width && a.top < b.top + b.height &&
           b.top < a.top + a.height;
}

TEST(WindowLayout, EveryControlTheRunsAddressHasItsOwnRow) {
    std::set<std::string_view> names;
    for (Control control : kEveryControl) {
        const ControlLayout& row = layoutOf(control);
        EXPECT_EQ(row.control, control) << row.name;
        // Compares addresses, so both lookups have to lead to the same row in the table; a copy
        // with equal fields would fail.
        EXPECT_EQ(layoutNamed(row.name), &row);
        names.insert(row.name);
    }
    // The set drops duplicates, so a name shared by two controls leaves fewer names than the list
    // has controls.
    EXPECT_EQ(names.size(), std::size(kEveryControl));
    EXPECT_EQ(layoutNamed("lab_Title(1)"), nullptr) << "the title labels have no element 1";
}

TEST(WindowLayout, ControlsFitTheirContainerWithoutOverlapping) {
    const TwipRect client{0, 0, kClientWidthTwips, kClientHeightTwips};
    const TwipRect frame = layoutOf(Control::fae_Main).place;
    for (const ControlLayout& row : kControls) {
        // Controls inside the frame have places relative to the frame's own corner, so their
        // container starts at 0, 0 and takes only the frame's size.
        const TwipRect within = row.insideFrame ? TwipRect{0, 0, frame.width, frame.height} : client;
        EXPECT_GE(row.place.left, within.left) << row.name;
        EXPECT_GE(row.place.top, within.top) << row.name;
        // Both containers start at 0, which lets their width stand for the right edge here and
        // their height for the bottom edge below.
        EXPECT_LE(row.place.left + row.place.width, within.width) << row.name;
        EXPECT_LE(row.place.top + row.place.height, within.height) << row.name;
        for (const ControlLayout& other : kControls) {
            // Only rows of the same container are compared, since places in the frame and in the
            // client area count from different corners. The address test keeps a row from being
            // compared with itself.
            if (&other != &row && other.insideFrame == row.insideFrame) {
                EXPECT_FALSE(overlap(row.place, other.place)) << row.name << " and " << other.name;
            }
        }
    }
}

// An inch has 1440 twips, so pixels are twips * dpi / 1440, rounded to the nearest whole number. A
// height of 435 at 144 dpi gives 43.5 and so 44; 7 twips at 96 dpi give about 0.47 and so 0.
TEST(WindowLayout, TwipsBecomePixelsAtTheDisplaysDensity) {
    const struct {
        const char* what;
        double twips;
        int dpi;
        int pixels;
    } rows[] = {
        {"15 twips are a pixel at 96 dpi", 15, 96, 1},
        {"the client width at 96 dpi", kClientWidthTwips, 96, 376},
        {"half a pixel and more rounds up", 8, 96, 1},
        {"less than half a pixel rounds down", 7, 96, 0},
        {"the client width at 120 dpi", kClientWidthTwips, 120, 470},
        {"a button's height at 144 dpi", 435, 144, 44},
        {"a negative edge", -105, 96, -7},
    };
    for (const auto& row : rows) {
        EXPECT_EQ(pixelsOf(row.twips, row.dpi), row.pixels) << row.what;
    }
    // The way back, with 96 dpi when no density is given: 376 * 1440 / 96 = 5640. The results are
    // whole numbers, so comparing doubles exactly works.
    EXPECT_EQ(twipsOf(376), 5640.0);
    EXPECT_EQ(twipsOf(470, 120), 5640.0);
}

// A style is a sum of fields: the button set in the low four bits, then the icon in steps of 16,
// then the default button in steps of 256. So 36 + 256 is icon 32 (question), set 4 (Yes and No)
// and the second button as default, No. The icon must be read as a whole field, because a warning,
// 48, contains the bits of both 16 and 32.
TEST(MessageBoxStyle, StylesGiveTheirIconButtonsDefaultAndDismissal) {
    using enum MessageButton;
    const struct {
        const char* what;
        int style;
        MessageIcon icon;
        std::vector<MessageButton> buttons;
        MessageButton byEnter;
        int dismissal;
    } rows[] = {
        {"the close question", 36, MessageIcon::question, {yes, no}, yes, 7},
        {"a question that Enter answers No", 36 + 256, MessageIcon::question, {yes, no}, no, 7},
        {"a warning", 48, MessageIcon::warning, {ok}, ok, 1},
        {"an information", 64, MessageIcon::information, {ok}, ok, 1},
        {"a plain box", 0, MessageIcon::none, {ok}, ok, 1},
        {"an error with OK and Cancel", 17, MessageIcon::critical, {ok, cancel}, ok, 2},
        {"Yes, No and Cancel", 35, MessageIcon::question, {yes, no, cancel}, yes, 2},
        {"Yes, No and Cancel, the third the default", 35 + 512, MessageIcon::question, {yes, no, cancel}, cancel, 2},
        {"a default beyond the buttons is the first", 36 + 512, MessageIcon::question, {yes, no}, yes, 7},
        {"Retry and Cancel", 53, MessageIcon::warning, {retry, cancel}, retry, 2},
        {"Abort, Retry and Ignore", 2, MessageIcon::none, {abort, retry, ignore}, abort, 2},
        {"a modality bit does not change the box", 36 + 4096, MessageIcon::question, {yes, no}, yes, 7},
    };
    for (const auto& row : rows) {
        EXPECT_EQ(iconOfStyle(row.style), row.icon) << row.what;
        const auto buttons = buttonsOfStyle(row.style);
        // Copied into a vector so that order counts as well as content; the default button is
        // chosen by its position.
        EXPECT_EQ(std::vector<MessageButton>(buttons.begin(), buttons.end()), row.buttons) << row.what;
        EXPECT_EQ(defaultButtonOfStyle(row.style), row.byEnter) << row.what;
        // The code for a box closed without pressing a button: 2 for the sets with Cancel and for
        // Abort, Retry and Ignore, 7 for Yes and No, 1 for OK alone.
        EXPECT_EQ(codeOfDismissal(row.style), row.dismissal) << row.what;
    }
    EXPECT_EQ(static_cast<int>(yes), kButtonYes);
    EXPECT_EQ(static_cast<int>(no), kButtonNo);
    EXPECT_EQ(static_cast<int>(ok), kButtonOk);
    EXPECT_EQ(kStyleQuestionYesNoDefaultNo, 36 + 256);
}

// The model of the date box through the table both real windows are held against.
TEST(MaskedDate, EveryEditOfTheDateBoxTable) {
    using Kind = testing::DateBoxStep::Kind;
    for (const testing::DateBoxRow& row : testing::dateBoxRows()) {
        SCOPED_TRACE(row.what);
        MaskedDate date;
        date.setText(row.start);
        for (const testing::DateBoxStep& step : row.steps) {
            switch (step.kind) {
                case Kind::select:
                    date.select(step.from, step.to);
                    break;
                case Kind::type:
                    // Typing goes in one code point at a time, as keys arrive, while a paste hands
                    // over the whole text in one call.
                    for (char32_t c : testing::codePointsOf(step.text)) {
                        date.type(c);
                    }
                    break;
                case Kind::paste:
                    date.paste(testing::codePointsOf(step.text));
                    break;
                case Kind::backspace:
                    for (int i = 0; i < step.times; ++i) {
                        date.backspace();
                    }
                    break;
                case Kind::erase:
                    date.erase();
                    break;
                case Kind::leave:
                    date.closeField();
                    break;
            }
        }
        EXPECT_EQ(date.text(), row.shown);
        // Both ends are held against the one caret value, so each row of the table has to finish
        // with an empty selection.
        EXPECT_EQ(date.selectionBegin(), row.caret);
        EXPECT_EQ(date.selectionEnd(), row.caret);
    }
}

TEST(MaskedDate, OnlyTakenCharactersReportATakenKey) {
    MaskedDate date;
    EXPECT_FALSE(date.type(U'x'));
    EXPECT_FALSE(date.type(U'/')) << "nothing to end at the start";
    // A fullwidth digit two, as an East Asian input method can produce, is taken as a digit. It
    // also gives the separator typed next a field to end.
    EXPECT_TRUE(date.type(U'\uFF12'));
    EXPECT_TRUE(date.type(U'-'));
    date.setText("2029/02/28");
    // Positions 5 to 7 cover the month, 02, in 2029/02/28.
    date.select(5, 7);
    EXPECT_FALSE(date.type(U'/')) << "a separator over a selection ends no field";
    EXPECT_EQ(date.text(), "2029/02/28");
    // The text has ten characters, so position 10 is the caret behind the last one.
    date.select(10, 10);
    EXPECT_FALSE(date.type(U'1')) << "no place left";
}

TEST(MaskedDate, SetTextFillsThePlaces) {
    MaskedDate date;
    const struct {
        const char* given;
        const char* shown;
    } texts[] = {{"2029/02/28", "2029/02/28"}, {"", "____/__/__"}, {"20290228", "2029/02/28"}, {"2029", "2029/__/__"}};
    // One object takes all the texts in turn, so the rows after the first also show that nothing
    // of the earlier date stays behind.
    for (const auto& row : texts) {
        date.setText(row.given);
        EXPECT_EQ(date.text(), row.shown) << row.given;
    }
}

}  // namespace
}  // namespace pellomir::core
