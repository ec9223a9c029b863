#include "app/win32/frm_main.h"

#include <commctrl.h>
#include <commdlg.h>

#include <algorithm>
#include <array>
#include <utility>

#include "app/win32/control_procedure.h"
#include "app/win32/date_box.h"
#include "app/win32/details_box.h"
#include "app/win32/message_loop.h"
#include "app/win32/named_accessible.h"
#include "app/win32/window_dpi.h"
#include "core/masked_date.h"
#include "core/message_box_style.h"
#include "core/text_colour.h"
#include "core/texts.h"
#include "platform/win32/system_library.h"
#include "platform/win32/wide_text.h"
#include "platform/win32/win32_message_pump.h"

namespace pellomir::app::win32 {
namespace {

using core::Control;
using core::ControlKind;
using core::ControlLayout;
using core::kControls;
using platform::win32::narrowed;
using platform::win32::widened;

constexpr wchar_t kWindowClass[] = L"PellomirMain";
constexpr int kIconResource = 1;
// The combo box's list shows this many entries when dropped down.
constexpr int kListEntriesShown = 8;
// A combo box's edit field is its item height and this frame on most systems.
constexpr int kUsualComboFrame = 6;

core::Rgb rgbOf(COLORREF colour) {
    return {GetRValue(colour), GetGValue(colour), GetBValue(colour)};
}

// Blue text as blue as reads well on the system colour `background`: pure blue on the usual light
// scheme, the scheme's link colour or a lighter blue on a dark or high-contrast one.
COLORREF blueOn(int background) {
    const core::Rgb blue = core::readableBlue(rgbOf(GetSysColor(background)), rgbOf(GetSysColor(COLOR_HOTLIGHT)));
    return RGB(blue.red, blue.green, blue.blue);
}

// The caption that names an entry for a screen reader.
std::wstring captionOf(Control entry) {
    for (const core::EntryCaption& caption : core::kEntryCaptions) {
        if (caption.entry == entry) {
            return widened(core::layoutNamed(caption.captionControl)->caption);
        }
    }
    return {};
}

std::size_t rowIndexOf(Control control) {
    return static_cast<std::size_t>(&core::layoutOf(control) - kControls.data());
}

bool isEntry(ControlKind kind) {
    return kind == ControlKind::comboBox || kind == ControlKind::maskedDate || kind == ControlKind::textBox ||
           kind == ControlKind::multiLineText;
}

struct WindowClassOf {
    const wchar_t* name;
    DWORD style;
    DWORD extendedStyle;
};

WindowClassOf classOf(const ControlLayout& row) {
    // Every control that takes the focus starts a group of its own, except the option pair, which is
    // one group: the arrow keys move within it.
    constexpr DWORD kTakesFocus = WS_TABSTOP | WS_GROUP;
    switch (row.kind) {
        case ControlKind::comboBox:
            return {WC_COMBOBOXW, kTakesFocus | CBS_DROPDOWN | CBS_AUTOHSCROLL | WS_VSCROLL, 0};
        case ControlKind::maskedDate:
        case ControlKind::textBox:
            return {WC_EDITW, kTakesFocus | ES_AUTOHSCROLL, WS_EX_CLIENTEDGE};
        case ControlKind::multiLineText:
            return {
                WC_EDITW,
                kTakesFocus | ES_MULTILINE | ES_WANTRETURN | ES_AUTOHSCROLL | ES_AUTOVSCROLL | WS_HSCROLL | WS_VSCROLL,
                WS_EX_CLIENTEDGE};
        case ControlKind::optionButton:
            // Checked by the window (selectOption, optionProc) rather than by the button: under Wine an
            // automatic option button walks its whole group through the system's server at every check.
            return {WC_BUTTONW,
                    static_cast<DWORD>(BS_RADIOBUTTON | (row.control == Control::opt_Type0 ? kTakesFocus : 0)), 0};
        case ControlKind::checkBox:
            return {WC_BUTTONW, kTakesFocus | BS_AUTOCHECKBOX, 0};
        case ControlKind::pushButton:
            return {WC_BUTTONW, kTakesFocus | BS_PUSHBUTTON, 0};
        case ControlKind::label:
            // Only the maker label is clicked, so only it takes the mouse; it is reached by Tab too.
            return {WC_STATICW,
                    static_cast<DWORD>(SS_NOPREFIX | (row.centred ? SS_CENTER : SS_LEFT) |
                                       (row.helpPointer ? SS_NOTIFY : 0) | (core::takesFocus(row) ? kTakesFocus : 0)),
                    0};
        case ControlKind::frame:
            // The frame's controls take part in the window's tab order.
            return {WC_BUTTONW, WS_GROUP | BS_GROUPBOX, WS_EX_CONTROLPARENT};
    }
    return {WC_STATICW, 0, 0};
}

HFONT createFont(int dpi, bool bold, const wchar_t* face) {
    const int height = -MulDiv(static_cast<int>(core::kFontPoints * 100), dpi, 72 * 100);
    return CreateFontW(height, 0, 0, 0, bold ? FW_BOLD : FW_NORMAL, FALSE, FALSE, FALSE, DEFAULT_CHARSET,
                       OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY, DEFAULT_PITCH | FF_SWISS, face);
}

// Whether the system draws `face` itself: a face it lacks is realized as another one, whose name the
// device context then gives. Cheaper than listing the system's fonts, and the font realized here is the
// one the controls draw with.
bool systemDrawsFace(const wchar_t* face) {
    HFONT probe = createFont(core::kDesignDpi, false, face);
    HDC screen = GetDC(nullptr);
    const HGDIOBJ before = SelectObject(screen, probe);
    std::array<wchar_t, LF_FACESIZE> realized{};
    const int length = GetTextFaceW(screen, static_cast<int>(realized.size()), realized.data());
    SelectObject(screen, before);
    ReleaseDC(nullptr, screen);
    DeleteObject(probe);
    return length > 0 && lstrcmpiW(realized.data(), face) == 0;
}

// A multi-line edit shows only CR LF as a line break.
std::wstring withCrLf(std::wstring text) {
    std::wstring lines;
    lines.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == L'\n' && (i == 0 || text[i - 1] != L'\r')) {
            lines.push_back(L'\r');
        }
        lines.push_back(text[i]);
    }
    return lines;
}

