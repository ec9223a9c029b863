// The main window as data: every control with its kind, caption, place and size in twips, in tab
// order, and the window's own measures. The Qt and the Win32 windows are both built from it.
#pragma once

#include <array>
#include <optional>
#include <string_view>

#include "core/texts.h"
#include "core/window_ops.h"

namespace pellomir::core {

// 1440 twips make an inch, so at the design's 96 dots per inch 15 twips make one pixel.
inline constexpr int kTwipsPerInch = 1440;
inline constexpr int kDesignDpi = 96;

int pixelsOf(double twips, int dpi = kDesignDpi);
double twipsOf(int pixels, int dpi = kDesignDpi);

// The client area, and the frame it was laid out for: 45 at the sides and bottom, 330 for the title
// bar and the top frame together. Both add up to the outer size that the start-up step sets.
inline constexpr int kClientWidthTwips = 5640;
inline constexpr int kClientHeightTwips = 4950;
inline constexpr int kDesignedSideFrameTwips = 45;
inline constexpr int kDesignedTopFrameTwips = 330;

// The window's font: 8.25 points, regular.
inline constexpr double kFontPoints = 8.25;

// The entries' and some labels' text is blue: core::readableBlue (text_colour.h) on the scheme's
// background.

enum class ControlKind {
    comboBox,       // an edit field with a drop-down list, not sorted
    maskedDate,     // the date entry: ten places, digits in the eight "#" of "####/##/##"
    textBox,        // one line
    multiLineText,  // Enter starts a new line; no wrapping, both scroll bars
    optionButton,
    checkBox,
    pushButton,
    label,
    frame,
};

// Labels and the frame have a place in the tab order but never take the focus.
constexpr bool takesFocus(ControlKind kind) {
    return kind != ControlKind::label && kind != ControlKind::frame;
}

struct TwipRect {
    int left = 0;
    int top = 0;
    int width = 0;
    int height = 0;
    friend bool operator==(const TwipRect&, const TwipRect&) = default;
};

struct ControlLayout {
    std::string_view name;  // the control's name, with an array element's index: "opt_Type(0)"
    ControlKind kind;
    std::optional<Control> control;  // how the runs address it, where they do
    bool insideFrame;                // inside fae_Main, placed relative to the frame
    std::string_view caption;        // the text at creation
    TwipRect place;
    bool blueText = false;
    bool centred = false;
    bool helpPointer = false;  // the arrow with a question mark over it
};

// Every control of the window, in tab order. Every control starts enabled and visible.
inline constexpr std::array<ControlLayout, 18> kControls{{
    {"cmb_MaxLen", ControlKind::comboBox, Control::cmb_MaxLen, false, "", {1080, 90, 1155, 315}, true},
    {"meb_EndDate", ControlKind::maskedDate, Control::meb_EndDate, false, "", {3450, 90, 1155, 285}, true},
    {"txt_URL", ControlKind::textBox, Control::txt_URL, false, "", {1080, 510, 4395, 285}, true},
    {"txt_SavePath", ControlKind::textBox, Control::txt_SavePath, false, "", {1080, 900, 4395, 285}, true},
    {"opt_Type(0)",
     ControlKind::optionButton,
     Control::opt_Type0,
     false,
     texts::kOptionClientOnly,
     {150, 1350, 1455, 195}},
    {"opt_Type(1)",
     ControlKind::optionButton,
     Control::opt_Type1,
     false,
     texts::kOptionClientAndServer,
     {1710, 1350, 2325, 195}},
    {"txt_SrvReq", ControlKind::multiLineText, Control::txt_SrvReq, true, "", {90, 270, 5205, 1485}, true},
    {"chk_AutoReq", ControlKind::checkBox, Control::chk_AutoReq, true, texts::kCheckAutoRequest, {90, 1860, 1635, 195}},
    {"cmd_Create", ControlKind::pushButton, Control::cmd_Create, false, texts::kButtonCreate, {120, 4320, 1365, 435}},
    {"cmd_Sign", ControlKind::pushButton, Control::cmd_Sign, false, texts::kButtonSign, {1500, 4320, 1365, 435}},
    {"cmd_Cancel", ControlKind::pushButton, Control::cmd_Cancel, false, texts::kButtonClose, {2880, 4320, 1365, 435}},
    {"lab_Quillmar",
     ControlKind::label,
     Control::lab_Quillmar,
     false,
     texts::kMakerLink,
     {4320, 4440, 1155, 195},
     true,
     true,
     true},
    {"lab_Title(0)", ControlKind::label, std::nullopt, false, texts::kTitleKeyLength, {150, 150, 915, 195}},
    {"lab_Title(2)", ControlKind::label, std::nullopt, false, texts::kTitleAddress, {150, 570, 915, 195}},
    {"lab_Title(3)", ControlKind::label, std::nullopt, false, texts::kTitleSavePath, {150, 960, 915, 195}},
    {"fae_Main", ControlKind::frame, Control::fae_Main, false, texts::kFrameRequest, {120, 1680, 5385, 2175}},
    {"lab_Status", ControlKind::label, Control::lab_Status, false, "", {150, 3960, 5355, 195}, true, true},
    {"lab_Title(4)", ControlKind::label, std::nullopt, false, texts::kTitleEndDate, {2520, 150, 915, 195}},
}};

// The maker link is a label that the keyboard reaches too.
constexpr bool takesFocus(const ControlLayout& row) {
    return takesFocus(row.kind) || row.control == Control::lab_Quillmar;
}

// The caption that names each entry for a screen reader: the title beside it, or the frame around it.
struct EntryCaption {
    Control entry;
    std::string_view captionControl;  // the name of the control whose caption it is
};
inline constexpr std::array<EntryCaption, 5> kEntryCaptions{{
    {Control::cmb_MaxLen, "lab_Title(0)"},
    {Control::meb_EndDate, "lab_Title(4)"},
    {Control::txt_URL, "lab_Title(2)"},
    {Control::txt_SavePath, "lab_Title(3)"},
    {Control::txt_SrvReq, "fae_Main"},
}};

// The table's row of a control the runs address; every Control has one.
const ControlLayout& layoutOf(Control control);
// The row of the control with that name, or nothing.
const ControlLayout* layoutNamed(std::string_view name);

}  // namespace pellomir::core
