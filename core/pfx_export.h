// A PKCS#12 export in its console, which the user may try again after a mistyped pass phrase or export
// password.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "core/run_context.h"

namespace pellomir::core {

// Runs the pkcs12 `command` that makes `pfx` in the program folder, with `status` on the status line;
// after each failure asks `retryQuestion` (Yes tries again). True once it succeeded, false when the
// user stopped trying; nothing once the window is gone.
std::optional<bool> runPfxExport(RunContext& run, const std::string& command, std::string_view pfx,
                                 std::string_view status, std::string_view retryQuestion);

}  // namespace pellomir::core