std::string textOf(HWND control) {
    const int length = GetWindowTextLengthW(control);
    std::wstring text(static_cast<std::size_t>(length) + 1, L'\0');
    const int copied = GetWindowTextW(control, text.data(), length + 1);
    text.resize(static_cast<std::size_t>(std::max(copied, 0)));
    return narrowed(text);
}

ATOM registerWindowClass(HINSTANCE instance, WNDPROC procedure) {
    static ATOM atom = 0;
    if (atom == 0) {
        WNDCLASSEXW windowClass{};
        windowClass.cbSize = sizeof windowClass;
        windowClass.lpfnWndProc = procedure;
        windowClass.hInstance = instance;
        windowClass.hIcon = LoadIconW(instance, MAKEINTRESOURCEW(kIconResource));
        windowClass.hIconSm = static_cast<HICON>(LoadImageW(instance, MAKEINTRESOURCEW(kIconResource), IMAGE_ICON,
                                                            GetSystemMetrics(SM_CXSMICON),
                                                            GetSystemMetrics(SM_CYSMICON), LR_DEFAULTCOLOR));
        windowClass.hCursor = LoadCursorW(nullptr, IDC_ARROW);
        windowClass.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
        windowClass.lpszClassName = kWindowClass;
        atom = RegisterClassExW(&windowClass);
    }
    return atom;
}

constexpr DWORD kWindowStyle = WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX | WS_CLIPSIBLINGS;

}  // namespace

const wchar_t* frmMain::fontFace() {
    // PMingLiU is on every Traditional Chinese Windows; where it is not, a substitute of the system's may
    // still stand in for it.
    static const wchar_t* const face =
        systemDrawsFace(L"Microsoft JhengHei UI") ? L"Microsoft JhengHei UI" : L"PMingLiU";
    return face;
}

frmMain::frmMain(HINSTANCE instance, platform::Services& services, const platform::HostConventions& host,
                 std::string programFolder, std::string makerAddress)
    : instance_(instance),
      handlers_(core::Environment{*this, services, host, std::move(programFolder)}, std::move(makerAddress)) {
    INITCOMMONCONTROLSEX controls{sizeof controls, ICC_STANDARD_CLASSES};
    InitCommonControlsEx(&controls);
    registerWindowClass(instance_, windowProc);

    // Made where and as large as the start-up step puts it, centred on the primary screen, so that the
    // step's moves find nothing left to change.
    dpi_ = dpiOf(nullptr);
    const int width = core::pixelsOf(core::kWindowWidthTwips, dpi_);
    const int height = core::pixelsOf(core::kWindowHeightTwips, dpi_);
    POINT at{CW_USEDEFAULT, CW_USEDEFAULT};
    MONITORINFO monitor{};
    monitor.cbSize = sizeof monitor;
    if (GetMonitorInfoW(MonitorFromPoint(POINT{0, 0}, MONITOR_DEFAULTTOPRIMARY), &monitor)) {
        const RECT& area = monitor.rcMonitor;
        auto centred = [this](int screenExtent, int windowExtent) {
            return core::pixelsOf(static_cast<double>(core::centredEdge(core::twipsOf(screenExtent, dpi_),
                                                                        core::twipsOf(windowExtent, dpi_))),
                                  dpi_);
        };
        at = {centred(area.right - area.left, width), centred(area.bottom - area.top, height)};
    }
    CreateWindowExW(0, kWindowClass, widened(core::texts::kApplicationTitle).c_str(), kWindowStyle, at.x, at.y, width,
                    height, nullptr, nullptr, instance_, this);
    if (window_ == nullptr) {
        return;
    }
    pump_.setWindow(window_);
    dpi_ = dpiOf(window_);
    windowBrush_ = GetSysColorBrush(COLOR_WINDOW);
    createFonts(dpi_);
    createControls();
}

