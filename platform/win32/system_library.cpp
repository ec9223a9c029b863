#include "platform/win32/system_library.h"

#include <windows.h>

#include <string>

namespace pellomir::platform::win32 {

void* systemFunction(const wchar_t* library, const char* function) {
    // From the system folder by its whole path, never from the program's folder or the current one.
    wchar_t folder[MAX_PATH];
    const UINT length = ::GetSystemDirectoryW(folder, MAX_PATH);
    if (length == 0 || length >= MAX_PATH) {
        return nullptr;
    }
    const std::wstring path = std::wstring(folder, length) + L"\\" + library;
    // A DLL loaded once stays for the program's life, so the address stays good; a second load only
    // counts up.
    HMODULE module = ::GetModuleHandleW(path.c_str());
    if (module == nullptr) {
        module = ::LoadLibraryW(path.c_str());
    }
    return module != nullptr ? reinterpret_cast<void*>(::GetProcAddress(module, function)) : nullptr;
}

}  // namespace pellomir::platform::win32
