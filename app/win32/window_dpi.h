// The dots per inch that a window is shown at.
#pragma once

#include <windows.h>

namespace pellomir::app::win32 {

// Per monitor where the system can tell them so; else, and for no window, the system's own.
int dpiOf(HWND window);

}  // namespace pellomir::app::win32
