// UTF-8 inside the program, UTF-16 at the Win32 API.
#pragma once

#include <string>
#include <string_view>

namespace pellomir::platform::win32 {

// Text that is not valid UTF-8 gives the empty text, never a wrong name.
std::wstring widened(std::string_view utf8);
std::string narrowed(std::wstring_view utf16);

}  // namespace pellomir::platform::win32
