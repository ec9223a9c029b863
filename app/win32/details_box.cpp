#include "app/win32/details_box.h"

#include <algorithm>
#include <array>
#include <span>
#include <vector>

#include "app/win32/window_dpi.h"
#include "core/message_box_style.h"
#include "core/texts.h"
#include "platform/win32/wide_text.h"

namespace pellomir::app::win32 {
namespace {

using platform::win32::widened;

constexpr int kDetailsId = 100;
constexpr int kLinesShown = 12;  // of the details, before they scroll
constexpr int kFewestLinesShown = 3;

struct Button {
    core::MessageButton button;
    const wchar_t* label;
};
// As the system's own boxes label them in Traditional Chinese.
constexpr std::array<Button, 7> kButtonLabels{{{core::MessageButton::ok, L"確定"},
                                               {core::MessageButton::cancel, L"取消"},
                                               {core::MessageButton::abort, L"中止(&A)"},
                                               {core::MessageButton::retry, L"重試(&R)"},
                                               {core::MessageButton::ignore, L"略過(&I)"},
                                               {core::MessageButton::yes, L"是(&Y)"},
                                               {core::MessageButton::no, L"否(&N)"}}};

const wchar_t* labelOf(core::MessageButton button) {
    for (const Button& entry : kButtonLabels) {
        if (entry.button == button) {
            return entry.label;
        }
    }
    return L"";
}

LPCWSTR iconIdOf(core::MessageIcon icon) {
    switch (icon) {
        case core::MessageIcon::critical:
            return IDI_ERROR;
        case core::MessageIcon::question:
            return IDI_QUESTION;
        case core::MessageIcon::warning:
            return IDI_WARNING;
        case core::MessageIcon::information:
            return IDI_INFORMATION;
        case core::MessageIcon::none:
            break;
    }
    return nullptr;
}

struct Box {
    std::wstring text;
    std::wstring details;
    int style = 0;
    HFONT font = nullptr;
};

// The system's font for message boxes, at the dots per inch of the window the box is shown over: the
// system gives it at its own.
HFONT messageFont(HWND owner) {
    NONCLIENTMETRICSW metrics{};
    metrics.cbSize = sizeof metrics;
    if (!SystemParametersInfoW(SPI_GETNONCLIENTMETRICS, sizeof metrics, &metrics, 0)) {
        return nullptr;
    }
    metrics.lfMessageFont.lfHeight = MulDiv(metrics.lfMessageFont.lfHeight, dpiOf(owner), dpiOf(nullptr));
    return CreateFontIndirectW(&metrics.lfMessageFont);
}

// The size `text` takes in `font`, its lines broken at `widest` pixels.
SIZE textSize(HWND window, HFONT font, const std::wstring& text, int widest) {
    HDC dc = GetDC(window);
    const HGDIOBJ before = SelectObject(dc, font);
    RECT area{0, 0, widest, 0};
    DrawTextW(dc, text.c_str(), static_cast<int>(text.size()), &area,
              DT_CALCRECT | DT_WORDBREAK | DT_NOPREFIX | DT_EXPANDTABS);
    SelectObject(dc, before);
    ReleaseDC(window, dc);
    return SIZE{area.right - area.left, area.bottom - area.top};
}

// The font's dialog base units, as the system reckons them: the average width of the Latin letters
// (a Chinese font's own average is a full-width character's) and the line height.
SIZE baseUnits(HWND window, HFONT font) {
    static constexpr wchar_t kLetters[] = L"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz";
    constexpr int kLetterCount = 52;
    HDC dc = GetDC(window);
    const HGDIOBJ before = SelectObject(dc, font);
    TEXTMETRICW metrics{};
    GetTextMetricsW(dc, &metrics);
    SIZE letters{};
    GetTextExtentPoint32W(dc, kLetters, kLetterCount, &letters);
    SelectObject(dc, before);
    ReleaseDC(window, dc);
    return SIZE{std::max<LONG>((letters.cx / (kLetterCount / 2) + 1) / 2, 1), std::max<LONG>(metrics.tmHeight, 1)};
}

HWND addChild(HWND box, const wchar_t* windowClass, const wchar_t* text, DWORD style, DWORD extendedStyle, int id,
              HFONT font) {
    HWND child = CreateWindowExW(extendedStyle, windowClass, text, WS_CHILD | WS_VISIBLE | style, 0, 0, 0, 0, box,
                                 reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)), GetModuleHandleW(nullptr), nullptr);
    SendMessageW(child, WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);
    return child;
}

