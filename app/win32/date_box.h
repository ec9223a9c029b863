// The date entry over a standard EDIT: the control is subclassed so that every change goes through
// core::MaskedDate, whether typed, pasted, deleted or set by the program.
#pragma once

#include <windows.h>

namespace pellomir::app::win32 {

// Makes `edit` the masked date entry, showing "____/__/__"; the state lives as long as the control.
void makeDateBox(HWND edit);

}  // namespace pellomir::app::win32