frmMain::~frmMain() {
    if (window_ != nullptr && IsWindow(window_)) {
        SetWindowLongPtrW(window_, GWLP_USERDATA, 0);
        DestroyWindow(window_);
    }
    deleteFonts();
}

void frmMain::deleteFonts() {
    for (HFONT font : {font_, boldFont_}) {
        if (font != nullptr) {
            DeleteObject(font);
        }
    }
    font_ = nullptr;
    boldFont_ = nullptr;
}

HWND frmMain::control(Control control) const {
    return controls_[rowIndexOf(control)];
}

// Each control is made once, at its place and with its font: a hidden window laid out a second time
// costs a round of moves and sizes per control.
void frmMain::createControls() {
    const std::size_t frameRow = rowIndexOf(Control::fae_Main);
    auto create = [this](std::size_t row, HWND parent) {
        const WindowClassOf kind = classOf(kControls[row]);
        const core::TwipRect& place = kControls[row].place;
        // The date box is made showing its empty places.
        const std::string_view text =
            kControls[row].kind == ControlKind::maskedDate ? core::kEmptyMaskedDate : kControls[row].caption;
        HWND control = CreateWindowExW(
            kind.extendedStyle, kind.name, widened(text).c_str(), WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS | kind.style,
            core::pixelsOf(place.left, dpi_), core::pixelsOf(place.top, dpi_), core::pixelsOf(place.width, dpi_),
            core::pixelsOf(place.height, dpi_), parent, reinterpret_cast<HMENU>(static_cast<INT_PTR>(controlId(row))),
            instance_, nullptr);
        controls_[row] = control;
        SendMessageW(control, WM_SETFONT, reinterpret_cast<WPARAM>(fontOf(row)), FALSE);
        if (kControls[row].kind == ControlKind::comboBox) {
            fitComboBox(row, dpi_);
        }
    };
    // In table order, which is the tab order; the frame is made where its first control needs it, so
    // that its controls come at their place in the order. A screen reader names an entry by the static
    // text just before it in that order: each title is made just before its entry, and the pasted
    // request, captioned by its frame, gets a hidden copy of the frame's caption.
    for (std::size_t row = 0; row < kControls.size(); ++row) {
        if (kControls[row].insideFrame && controls_[frameRow] == nullptr) {
            create(frameRow, window_);
            setControlProcedure(controls_[frameRow], frameProc, this);
        }
        for (const core::EntryCaption& caption : core::kEntryCaptions) {
            const auto titleRow =
                static_cast<std::size_t>(core::layoutNamed(caption.captionControl) - kControls.data());
            if (caption.entry != kControls[row].control || controls_[row] != nullptr) {
                continue;
            }
            if (kControls[titleRow].kind == ControlKind::label && controls_[titleRow] == nullptr) {
                create(titleRow, window_);
            } else if (titleRow == frameRow) {
                CreateWindowExW(0, WC_STATICW, widened(kControls[frameRow].caption).c_str(), WS_CHILD | SS_NOPREFIX, 0,
                                0, 0, 0, controls_[frameRow], nullptr, instance_, nullptr);
            }
        }
        if (controls_[row] == nullptr) {
            create(row, kControls[row].insideFrame ? controls_[frameRow] : window_);
        }
    }
    makeDateBox(control(Control::meb_EndDate));
    // The drop-down box is named by its text where the system does not look for its title.
    HWND lengths = control(Control::cmb_MaxLen);
    setControlProcedure(lengths, namedProc, this);
    COMBOBOXINFO box{};
    box.cbSize = sizeof box;
    if (GetComboBoxInfo(lengths, &box) && box.hwndItem != nullptr) {
        setControlProcedure(box.hwndItem, namedProc, this);
    }
    setControlProcedure(control(Control::lab_Quillmar), linkProc, this);
    for (Control entry : {Control::txt_SavePath, Control::txt_SrvReq}) {
        setControlProcedure(control(entry), entryProc, this);
    }
    for (Control option : {Control::opt_Type0, Control::opt_Type1}) {
        setControlProcedure(control(option), optionProc, this);
    }
}

void frmMain::createFonts(int dpi) {
    deleteFonts();
    font_ = createFont(dpi, false, fontFace());
    boldFont_ = createFont(dpi, true, fontFace());
}