// Makes the box's controls and lays them out for the text, the details and the screen.
void layOut(HWND box, const Box& setup) {
    const SIZE base = baseUnits(box, setup.font);
    const auto x = [&](int units) { return MulDiv(units, base.cx, 4); };
    const auto y = [&](int units) { return MulDiv(units, base.cy, 8); };

    MONITORINFO monitor{};
    monitor.cbSize = sizeof monitor;
    GetMonitorInfoW(MonitorFromWindow(GetWindow(box, GW_OWNER) != nullptr ? GetWindow(box, GW_OWNER) : box,
                                      MONITOR_DEFAULTTOPRIMARY),
                    &monitor);
    const RECT work = monitor.rcWork;
    const int workWidth = work.right - work.left;
    const int workHeight = work.bottom - work.top;

    const LPCWSTR iconId = iconIdOf(core::iconOfStyle(setup.style));
    const int iconSide = iconId != nullptr ? GetSystemMetrics(SM_CXICON) : 0;
    const int margin = x(7);
    const int textLeft = margin + (iconSide > 0 ? iconSide + margin : 0);
    const SIZE text = textSize(box, setup.font, setup.text, workWidth * 3 / 5);

    const std::span<const core::MessageButton> buttons = core::buttonsOfStyle(setup.style);
    int buttonWidth = x(50);
    for (core::MessageButton button : buttons) {
        buttonWidth = std::max<int>(buttonWidth, textSize(box, setup.font, labelOf(button), workWidth).cx + x(8));
    }
    const int buttonHeight = y(14);
    const int gap = x(4);
    const int buttonsWidth = static_cast<int>(buttons.size()) * (buttonWidth + gap) - gap;

    const int detailsWidth = std::max({static_cast<int>(text.cx), x(200), buttonsWidth});
    const int border = GetSystemMetrics(SM_CYEDGE) * 2;
    RECT frame{0, 0, textLeft + detailsWidth + margin, 0};
    const int above = margin + std::max<int>(iconSide, text.cy) + y(7);
    const int below = y(7) + buttonHeight + margin;
    // The box's frame and caption around an empty client, to know what the details may have of the screen.
    RECT outer = frame;
    AdjustWindowRectEx(&outer, static_cast<DWORD>(GetWindowLongW(box, GWL_STYLE)), FALSE,
                       static_cast<DWORD>(GetWindowLongW(box, GWL_EXSTYLE)));
    const int chrome = outer.bottom - outer.top;
    const int roomForDetails = workHeight - chrome - above - below - border;
    const int detailsLines = std::clamp<int>(roomForDetails / base.cy, kFewestLinesShown, kLinesShown);
    const int detailsHeight = detailsLines * static_cast<int>(base.cy) + border;
    frame.bottom = above + detailsHeight + below;

    if (iconId != nullptr) {
        HWND icon = addChild(box, L"STATIC", nullptr, SS_ICON, 0, -1, setup.font);
        SendMessageW(icon, STM_SETICON, reinterpret_cast<WPARAM>(LoadIconW(nullptr, iconId)), 0);
        MoveWindow(icon, margin, margin, iconSide, iconSide, FALSE);
    }
    // The text just before the details, so that a screen reader names the details by it.
    HWND label = addChild(box, L"STATIC", setup.text.c_str(), SS_LEFT | SS_NOPREFIX, 0, -1, setup.font);
    MoveWindow(label, textLeft, margin, text.cx, text.cy, FALSE);
    HWND details = addChild(box, L"EDIT", setup.details.c_str(),
                            ES_MULTILINE | ES_READONLY | ES_AUTOVSCROLL | WS_VSCROLL | WS_TABSTOP, WS_EX_CLIENTEDGE,
                            kDetailsId, setup.font);
    MoveWindow(details, textLeft, above, detailsWidth, detailsHeight, FALSE);

    const core::MessageButton preferred = core::defaultButtonOfStyle(setup.style);
    int left = frame.right - margin - buttonsWidth;
    for (core::MessageButton button : buttons) {
        const int id = static_cast<int>(button);
        HWND control =
            addChild(box, L"BUTTON", labelOf(button),
                     WS_TABSTOP | (button == preferred ? BS_DEFPUSHBUTTON : BS_PUSHBUTTON), 0, id, setup.font);
        MoveWindow(control, left, frame.bottom - margin - buttonHeight, buttonWidth, buttonHeight, FALSE);
        left += buttonWidth + gap;
    }
    SendMessageW(box, DM_SETDEFID, static_cast<WPARAM>(preferred), 0);

    // Centred over the owner, as a message box is, and wholly on the screen.
    RECT sized = frame;
    AdjustWindowRectEx(&sized, static_cast<DWORD>(GetWindowLongW(box, GWL_STYLE)), FALSE,
                       static_cast<DWORD>(GetWindowLongW(box, GWL_EXSTYLE)));
    const int width = std::min<int>(sized.right - sized.left, workWidth);
    const int height = std::min<int>(sized.bottom - sized.top, workHeight);
    RECT over = work;
    if (HWND owner = GetWindow(box, GW_OWNER); owner != nullptr && IsWindowVisible(owner)) {
        GetWindowRect(owner, &over);
    }
    const int boxLeft = std::clamp<int>((over.left + over.right - width) / 2, work.left, work.right - width);
    const int boxTop = std::clamp<int>((over.top + over.bottom - height) / 2, work.top, work.bottom - height);
    SetWindowPos(box, nullptr, boxLeft, boxTop, width, height, SWP_NOZORDER | SWP_NOACTIVATE);
    SetFocus(GetDlgItem(box, static_cast<int>(preferred)));
}

