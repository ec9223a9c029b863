// What the runs need of the main window. frmMain provides it over its widgets, the tests over a model
// of the controls. Reads that can fail give nothing, so that a test which cannot be evaluated runs the
// step it guards.
#pragma once

#include <optional>
#include <string>

#include "platform/services.h"

namespace pellomir::core {

enum class Control {
    cmb_MaxLen,
    meb_EndDate,
    txt_URL,
    txt_SavePath,
    opt_Type0,
    opt_Type1,
    txt_SrvReq,
    chk_AutoReq,
    cmd_Create,
    cmd_Sign,
    cmd_Cancel,
    lab_Quillmar,
    fae_Main,
    lab_Status,
};

enum class MousePointer { normal = 0, hourglass = 11 };

// Message box styles: icon plus buttons, as the Windows codes add them up.
inline constexpr int kStyleQuestionYesNo = 36;
// The same question with its second button, No, as the default: Enter does not go on.
inline constexpr int kStyleQuestionYesNoDefaultNo = 36 + 256;
inline constexpr int kStyleWarning = 48;
inline constexpr int kStyleInformation = 64;

// Button codes a message box returns.
inline constexpr int kButtonOk = 1;
inline constexpr int kButtonYes = 6;
inline constexpr int kButtonNo = 7;

inline constexpr int kUnchecked = 0;
inline constexpr int kChecked = 1;

// Outer geometry of the window, in twips (15 twips make one pixel at 96 dpi).
struct WindowRect {
    double left = 0;
    double top = 0;
    double width = 0;
    double height = 0;
};

struct ScreenSize {
    double width = 0;
    double height = 0;
};

class WindowOps : public platform::EventPump {
public:
    // The text of cmb_MaxLen, meb_EndDate (all ten places), txt_URL, txt_SavePath or txt_SrvReq.
    virtual std::optional<std::string> text(Control entry) = 0;
    virtual void setText(Control entry, const std::string& text) = 0;
    // Whether opt_Type0 or opt_Type1 is selected.
    virtual std::optional<bool> isSelected(Control option) = 0;
    // The value of chk_AutoReq: 0, 1, or 2 for grayed.
    virtual std::optional<int> checkValue(Control checkBox) = 0;
    // Selects an option; the other is cleared and the option's click handler runs before this returns.
    virtual void selectOption(Control option) = 0;

    // The key-length list of cmb_MaxLen.
    virtual void clearList() = 0;
    virtual void appendToList(const std::string& entry) = 0;
    virtual void selectListEntry(int position) = 0;

    virtual void setStatusText(const std::string& text) = 0;
    virtual void setStatusBold(bool bold) = 0;
    virtual void setMousePointer(MousePointer pointer) = 0;
    virtual void setEnabled(Control control, bool enabled) = 0;
    virtual void setFocus(Control control) = 0;
    // A modal box under the application title; returns the code of the button chosen.
    virtual int messageBox(const std::string& text, int style) = 0;
    // The same box with `details` (lines ended by CR LF) in a part of its own that scrolls: the whole of
    // a list that the text shows only the start of.
    virtual int messageBoxWithDetails(const std::string& text, const std::string& details, int style) = 0;

    virtual std::optional<ScreenSize> screenSize() = 0;
    virtual std::optional<WindowRect> outerGeometry() = 0;
    virtual void setOuterLeft(double twips) = 0;
    virtual void setOuterTop(double twips) = 0;
    virtual void setOuterWidth(double twips) = 0;
    virtual void setOuterHeight(double twips) = 0;

    // Closes the window; with no window left the program ends.
    virtual void unload() = 0;
    // The save-file dialog: the full path of the name the user confirmed, nothing when cancelled.
    virtual std::optional<std::string> showSaveDialog(const std::string& fileName, const std::string& filter) = 0;
};

}  // namespace pellomir::core
