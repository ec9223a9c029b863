// A control's own window procedure in front of its class's, with its data in the control's user data.
// comctl32's SetWindowSubclass keeps its data in a window property, which is looked up at every message
// to the control: under Wine, a round trip to its server each time.
#pragma once

#include <windows.h>

namespace pellomir::app::win32 {

// `data` is what the procedure was given. Messages it does not handle go to callClassProcedure.
using ControlProcedure = LRESULT (*)(HWND control, UINT message, WPARAM wParam, LPARAM lParam, void* data);

// Puts `procedure` in front of the control's class procedure, once per control. WM_NCDESTROY reaches
// the procedure last, before the control's class procedure, after which the control is as it was made.
bool setControlProcedure(HWND control, ControlProcedure procedure, void* data);

// The control's class procedure, for a message that the control's own procedure passes on.
LRESULT callClassProcedure(HWND control, UINT message, WPARAM wParam, LPARAM lParam);

}  // namespace pellomir::app::win32
