#include "app/win32/date_box.h"

#include <commctrl.h>

#include <array>
#include <memory>
#include <string>

#include "app/win32/control_procedure.h"
#include "core/masked_date.h"
#include "platform/win32/wide_text.h"

namespace pellomir::app::win32 {
namespace {

// The places as the model holds them, shown by the control, with the caret where the model has it.
void show(HWND edit, const core::MaskedDate& date) {
    callClassProcedure(edit, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(platform::win32::widened(date.text()).c_str()));
    SendMessageW(edit, EM_SETSEL, date.selectionBegin(), date.selectionEnd());
}

// The control's selection, taken into the model before an edit.
void takeSelection(HWND edit, core::MaskedDate& date) {
    DWORD begin = 0;
    DWORD end = 0;
    SendMessageW(edit, EM_GETSEL, reinterpret_cast<WPARAM>(&begin), reinterpret_cast<LPARAM>(&end));
    date.select(begin, end);
}

std::u32string clipboardText(HWND owner) {
    std::u32string text;
    if (!IsClipboardFormatAvailable(CF_UNICODETEXT) || !OpenClipboard(owner)) {
        return text;
    }
    if (HANDLE data = GetClipboardData(CF_UNICODETEXT)) {
        if (const auto* chars = static_cast<const wchar_t*>(GlobalLock(data))) {
            // Only digits and separators count, all in the basic plane: a surrogate is never one of them.
            for (const wchar_t* c = chars; *c != L'\0'; ++c) {
                text.push_back(static_cast<char32_t>(*c));
            }
            GlobalUnlock(data);
        }
    }
    CloseClipboard();
    return text;
}

LRESULT dateBoxProc(HWND edit, UINT message, WPARAM wParam, LPARAM lParam, void* data) {
    auto* date = static_cast<core::MaskedDate*>(data);
    switch (message) {
        case WM_CHAR:
        case WM_IME_CHAR:
            takeSelection(edit, *date);
            if (wParam == VK_BACK) {
                date->backspace();
            } else if (wParam < L' ') {
                // Other control characters (Enter, Esc, Ctrl+letters) change nothing here.
                return callClassProcedure(edit, message, wParam, lParam);
            } else if (!date->type(static_cast<char32_t>(wParam))) {
                MessageBeep(MB_OK);
                return 0;
            }
            show(edit, *date);
            return 0;
        case WM_KEYDOWN:
            if (wParam == VK_DELETE) {
                takeSelection(edit, *date);
                date->erase();
                show(edit, *date);
                return 0;
            }
            break;
        case WM_CLEAR:
            takeSelection(edit, *date);
            date->erase();
            show(edit, *date);
            return 0;
        case WM_CUT:
            callClassProcedure(edit, WM_COPY, 0, 0);
            takeSelection(edit, *date);
            date->erase();
            show(edit, *date);
            return 0;
        case WM_PASTE:
            takeSelection(edit, *date);
            date->paste(clipboardText(edit));
            show(edit, *date);
            return 0;
        case WM_KILLFOCUS:
            // Leaving the box ends the field being typed.
            takeSelection(edit, *date);
            if (date->closeField()) {
                show(edit, *date);
            }
            break;
        case WM_UNDO:
        case EM_UNDO:
            // An undo would bring back a text that bypassed the places.
            return 0;
        case WM_SETTEXT: {
            const auto* given = reinterpret_cast<const wchar_t*>(lParam);
            std::string ascii;
            for (const wchar_t* c = given; c != nullptr && *c != L'\0'; ++c) {
                ascii.push_back(*c < 0x80 ? static_cast<char>(*c) : '?');
            }
            date->setText(ascii);
            show(edit, *date);
            return TRUE;
        }
        case WM_NCDESTROY:
            delete date;
            break;
        default:
            break;
    }
    return callClassProcedure(edit, message, wParam, lParam);
}

}  // namespace

void makeDateBox(HWND edit) {
    auto date = std::make_unique<core::MaskedDate>();
    SendMessageW(edit, EM_SETLIMITTEXT, core::MaskedDate::kPlaces, 0);
    if (!setControlProcedure(edit, dateBoxProc, date.get())) {
        return;
    }
    const core::MaskedDate& shown = *date.release();
    // An edit made with the empty places as its text shows them already.
    std::array<wchar_t, core::MaskedDate::kPlaces + 2> text{};
    GetWindowTextW(edit, text.data(), static_cast<int>(text.size()));
    if (platform::win32::widened(shown.text()) != text.data()) {
        show(edit, shown);
    }
}

}  // namespace pellomir::app::win32
