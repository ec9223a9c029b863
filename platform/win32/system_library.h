// Functions of Windows' own DLLs that only some actions need, loaded at their first use instead of at
// the program's start: the picker (comdlg32, which brings winspool.drv), the maker link (shell32), a
// signing's serial (bcrypt) and the trust in a CA (crypt32).
#pragma once

namespace pellomir::platform::win32 {

// The address of `function` in the DLL `library` of the system folder, loaded on the first call and
// kept for the program's life; null when either is missing.
void* systemFunction(const wchar_t* library, const char* function);

// The same, as a pointer of the function's own type: systemFunctionAs<decltype(&::ShellExecuteW)>(…).
template <typename Function>
Function systemFunctionAs(const wchar_t* library, const char* function) {
    return reinterpret_cast<Function>(systemFunction(library, function));
}

}  // namespace pellomir::platform::win32
