// The opening checks of both working buttons, the host and the output folder.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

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
    // The subjectAltName entries of the server certificate: the host's, or those of a pasted request that
    // the user agreed to.
    std::vector<std::string> certificateNames;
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
// Whether a subjectAltName entry of a pasted request may be signed: an address, or a DNS name in lower
// case of letters, digits and inner hyphens, with one wildcard label at most, and no wider than a site:
// neither a public suffix nor a wildcard over one, which would name every site under it.
bool isCorrectRequestedName(std::string_view entry, const platform::HostNameEncoder& encoder);

// The checks of "產生 SSL 憑證": status, expiry date (for a server certificate, asking whether to go on
// with one that Apple's platforms refuse), address, save folder, request, key length, the user's word on
// the names of a pasted request when they are other than the host, then whether those names are
// correct, and last the output folder, made when missing. Each entry is read once, and the values
// checked are the values the run gets. Nothing when a check failed or the user stopped at a question:
// its message has been shown and the focus given.
std::optional<CheckedEntries> checkEntriesForCreate(RunContext& run);
// The checks of "已完成簽章": address, save folder, output folder.
std::optional<CheckedEntries> checkEntriesForSign(RunContext& run);

}  // namespace pellomir::core
