// The fair yardstick for the Windows program's start: a plain Win32 program with the window's controls,
// of the same classes, styles, captions, places and font, with the same manifest and icon, and nothing behind
// them (no runs, no services). It imports only what such a window needs.
#include <windows.h>

#include <commctrl.h>

#include <algorithm>
#include <string>

#include "core/window_layout.h"

namespace {

using pellomir::core::ControlKind;

std::wstring wide(std::string_view utf8) {
    std::wstring text(utf8.size(), L'\0');
    const int length = MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), text.data(),
                                           static_cast<int>(text.size()));
    text.resize(static_cast<std::size_t>(std::max(length, 0)));
    return text;
}

int pixels(int twips, int dpi) {
    return MulDiv(twips, dpi, pellomir::core::kTwipsPerInch);
}

struct ClassOf {
    const wchar_t* name;
    DWORD style;
    DWORD extendedStyle;
};

// The program's own styles: entries with the sunken client edge, plain option buttons that the window
// checks, each focus-taking control a group of its own but the option pair.
ClassOf classOf(const pellomir::core::ControlLayout& row) {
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
            return {WC_BUTTONW,
                    static_cast<DWORD>(BS_RADIOBUTTON |
                                       (row.control == pellomir::core::Control::opt_Type0 ? kTakesFocus : 0)),
                    0};
        case ControlKind::checkBox:
            return {WC_BUTTONW, kTakesFocus | BS_AUTOCHECKBOX, 0};
        case ControlKind::pushButton:
            return {WC_BUTTONW, kTakesFocus | BS_PUSHBUTTON, 0};
        case ControlKind::frame:
            return {WC_BUTTONW, WS_GROUP | BS_GROUPBOX, WS_EX_CONTROLPARENT};
        case ControlKind::label:
            break;
    }
    return {WC_STATICW, static_cast<DWORD>(SS_NOPREFIX | (row.centred ? SS_CENTER : SS_LEFT)), 0};
}

LRESULT CALLBACK windowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_DESTROY) {
        PostQuitMessage(0);
        return 0;
    }
    return DefWindowProcW(window, message, wParam, lParam);
}

}  // namespace

int WINAPI wWinMain(HINSTANCE instance, HINSTANCE, PWSTR, int) {
    INITCOMMONCONTROLSEX controls{sizeof controls, ICC_STANDARD_CLASSES};
    InitCommonControlsEx(&controls);
    WNDCLASSEXW windowClass{};
    windowClass.cbSize = sizeof windowClass;
    windowClass.lpfnWndProc = windowProc;
    windowClass.hInstance = instance;
    // The program's icon, from the same resources.
    windowClass.hIcon = LoadIconW(instance, MAKEINTRESOURCEW(1));
    windowClass.hIconSm =
        static_cast<HICON>(LoadImageW(instance, MAKEINTRESOURCEW(1), IMAGE_ICON, GetSystemMetrics(SM_CXSMICON),
                                      GetSystemMetrics(SM_CYSMICON), LR_DEFAULTCOLOR));
    windowClass.hCursor = LoadCursorW(nullptr, IDC_ARROW);
    windowClass.hbrBackground = GetSysColorBrush(COLOR_BTNFACE);
    windowClass.lpszClassName = L"PlainWindow";
    RegisterClassExW(&windowClass);

    HDC screen = GetDC(nullptr);
    const int dpi = GetDeviceCaps(screen, LOGPIXELSY);
    ReleaseDC(nullptr, screen);
    const DWORD style = WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX;
    RECT outer{0, 0, pixels(pellomir::core::kClientWidthTwips, dpi), pixels(pellomir::core::kClientHeightTwips, dpi)};
    AdjustWindowRectEx(&outer, style, FALSE, 0);
    HWND window =
        CreateWindowExW(0, L"PlainWindow", L"Plain", style, CW_USEDEFAULT, CW_USEDEFAULT, outer.right - outer.left,
                        outer.bottom - outer.top, nullptr, nullptr, instance, nullptr);
    HFONT font =
        CreateFontW(-MulDiv(825, dpi, 7200), 0, 0, 0, FW_NORMAL, FALSE, FALSE, FALSE, DEFAULT_CHARSET,
                    OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY, DEFAULT_PITCH | FF_SWISS, L"PMingLiU");
    // The frame first, so that its controls can go inside it.
    HWND frame = nullptr;
    auto create = [&](const pellomir::core::ControlLayout& row) {
        const ClassOf kind = classOf(row);
        HWND control = CreateWindowExW(
            kind.extendedStyle, kind.name, wide(row.caption).c_str(), WS_CHILD | WS_VISIBLE | kind.style,
            pixels(row.place.left, dpi), pixels(row.place.top, dpi), pixels(row.place.width, dpi),
            pixels(row.place.height, dpi), row.insideFrame ? frame : window, nullptr, instance, nullptr);
        SendMessageW(control, WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);
        if (row.kind == ControlKind::comboBox) {
            for (const wchar_t* item : {L"2048", L"3072", L"4096", L"8192", L"16384"}) {
                SendMessageW(control, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(item));
            }
        }
        // The window checks its first option at start, as the program does.
        if (row.control == pellomir::core::Control::opt_Type0) {
            SendMessageW(control, BM_SETCHECK, BST_CHECKED, 0);
        }
        return control;
    };
    for (const auto& row : pellomir::core::kControls) {
        if (row.kind == ControlKind::frame) {
            frame = create(row);
        }
    }
    for (const auto& row : pellomir::core::kControls) {
        if (row.kind != ControlKind::frame) {
            create(row);
        }
    }
    ShowWindow(window, SW_SHOWNORMAL);
    MSG message;
    while (GetMessageW(&message, nullptr, 0, 0) > 0) {
        if (!IsDialogMessageW(window, &message)) {
            TranslateMessage(&message);
            DispatchMessageW(&message);
        }
    }
    DeleteObject(font);
    return 0;
}
