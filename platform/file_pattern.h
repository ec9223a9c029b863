#pragma once

#include <string_view>

namespace pellomir::platform {

// Whether a file name matches a pattern of '*' (any run of characters) and '?' (one character),
// without regard to case.
bool matchesPattern(std::string_view name, std::string_view pattern);
// Whether two file names are the same without regard to case.
bool sameFileName(std::string_view a, std::string_view b);

}  // namespace pellomir::platform
