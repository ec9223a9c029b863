// What a failed command's console shows before it waits for its key; the consoles of both hosts
// write it, in the window's language.
#pragma once

#include <string>
#include <string_view>

namespace pellomir::platform {

// The key that closes the console: Enter in a POSIX terminal, any key in a Windows console.
inline constexpr std::string_view kConsoleEnterKey = "請按 Enter 鍵關閉此視窗。";
inline constexpr std::string_view kConsoleAnyKey = "請按任意鍵關閉此視窗。";

// "OpenSSL 發生錯誤 (結束代碼 N), " and the key that closes the console.
inline std::string consoleFailureLine(int exitCode, std::string_view closingKey) {
    return "OpenSSL 發生錯誤 (結束代碼 " + std::to_string(exitCode) + "), " + std::string(closingKey);
}

}  // namespace pellomir::platform