HFONT frmMain::fontOf(std::size_t row) const {
    return kControls[row].control == Control::lab_Status && statusBold_ ? boldFont_ : font_;
}

// A combo box is as high as its edit field, whose height is the field's item height and a frame that
// differs between systems: the item height is corrected until the field has its height. Each change
// lays the box out anew, so the first one is the usual frame's. The box is made only as high as its
// field, which lays out faster than one that holds its list too, and the list is given its height
// itself, last, since a layout of the box may size it anew.
void frmMain::fitComboBox(std::size_t row, int dpi) {
    HWND control = controls_[row];
    const int height = core::pixelsOf(kControls[row].place.height, dpi);
    auto closedHeight = [control] {
        RECT closed{};
        GetWindowRect(control, &closed);
        return static_cast<int>(closed.bottom - closed.top);
    };
    int itemHeight = height - kUsualComboFrame;
    for (int attempt = 0; attempt < 3 && closedHeight() != height; ++attempt) {
        SendMessageW(control, CB_SETITEMHEIGHT, static_cast<WPARAM>(-1), std::max(1, itemHeight));
        itemHeight += height - closedHeight();
    }
    COMBOBOXINFO box{};
    box.cbSize = sizeof box;
    RECT list{};
    if (GetComboBoxInfo(control, &box) && GetWindowRect(box.hwndList, &list)) {
        const auto entryHeight = static_cast<int>(SendMessageW(control, CB_GETITEMHEIGHT, 0, 0));
        SetWindowPos(box.hwndList, nullptr, 0, 0, list.right - list.left,
                     kListEntriesShown * entryHeight + 2 * GetSystemMetrics(SM_CYBORDER),
                     SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    }
}

// A new dots per inch: every control moves, sizes and takes its font anew.
void frmMain::layOut(int dpi) {
    dpi_ = dpi;
    createFonts(dpi);
    for (std::size_t row = 0; row < kControls.size(); ++row) {
        const core::TwipRect& place = kControls[row].place;
        HWND control = controls_[row];
        SendMessageW(control, WM_SETFONT, reinterpret_cast<WPARAM>(fontOf(row)), FALSE);
        MoveWindow(control, core::pixelsOf(place.left, dpi), core::pixelsOf(place.top, dpi),
                   core::pixelsOf(place.width, dpi), core::pixelsOf(place.height, dpi), TRUE);
        if (kControls[row].kind == ControlKind::comboBox) {
            fitComboBox(row, dpi);
        }
    }
    InvalidateRect(window_, nullptr, TRUE);
}

std::optional<std::size_t> frmMain::rowOf(HWND control) const {
    for (HWND inner = control; inner != nullptr && inner != window_; inner = GetParent(inner)) {
        const auto found = std::find(controls_.begin(), controls_.end(), inner);
        if (found != controls_.end()) {
            return static_cast<std::size_t>(found - controls_.begin());
        }
    }
    return std::nullopt;
}

// Window procedures.

LRESULT CALLBACK frmMain::windowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_NCCREATE) {
        auto* self = static_cast<frmMain*>(reinterpret_cast<CREATESTRUCTW*>(lParam)->lpCreateParams);
        self->window_ = window;
        SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(self));
    }
    if (auto* self = reinterpret_cast<frmMain*>(GetWindowLongPtrW(window, GWLP_USERDATA))) {
        return self->handle(message, wParam, lParam);
    }
    return DefWindowProcW(window, message, wParam, lParam);
}

LRESULT frmMain::handle(UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
        case WM_COMMAND: {
            const int id = LOWORD(wParam);
            if (id >= kFirstControlId && id < kFirstControlId + static_cast<int>(kControls.size())) {
                command(static_cast<std::size_t>(id - kFirstControlId), HIWORD(wParam));
            }
            return 0;
        }
        case WM_CTLCOLOREDIT:
        case WM_CTLCOLORSTATIC:
        case WM_CTLCOLORBTN:
            if (const auto brush = colourOf(reinterpret_cast<HWND>(lParam), reinterpret_cast<HDC>(wParam))) {
                return *brush;
            }
            break;
        case WM_CTLCOLORLISTBOX: {
            // The key-length list, dropped down, is a window of its own: its entries take the box's colours.
            HWND combo = control(Control::cmb_MaxLen);
            COMBOBOXINFO box{};
            box.cbSize = sizeof box;
            if (GetComboBoxInfo(combo, &box) && box.hwndList == reinterpret_cast<HWND>(lParam)) {
                if (const auto brush = colourOf(combo, reinterpret_cast<HDC>(wParam))) {
                    return *brush;
                }
            }
            break;
        }
        case WM_SETCURSOR:
            if (setCursorFor(reinterpret_cast<HWND>(wParam))) {
                return TRUE;
            }
            break;
        case WM_ACTIVATE:
            // As in a dialog box: the control that had the focus gets it back.
            if (LOWORD(wParam) == WA_INACTIVE) {
                focusBeforeDeactivation_ = GetFocus();
            } else if (focusBeforeDeactivation_ != nullptr && IsWindow(focusBeforeDeactivation_) &&
                       IsChild(window_, focusBeforeDeactivation_)) {
                SetFocus(focusBeforeDeactivation_);
                return 0;
            }
            break;
        case WM_DPICHANGED: {
            layOut(HIWORD(wParam));
            const auto* suggested = reinterpret_cast<const RECT*>(lParam);
            SetWindowPos(window_, nullptr, suggested->left, suggested->top, suggested->right - suggested->left,
                         suggested->bottom - suggested->top, SWP_NOZORDER | SWP_NOACTIVATE);
            return 0;
        }
        case WM_CLOSE:
            close();
            return 0;
        default:
            break;
    }
    return DefWindowProcW(window_, message, wParam, lParam);
}

