// The PEM certificate blocks of the signed server certificate: server.crt may carry readable text
// ahead of its block, server.cer holds the block alone.
#pragma once

#include <chrono>
#include <cstddef>
#include <functional>
#include <string>
#include <string_view>

#include "core/run_context.h"

namespace pellomir::core {

inline constexpr std::string_view kCertificateBegin = "-----BEGIN CERTIFICATE-----";
inline constexpr std::string_view kCertificateEnd = "-----END CERTIFICATE-----";

// Cuts the whole certificate blocks out of a text that comes in pieces of any size, in memory that does
// not grow with the text. The text is cut into lines at every line end (CR LF, LF or a lone CR, also
// where a piece ends between CR and LF); each line is trimmed of spaces. A block runs from a begin
// marker line through the next end marker line; a later begin marker starts it again. It is handed on
// as server.cer holds it: each of its lines followed by CR LF. A block with a line or a length no
// certificate has is no block.
class CertificateBlockCutter {
public:
    // `blockFound` gets each whole block in turn; once it returns true, the cut is done.
    explicit CertificateBlockCutter(std::function<bool(std::string_view)> blockFound)
        : blockFound_(std::move(blockFound)) {}

    // The next bytes of the text. False once the cut is done: nothing more is wanted.
    bool take(std::string_view bytes);
    // The end of the text: a last line without a line end is a line too.
    void finish();

private:
    void endLine();

    std::function<bool(std::string_view)> blockFound_;
    std::string line_;
    bool lineTooLong_ = false;
    bool afterCr_ = false;  // the last byte taken was a CR, so an LF now ends no second line
    bool inBlock_ = false;
    std::string block_;
    bool done_ = false;
};

// Every whole block of `text`, one after the other.
std::string certificateBlocksOf(std::string_view text);
// True when the text holds one whole block.
bool holdsCompleteCertificateBlock(std::string_view text);

// How much work the extraction does between two passes of window events: enough that the window stays
// responsive, little enough that a long server.crt is cut at the speed of reading it.
inline constexpr std::chrono::milliseconds kExtractionEventInterval{20};
// The pieces server.crt is read in.
inline constexpr std::size_t kExtractionPieceSize = 64 * 1024;

enum class Extraction {
    written,     // server.cer holds the block taken
    noneTaken,   // no whole block of server.crt was taken; server.cer is as it was
    windowGone,  // the window was closed; server.cer is as it was
};

// Reads server.crt of the program folder once, in pieces, and writes server.cer there with its first
// whole block that `wanted` takes. Processes window events each time kExtractionEventInterval of work
// has gone by (on the clock's steady time) and once when the cut is done, before server.cer is written.
Extraction ExtractCertificateBlocks(RunContext& run, const std::function<bool(std::string_view)>& wanted);

}  // namespace pellomir::core
