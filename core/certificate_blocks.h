// The PEM certificate blocks of the signed server certificate: server.crt may carry readable text
// ahead of its block, server.cer holds the block (or blocks) alone.
#pragma once

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "core/run_context.h"

namespace pellomir::core {

inline constexpr std::string_view kCertificateBegin = "-----BEGIN CERTIFICATE-----";
inline constexpr std::string_view kCertificateEnd = "-----END CERTIFICATE-----";

// The text of server.cer for the text of server.crt. The text is cut into pieces at every line end
// (CR LF, LF or a lone CR), so a final line end leaves an empty last piece. Each piece is trimmed of
// spaces; the pieces from a begin marker through the next end marker are written, each followed by
// CR LF. `afterPiece` runs once per piece and stops the extraction, with nothing as the result, when
// it returns false.
std::optional<std::string> certificateBlocksOf(std::string_view certificateText,
                                               const std::function<bool()>& afterPiece);
std::string certificateBlocksOf(std::string_view certificateText);
// True when the text holds one whole block: a begin marker and, on a later line, an end marker.
bool holdsCompleteCertificateBlock(std::string_view text);

// How much work the extraction does between two passes of window events: enough that the window stays
// responsive, little enough that a long server.crt is cut at the speed of reading it.
inline constexpr std::chrono::milliseconds kExtractionEventInterval{20};

// Reads server.crt of the program folder and writes server.cer there, empty when server.crt is missing
// or holds no block. Processes window events each time kExtractionEventInterval of work has gone by
// (on the clock's steady time) and once when the cut is done; returns false, leaving server.cer as it
// was, once the window is gone.
bool ExtractCertificateBlocks(RunContext& run);

}  // namespace pellomir::core