LRESULT frmMain::frameProc(HWND frame, UINT message, WPARAM wParam, LPARAM lParam, void* self) {
    switch (message) {
        // What the frame's controls tell their parent is meant for the window.
        case WM_COMMAND:
        case WM_CTLCOLOREDIT:
        case WM_CTLCOLORSTATIC:
        case WM_CTLCOLORBTN:
            return SendMessageW(static_cast<frmMain*>(self)->window_, message, wParam, lParam);
        default:
            break;
    }
    return callClassProcedure(frame, message, wParam, lParam);
}

LRESULT frmMain::namedProc(HWND control, UINT message, WPARAM wParam, LPARAM lParam, void* data) {
    auto* self = static_cast<frmMain*>(data);
    if (message == WM_GETOBJECT) {
        if (const auto row = self->rowOf(control); row && kControls[*row].control) {
            if (const auto object =
                    namedAccessibleObject(control, wParam, lParam, captionOf(*kControls[*row].control))) {
                return *object;
            }
        }
    }
    return callClassProcedure(control, message, wParam, lParam);
}

// The maker link opens with Enter or Space once Tab has reached it, and shows the focus it has.
LRESULT frmMain::linkProc(HWND link, UINT message, WPARAM wParam, LPARAM lParam, void* data) {
    auto* self = static_cast<frmMain*>(data);
    switch (message) {
        case WM_GETOBJECT:
            if (const auto object = linkAccessibleObject(link, wParam, lParam, widened(textOf(link)))) {
                return *object;
            }
            break;
        case WM_GETDLGCODE: {
            // Enter is the link's own, not the window's default button.
            const auto* key = reinterpret_cast<const MSG*>(lParam);
            if (key != nullptr && key->message == WM_KEYDOWN && key->wParam == VK_RETURN) {
                return DLGC_WANTMESSAGE;
            }
            break;
        }
        case WM_KEYDOWN:
            if ((wParam == VK_RETURN || wParam == VK_SPACE) && GetKeyState(VK_CONTROL) >= 0 &&
                GetKeyState(VK_SHIFT) >= 0) {
                self->lab_Quillmar_Click();
                return 0;
            }
            break;
        case WM_SETFOCUS:
        case WM_KILLFOCUS:
            InvalidateRect(link, nullptr, TRUE);
            break;
        case WM_PAINT: {
            const LRESULT painted = callClassProcedure(link, message, wParam, lParam);
            if (GetFocus() == link) {
                RECT area{};
                GetClientRect(link, &area);
                HDC dc = GetDC(link);
                DrawFocusRect(dc, &area);
                ReleaseDC(link, dc);
            }
            return painted;
        }
        default:
            break;
    }
    return callClassProcedure(link, message, wParam, lParam);
}

LRESULT frmMain::entryProc(HWND entry, UINT message, WPARAM wParam, LPARAM lParam, void* data) {
    auto* self = static_cast<frmMain*>(data);
    const bool savePath = entry == self->control(Control::txt_SavePath);
    switch (message) {
        case WM_LBUTTONDBLCLK:
            if (savePath) {
                self->txt_SavePath_DblClick();
                return 0;
            }
            break;
        case WM_KEYDOWN:
            // F4 and Alt+Down open the folder picker, as they open a drop-down box's list.
            if (savePath && wParam == VK_F4 && GetKeyState(VK_CONTROL) >= 0 && GetKeyState(VK_SHIFT) >= 0) {
                self->txt_SavePath_DblClick();
                return 0;
            }
            break;
        case WM_SYSKEYDOWN:
            if (savePath && wParam == VK_DOWN && GetKeyState(VK_CONTROL) >= 0 && GetKeyState(VK_SHIFT) >= 0) {
                self->txt_SavePath_DblClick();
                return 0;
            }
            break;
        case WM_GETDLGCODE: {
            // Tab moves on and Esc is the window's in the pasted request too; Enter starts a new line.
            LRESULT code = callClassProcedure(entry, message, wParam, lParam);
            const auto* key = reinterpret_cast<const MSG*>(lParam);
            if (key != nullptr && (key->message == WM_KEYDOWN || key->message == WM_CHAR) &&
                (key->wParam == VK_TAB || key->wParam == VK_ESCAPE)) {
                code &= ~(DLGC_WANTALLKEYS | DLGC_WANTTAB | DLGC_WANTMESSAGE);
            }
            return code;
        }
        default:
            break;
    }
    return callClassProcedure(entry, message, wParam, lParam);
}

