// The opening checks of both working buttons, the host name and the output folder.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "core/run_context.h"

namespace pellomir::core {

struct CheckedEntries {
    std::string hostName;
    std::string outputFolder;
};

// Leading and trailing blanks removed: the space, the tab and the ideographic space.
std::string trimBlanks(std::string_view text);
// The address in lower case, without one leading "http://" and then one leading "https://".
std::string hostNameOf(std::string_view address);
// The save folder with one trailing separator removed.
std::string withoutTrailingSeparator(std::string_view saveFolder, char separator);
// True for one or more decimal digits and nothing else.
bool isDecimalDigits(std::string_view text);

// The checks of "產生 SSL 憑證": status, expiry date, address, save folder, output folder, request,
// key length. Nothing when a check failed: its message has been shown and the focus given.
std::optional<CheckedEntries> checkEntriesForCreate(RunContext& run);
// The checks of "已完成簽章": address, save folder, output folder.
std::optional<CheckedEntries> checkEntriesForSign(RunContext& run);

}  // namespace pellomir::core