INT_PTR CALLBACK boxProcedure(HWND box, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
        case WM_INITDIALOG: {
            const auto& setup = *reinterpret_cast<const Box*>(lParam);
            SetWindowLongPtrW(box, DWLP_USER, lParam);
            SetWindowTextW(box, widened(core::texts::kApplicationTitle).c_str());
            layOut(box, setup);
            MessageBeep(static_cast<UINT>(setup.style) & MB_ICONMASK);
            return FALSE;  // the focus is on the default button already
        }
        case WM_COMMAND: {
            const auto& setup = *reinterpret_cast<const Box*>(GetWindowLongPtrW(box, DWLP_USER));
            const int id = LOWORD(wParam);
            for (core::MessageButton button : core::buttonsOfStyle(setup.style)) {
                if (id == static_cast<int>(button)) {
                    EndDialog(box, id);
                    return TRUE;
                }
            }
            if (id == IDCANCEL) {  // Esc or the close box
                EndDialog(box, core::codeOfDismissal(setup.style));
                return TRUE;
            }
            return FALSE;
        }
        default:
            return FALSE;
    }
}

// An empty modal dialog template with a caption; the controls are made when it opens.
std::vector<WORD> emptyTemplate() {
    std::vector<WORD> words(sizeof(DLGTEMPLATE) / sizeof(WORD) + 3, 0);  // then no menu, the standard class, no title
    auto* header = reinterpret_cast<DLGTEMPLATE*>(words.data());
    header->style = WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME;
    header->dwExtendedStyle = WS_EX_DLGMODALFRAME;
    return words;
}

}  // namespace

int showMessageBoxWithDetails(HWND owner, const std::string& text, const std::string& details, int style) {
    Box setup{widened(text), widened(details), style, messageFont(owner)};
    if (setup.font == nullptr) {
        setup.font = static_cast<HFONT>(GetStockObject(DEFAULT_GUI_FONT));
    }
    const std::vector<WORD> empty = emptyTemplate();
    const INT_PTR code =
        DialogBoxIndirectParamW(GetModuleHandleW(nullptr), reinterpret_cast<const DLGTEMPLATE*>(empty.data()), owner,
                                boxProcedure, reinterpret_cast<LPARAM>(&setup));
    DeleteObject(setup.font);
    return code > 0 ? static_cast<int>(code) : core::codeOfDismissal(style);
}

}  // namespace pellomir::app::win32