LRESULT frmMain::optionProc(HWND option, UINT message, WPARAM wParam, LPARAM lParam, void* data) {
    auto* self = static_cast<frmMain*>(data);
    const LRESULT result = callClassProcedure(option, message, wParam, lParam);
    if (message == WM_SETFOCUS) {
        // The focus came straight from the other option, and not by the mouse: the arrow keys moved it,
        // and they select the option they reach, as in any option group. A click selects once done.
        const Control reached = option == self->control(Control::opt_Type0) ? Control::opt_Type0 : Control::opt_Type1;
        const Control other = reached == Control::opt_Type0 ? Control::opt_Type1 : Control::opt_Type0;
        if (reinterpret_cast<HWND>(wParam) == self->control(other) && GetKeyState(VK_LBUTTON) >= 0) {
            self->selectOption(reached);
        }
    }
    return result;
}

void frmMain::command(std::size_t row, WORD notification) {
    const std::optional<Control> control = kControls[row].control;
    if (!control || notification != BN_CLICKED) {  // STN_CLICKED is BN_CLICKED's value as well
        return;
    }
    switch (*control) {
        case Control::cmd_Create:
            cmd_Create_Click();
            break;
        case Control::cmd_Sign:
            cmd_Sign_Click();
            break;
        case Control::cmd_Cancel:
            cmd_Cancel_Click();
            break;
        case Control::opt_Type0:
        case Control::opt_Type1:
            selectOption(*control);
            break;
        case Control::lab_Quillmar:
            lab_Quillmar_Click();
            break;
        default:
            break;
    }
}

// Tab stops at the selected option only, as in a dialog box; an option reached by Tab would select itself.
void frmMain::setTabStopOnSelectedOption() {
    for (Control option : {Control::opt_Type0, Control::opt_Type1}) {
        HWND button = control(option);
        const LONG_PTR style = GetWindowLongPtrW(button, GWL_STYLE);
        const bool selected = SendMessageW(button, BM_GETCHECK, 0, 0) == BST_CHECKED;
        const LONG_PTR wanted = selected ? (style | WS_TABSTOP) : (style & ~WS_TABSTOP);
        if (wanted != style) {
            SetWindowLongPtrW(button, GWL_STYLE, wanted);
        }
    }
}

std::optional<LRESULT> frmMain::colourOf(HWND control, HDC dc) {
    const auto row = rowOf(control);
    if (!row) {
        return std::nullopt;
    }
    const ControlLayout& layout = kControls[*row];
    const bool enabled = IsWindowEnabled(control) != FALSE;
    if (isEntry(layout.kind)) {
        if (!enabled) {
            return std::nullopt;  // the system's look of a disabled entry
        }
        SetTextColor(dc, layout.blueText ? blueOn(COLOR_WINDOW) : GetSysColor(COLOR_WINDOWTEXT));
        SetBkColor(dc, GetSysColor(COLOR_WINDOW));
        return reinterpret_cast<LRESULT>(windowBrush_);
    }
    // Labels and buttons let the window's button-face background show through.
    SetBkMode(dc, TRANSPARENT);
    if (layout.blueText && enabled) {
        SetTextColor(dc, blueOn(COLOR_BTNFACE));
    }
    return reinterpret_cast<LRESULT>(GetSysColorBrush(COLOR_BTNFACE));
}

bool frmMain::setCursorFor(HWND over) {
    if (pointer_ == core::MousePointer::hourglass) {
        SetCursor(LoadCursorW(nullptr, IDC_WAIT));
        return true;
    }
    if (const auto row = rowOf(over); row && kControls[*row].helpPointer) {
        SetCursor(LoadCursorW(nullptr, IDC_HELP));
        return true;
    }
    return false;
}

void frmMain::close() {
    // The window only hides: a run that waits inside a handler may still use it. The main loop ends
    // once every handler has returned, and the window goes with the program.
    gone_ = true;
    ShowWindow(window_, SW_HIDE);
    PostQuitMessage(0);
}

// Handlers: each is the call into the logic it names.

