// The opening checks of both working buttons, the host and the output folder.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "core/run_context.h"
#include "platform/dates.h"

namespace pellomir::core {

struct CheckedEntries {
    // The save folder and the host's folder name, spelt as the folder is on disk when it was there.
    std::string outputFolder;
    // The host's subjectAltName entry for the server request.
    std::string subjectAltName;

    // The rest of the window as "產生 SSL 憑證" read it at its click, once: the whole run and the script
    // it writes use this reading, so an entry changed while the run waits counts from the next click.
    std::string keyLength{};
    platform::Date endDate{};
    bool serverCertificate = false;  // "包含用戶端與伺服器憑證" selected
    // For a server certificate: a request made by the run (the box ticked), or the pasted text.
    bool generatedRequest = false;
    std::string pastedRequest{};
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

// The checks of "產生 SSL 憑證": status, expiry date (for a server certificate, asking whether to go on
// with one that Apple's platforms refuse), address, save folder, request, key length, and last the
// output folder, made when missing. Each entry is read once, and the values checked are the values the
// run gets. Nothing when a check failed or the user stopped at the question: its message has been shown
// and the focus given.
std::optional<CheckedEntries> checkEntriesForCreate(RunContext& run);
// The checks of "已完成簽章": address, save folder, output folder.
std::optional<CheckedEntries> checkEntriesForSign(RunContext& run);

}  // namespace pellomir::core
