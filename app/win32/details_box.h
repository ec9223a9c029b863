// A message box with a part of its own that scrolls, for a list too long for a box's text: the style's
// icon, the text, the whole list in a read-only edit (selectable, copied with Ctrl+C), and the style's
// buttons, Enter choosing the style's default. It always fits the screen it is shown on.
#pragma once

#include <windows.h>

#include <string>

namespace pellomir::app::win32 {

// The code of the button chosen; closed without one, the box answers as a closed message box does.
int showMessageBoxWithDetails(HWND owner, const std::string& text, const std::string& details, int style);

}  // namespace pellomir::app::win32