void frmMain::Form_Load() {
    handlers_.Form_Load();
}
void frmMain::cmd_Create_Click() {
    handlers_.cmd_Create_Click();
}
void frmMain::cmd_Sign_Click() {
    handlers_.cmd_Sign_Click();
}
void frmMain::cmd_Cancel_Click() {
    handlers_.cmd_Cancel_Click();
}
void frmMain::opt_Type_Click(int index) {
    handlers_.opt_Type_Click(index);
}
void frmMain::txt_SavePath_DblClick() {
    handlers_.txt_SavePath_DblClick();
}
void frmMain::lab_Quillmar_Click() {
    handlers_.lab_Quillmar_Click();
}

// Window operations.

std::optional<std::string> frmMain::text(Control entry) {
    if (!isEntry(core::layoutOf(entry).kind)) {
        return std::nullopt;
    }
    return textOf(control(entry));
}

void frmMain::setText(Control entry, const std::string& text) {
    const ControlKind kind = core::layoutOf(entry).kind;
    if (!isEntry(kind)) {
        return;
    }
    const std::wstring wide = widened(text);
    SetWindowTextW(control(entry), (kind == ControlKind::multiLineText ? withCrLf(wide) : wide).c_str());
}

std::optional<bool> frmMain::isSelected(Control option) {
    if (option != Control::opt_Type0 && option != Control::opt_Type1) {
        return std::nullopt;
    }
    return SendMessageW(control(option), BM_GETCHECK, 0, 0) == BST_CHECKED;
}

std::optional<int> frmMain::checkValue(Control checkBox) {
    if (checkBox != Control::chk_AutoReq) {
        return std::nullopt;
    }
    switch (SendMessageW(control(checkBox), BM_GETCHECK, 0, 0)) {
        case BST_UNCHECKED:
            return core::kUnchecked;
        case BST_CHECKED:
            return core::kChecked;
        case BST_INDETERMINATE:
            return 2;
        default:
            return std::nullopt;
    }
}

void frmMain::selectOption(Control option) {
    if (option != Control::opt_Type0 && option != Control::opt_Type1) {
        return;
    }
    const Control other = option == Control::opt_Type0 ? Control::opt_Type1 : Control::opt_Type0;
    // A check already as wanted is left alone: each change restyles and redraws the button.
    for (const auto& [button, check] : {std::pair{option, BST_CHECKED}, std::pair{other, BST_UNCHECKED}}) {
        if (SendMessageW(control(button), BM_GETCHECK, 0, 0) != check) {
            SendMessageW(control(button), BM_SETCHECK, check, 0);
        }
    }
    setTabStopOnSelectedOption();
    opt_Type_Click(option == Control::opt_Type0 ? 0 : 1);
}

void frmMain::clearList() {
    SendMessageW(control(Control::cmb_MaxLen), CB_RESETCONTENT, 0, 0);
}

void frmMain::appendToList(const std::string& entry) {
    const std::wstring wide = widened(entry);
    SendMessageW(control(Control::cmb_MaxLen), CB_INSERTSTRING, static_cast<WPARAM>(-1),
                 reinterpret_cast<LPARAM>(wide.c_str()));
}

void frmMain::selectListEntry(int position) {
    HWND list = control(Control::cmb_MaxLen);
    if (position >= 0 && position < SendMessageW(list, CB_GETCOUNT, 0, 0)) {
        SendMessageW(list, CB_SETCURSEL, static_cast<WPARAM>(position), 0);
    }
}

void frmMain::setStatusText(const std::string& text) {
    SetWindowTextW(control(Control::lab_Status), widened(text).c_str());
}

void frmMain::setStatusBold(bool bold) {
    statusBold_ = bold;
    SendMessageW(control(Control::lab_Status), WM_SETFONT, reinterpret_cast<WPARAM>(bold ? boldFont_ : font_), TRUE);
}

void frmMain::setMousePointer(core::MousePointer pointer) {
    pointer_ = pointer;
    // The pointer changes at once where it is over the window, not only once the mouse moves.
    POINT at{};
    if (GetCursorPos(&at)) {
        HWND over = WindowFromPoint(at);
        if (over == window_ || IsChild(window_, over)) {
            SendMessageW(over, WM_SETCURSOR, reinterpret_cast<WPARAM>(over), MAKELPARAM(HTCLIENT, WM_MOUSEMOVE));
        }
    }
}

void frmMain::setEnabled(Control target, bool enabled) {
    HWND window = control(target);
    EnableWindow(window, enabled);
    if (target == Control::fae_Main) {
        // The controls inside take no input and look it, as the frame does. They are found in the table:
        // asking the system for each of the frame's children is a round trip to its server under Wine.
        for (std::size_t row = 0; row < kControls.size(); ++row) {
            if (kControls[row].insideFrame) {
                EnableWindow(controls_[row], enabled);
            }
        }
    }
}

void frmMain::setFocus(Control target) {
    SetFocus(control(target));
}

