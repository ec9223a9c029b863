// The fair yardstick for the Windows program's start: a plain Win32 program with the window's controls,
// of the same classes, captions, places and font, with the same manifest and icon, and nothing behind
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
};

ClassOf classOf(ControlKind kind) {
    switch (kind) {
        case ControlKind::comboBox:
            return {WC_COMBOBOXW, CBS_DROPDOWN | WS_VSCROLL | WS_TABSTOP};
        case ControlKind::maskedDate:
        case ControlKind::textBox:
            return {WC_EDITW, ES_AUTOHSCROLL | WS_BORDER | WS_TABSTOP};
        case ControlKind::multiLineText:
            return {WC_EDITW,
                    ES_MULTILINE | ES_AUTOVSCROLL | ES_AUTOHSCROLL | WS_VSCROLL | WS_HSCROLL | WS_BORDER | WS_TABSTOP};
        case ControlKind::optionButton:
            return {WC_BUTTONW, BS_AUTORADIOBUTTON | WS_TABSTOP};
        case ControlKind::checkBox:
            return {WC_BUTTONW, BS_AUTOCHECKBOX | WS_TABSTOP};
        case ControlKind::pushButton:
            return {WC_BUTTONW, BS_PUSHBUTTON | WS_TABSTOP};
        case ControlKind::frame:
            return {WC_BUTTONW, BS_GROUPBOX};
        case ControlKind::label:
            break;
    }
    return {WC_STATICW, 0};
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
        const ClassOf kind = classOf(row.kind);
        HWND control = CreateWindowExW(0, kind.name, wide(row.caption).c_str(), WS_CHILD | WS_VISIBLE | kind.style,
                                       pixels(row.place.left, dpi), pixels(row.place.top, dpi),
                                       pixels(row.place.width, dpi), pixels(row.place.height, dpi),
                                       row.insideFrame ? frame : window, nullptr, instance, nullptr);
        SendMessageW(control, WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);
        if (row.kind == ControlKind::comboBox) {
            for (const wchar_t* item : {L"2048", L"3072", L"4096", L"8192", L"16384"}) {
                SendMessageW(control, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(item));
            }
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
