// A control's accessible object as the system makes it, with the name of the caption beside it: the
// system names some controls (a drop-down box under Wine) by their text, so a screen reader would say
// "2048" for the key length. And a static control that opens a link, as a link.
#pragma once

#include <windows.h>

#include <optional>
#include <string>

namespace pellomir::app::win32 {

// The answer to WM_GETOBJECT for the control's client object, named `name`; nothing for the other
// objects, which the control's class procedure answers.
std::optional<LRESULT> namedAccessibleObject(HWND control, WPARAM wParam, LPARAM lParam, const std::wstring& name);
// The same for a static control that is a link: a screen reader meets a link named `name`, whose
// default action clicks it (STN_CLICKED to its parent), instead of text to pass over.
std::optional<LRESULT> linkAccessibleObject(HWND control, WPARAM wParam, LPARAM lParam, const std::wstring& name);

}  // namespace pellomir::app::win32