int frmMain::messageBox(const std::string& text, int style) {
    if (gone_) {
        // A closed window shows nothing more.
        return core::codeOfDismissal(style);
    }
    return showMessageBox(window_, text, style);
}

int frmMain::messageBoxWithDetails(const std::string& text, const std::string& details, int style) {
    if (gone_) {
        return core::codeOfDismissal(style);
    }
    return showMessageBoxWithDetails(window_, text, details, style);
}

int showMessageBox(HWND owner, const std::string& text, int style) {
    const int code = MessageBoxW(owner, widened(text).c_str(), widened(core::texts::kApplicationTitle).c_str(),
                                 static_cast<UINT>(style));
    return code != 0 ? code : core::codeOfDismissal(style);
}

std::optional<core::ScreenSize> frmMain::screenSize() {
    MONITORINFO monitor{};
    monitor.cbSize = sizeof monitor;
    if (!GetMonitorInfoW(MonitorFromWindow(window_, MONITOR_DEFAULTTOPRIMARY), &monitor)) {
        return std::nullopt;
    }
    const RECT& area = monitor.rcMonitor;
    return core::ScreenSize{core::twipsOf(area.right - area.left, dpi_), core::twipsOf(area.bottom - area.top, dpi_)};
}

std::optional<core::WindowRect> frmMain::outerGeometry() {
    RECT outer{};
    if (!GetWindowRect(window_, &outer)) {
        return std::nullopt;
    }
    return core::WindowRect{core::twipsOf(outer.left, dpi_), core::twipsOf(outer.top, dpi_),
                            core::twipsOf(outer.right - outer.left, dpi_),
                            core::twipsOf(outer.bottom - outer.top, dpi_)};
}

void frmMain::setOuterLeft(double twips) {
    RECT outer{};
    GetWindowRect(window_, &outer);
    moveOuter(core::pixelsOf(twips, dpi_), outer.top, outer.right - outer.left, outer.bottom - outer.top);
}

void frmMain::setOuterTop(double twips) {
    RECT outer{};
    GetWindowRect(window_, &outer);
    moveOuter(outer.left, core::pixelsOf(twips, dpi_), outer.right - outer.left, outer.bottom - outer.top);
}

void frmMain::setOuterWidth(double twips) {
    RECT outer{};
    GetWindowRect(window_, &outer);
    moveOuter(outer.left, outer.top, std::max(1, core::pixelsOf(twips, dpi_)), outer.bottom - outer.top);
}

void frmMain::setOuterHeight(double twips) {
    RECT outer{};
    GetWindowRect(window_, &outer);
    moveOuter(outer.left, outer.top, outer.right - outer.left, std::max(1, core::pixelsOf(twips, dpi_)));
}

// A move to where the window already is costs a round of window messages and nothing else.
void frmMain::moveOuter(int left, int top, int width, int height) {
    RECT outer{};
    if (GetWindowRect(window_, &outer) && outer.left == left && outer.top == top && outer.right - outer.left == width &&
        outer.bottom - outer.top == height) {
        return;
    }
    SetWindowPos(window_, nullptr, left, top, width, height, SWP_NOZORDER | SWP_NOACTIVATE);
}

void frmMain::unload() {
    close();
}

std::optional<std::string> frmMain::showSaveDialog(const std::string& fileName, const std::string& filter) {
    // The filter's "label|pattern" pairs become the dialog's NUL-separated list, ended by two NULs.
    std::wstring filters = widened(filter);
    std::replace(filters.begin(), filters.end(), L'|', L'\0');
    filters.append(2, L'\0');
    std::wstring name = widened(fileName);
    name.resize(std::max<std::size_t>(name.size() + 1, 32768), L'\0');

    OPENFILENAMEW dialog{};
    dialog.lStructSize = sizeof dialog;
    dialog.hwndOwner = window_;
    dialog.lpstrFilter = filters.c_str();
    dialog.nFilterIndex = 1;
    dialog.lpstrFile = name.data();
    dialog.nMaxFile = static_cast<DWORD>(name.size());
    // Nothing is written under the confirmed name, so there is nothing to warn about; the program's
    // current folder stays where it was.
    dialog.Flags = OFN_EXPLORER | OFN_HIDEREADONLY | OFN_NOCHANGEDIR;
    static const auto saveFileName =
        platform::win32::systemFunctionAs<decltype(&::GetSaveFileNameW)>(L"comdlg32.dll", "GetSaveFileNameW");
    if (saveFileName == nullptr || !saveFileName(&dialog)) {
        return std::nullopt;
    }
    return narrowed(name.c_str());
}

void frmMain::processPendingEvents() {
    pump_.processPendingEvents();
}

void frmMain::waitForEvents(std::optional<std::chrono::milliseconds> limit, platform::NativeWaitHandle wake) {
    pump_.waitForEvents(limit, wake);
}

}  // namespace pellomir::app::win32
