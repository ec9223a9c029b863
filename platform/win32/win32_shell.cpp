#include "platform/win32/win32_shell.h"

// windows.h first: the other system headers build on it.
#include <windows.h>

#include <shellapi.h>

#include "platform/win32/system_library.h"
#include "platform/win32/wide_text.h"

namespace pellomir::platform::win32 {

bool Win32Shell::openUrl(const std::string& address) {
    const std::wstring wide = widened(address);
    if (wide.empty()) {
        return false;
    }
    static const auto shellExecute = systemFunctionAs<decltype(&::ShellExecuteW)>(L"shell32.dll", "ShellExecuteW");
    if (shellExecute == nullptr) {
        return false;
    }
    // Values above 32 mean success.
    const auto result =
        reinterpret_cast<INT_PTR>(shellExecute(nullptr, L"open", wide.c_str(), nullptr, nullptr, SW_SHOWNORMAL));
    return result > 32;
}

}  // namespace pellomir::platform::win32
