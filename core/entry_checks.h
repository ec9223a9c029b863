// The opening checks of both working buttons, the host and the output folder.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/run_context.h"

namespace pellomir::core {

struct CheckedEntries {
    // The save folder and the host's folder name, spelt as the folder is on disk when it was there.
    std::string outputFolder;
    // The host's subjectAltName entry for the server request.
    std::string subjectAltName;
    // Every name the job's certificates are for, as subjectAltName entries: the host's; with a pasted
    // request, the request's names that the user agreed to. The job's CA may sign for these alone.
    std::vector<std::string> siteNames;
};

// Leading and trailing blanks removed: the space, the tab and the ideographic space.
std::string trimBlanks(std::string_view text);
// The save folder with one trailing separator removed.
std::string withoutTrailingSeparator(std::string_view saveFolder, char separator);
// Decimal digits naming 2048 to 16384 bits, without a leading zero (openssl would read it as octal).
bool isAcceptedKeyLength(std::string_view text);
// One PEM certificate request block with base64 content, with blank lines around it at most; lines
// may end in CR LF, LF or a lone CR, and in blanks.
bool isCertificateRequest(std::string_view text);

// The checks of "產生 SSL 憑證": status, expiry date (asking whether to go on with one that Apple's
// platforms refuse), address, save folder, request, key length, and last the output folder, made when
// missing. Nothing when a check failed or the user stopped at the question: its message has been shown
// and the focus given.
std::optional<CheckedEntries> checkEntriesForCreate(RunContext& run);
// The checks of "已完成簽章": address, save folder, output folder.
std::optional<CheckedEntries> checkEntriesForSign(RunContext& run);

}  // namespace pellomir::core
