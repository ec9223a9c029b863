// The main window over Win32 controls, built from the window's table of controls: the window
// operations the runs need, and the handlers, each a call into core::WindowHandlers.
#pragma once

#include <windows.h>

#include <array>
#include <optional>
#include <string>

#include "app/win32/message_loop.h"
#include "core/window_handlers.h"
#include "core/window_layout.h"
#include "core/window_ops.h"
#include "platform/host_conventions.h"
#include "platform/services.h"

namespace pellomir::app::win32 {

// A modal message box owned by `owner` (none: on its own) with the application title; the code of the
// button chosen, or the style's cancelling one when no box could be shown.
int showMessageBox(HWND owner, const std::string& text, int style);

class frmMain : public core::WindowOps {
public:
    // The id of a control, by its row of the window's table. The ids start above the dialog manager's
    // IDOK and IDCANCEL, which Enter and Esc send.
    static constexpr int kFirstControlId = 100;
    static constexpr int controlId(std::size_t row) { return kFirstControlId + static_cast<int>(row); }

    frmMain(HINSTANCE instance, platform::Services& services, const platform::HostConventions& host,
            std::string programFolder, std::string makerAddress);
    ~frmMain() override;
    frmMain(const frmMain&) = delete;
    frmMain& operator=(const frmMain&) = delete;

    HWND handle() const { return window_; }
    // The control of a row of the window's table; its index in kControls.
    HWND control(std::size_t row) const { return controls_[row]; }
    HWND control(core::Control control) const;
    // The dots per inch the window is laid out for.
    int dpi() const { return dpi_; }

    // Handlers.
    void Form_Load();
    void cmd_Create_Click();
    void cmd_Sign_Click();
    void cmd_Cancel_Click();
    void opt_Type_Click(int index);
    void txt_SavePath_DblClick();
    void lab_Quillmar_Click();

    // WindowOps
    std::optional<std::string> text(core::Control entry) override;
    void setText(core::Control entry, const std::string& text) override;
    std::optional<bool> isSelected(core::Control option) override;
    std::optional<int> checkValue(core::Control checkBox) override;
    void selectOption(core::Control option) override;
    void clearList() override;
    void appendToList(const std::string& entry) override;
    void selectListEntry(int position) override;
    void setStatusText(const std::string& text) override;
    void setStatusBold(bool bold) override;
    void setMousePointer(core::MousePointer pointer) override;
    void setEnabled(core::Control control, bool enabled) override;
    void setFocus(core::Control control) override;
    int messageBox(const std::string& text, int style) override;
    int messageBoxWithDetails(const std::string& text, const std::string& details, int style) override;
    std::optional<core::ScreenSize> screenSize() override;
    std::optional<core::WindowRect> outerGeometry() override;
    void setOuterLeft(double twips) override;
    void setOuterTop(double twips) override;
    void setOuterWidth(double twips) override;
    void setOuterHeight(double twips) override;
    void unload() override;
    std::optional<std::string> showSaveDialog(const std::string& fileName, const std::string& filter) override;

    // EventPump
    void processPendingEvents() override;
    void waitForEvents(std::optional<std::chrono::milliseconds> limit, platform::NativeWaitHandle wake) override;
    // Gone once closed, or once a wait has taken the program's quit message.
    bool windowGone() const override { return gone_ || pump_.windowGone(); }

    // The face of the window's font: the first of the preferred faces that the system has.
    static const wchar_t* fontFace();

private:
    static LRESULT CALLBACK windowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
    static LRESULT frameProc(HWND frame, UINT message, WPARAM wParam, LPARAM lParam, void* self);
    static LRESULT entryProc(HWND entry, UINT message, WPARAM wParam, LPARAM lParam, void* self);
    static LRESULT namedProc(HWND control, UINT message, WPARAM wParam, LPARAM lParam, void* self);
    static LRESULT linkProc(HWND link, UINT message, WPARAM wParam, LPARAM lParam, void* self);
    static LRESULT optionProc(HWND option, UINT message, WPARAM wParam, LPARAM lParam, void* self);
    LRESULT handle(UINT message, WPARAM wParam, LPARAM lParam);

    void createControls();
    void createFonts(int dpi);
    // The font a control of that row shows its text in.
    HFONT fontOf(std::size_t row) const;
    void fitComboBox(std::size_t row, int dpi);
    // Places every control and sizes the fonts for `dpi`.
    void layOut(int dpi);
    void deleteFonts();
    void command(std::size_t row, WORD notification);
    std::optional<LRESULT> colourOf(HWND control, HDC dc);
    bool setCursorFor(HWND over);
    // The row of a control, or of the control an inner window (a combo box's edit field) belongs to.
    std::optional<std::size_t> rowOf(HWND control) const;
    void setTabStopOnSelectedOption();
    // The window's outer place and size, in pixels.
    void moveOuter(int left, int top, int width, int height);
    void close();

    HINSTANCE instance_;
    WindowMessagePump pump_;
    HWND window_ = nullptr;
    std::array<HWND, core::kControls.size()> controls_{};
    HFONT font_ = nullptr;
    HFONT boldFont_ = nullptr;
    HBRUSH windowBrush_ = nullptr;
    int dpi_ = core::kDesignDpi;
    bool statusBold_ = false;
    core::MousePointer pointer_ = core::MousePointer::normal;
    HWND focusBeforeDeactivation_ = nullptr;
    bool gone_ = false;
    core::WindowHandlers handlers_;
};

}  // namespace pellomir::app::win32
