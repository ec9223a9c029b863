#include "core/certificate_blocks.h"

#include <algorithm>

#include "core/file_names.h"

namespace pellomir::core {
namespace {

constexpr std::string_view kLineEnd = "\r\n";

// The first CR or LF from `start`, or the end of the text.
std::size_t lineEndFrom(std::string_view text, std::size_t start) {
    for (std::size_t at = start; at < text.size(); ++at) {
        if (text[at] == '\n' || text[at] == '\r') {
            return at;
        }
    }
    return std::string_view::npos;
}

std::string_view trimSpaces(std::string_view piece) {
    const auto first = piece.find_first_not_of(' ');
    if (first == std::string_view::npos) {
        return {};
    }
    return piece.substr(first, piece.find_last_not_of(' ') - first + 1);
}

}  // namespace

std::optional<std::string> certificateBlocksOf(std::string_view certificateText,
                                               const std::function<bool()>& afterPiece) {
    std::string blocks;
    bool copying = false;
    std::size_t start = 0;
    // An empty text has no pieces; otherwise there is one piece more than there are line ends.
    while (start <= certificateText.size() && !certificateText.empty()) {
        const std::size_t end = lineEndFrom(certificateText, start);
        const std::size_t pieceEnd = end == std::string_view::npos ? certificateText.size() : end;
        const std::string_view piece = trimSpaces(certificateText.substr(start, pieceEnd - start));
        // The begin test comes before the write and the end test after it, so both markers are written.
        if (piece == kCertificateBegin) {
            copying = true;
        }
        if (copying) {
            blocks += piece;
            blocks += kLineEnd;
        }
        if (piece == kCertificateEnd) {
            copying = false;
        }
        if (afterPiece && !afterPiece()) {
            return std::nullopt;
        }
        if (end == std::string_view::npos) {
            break;
        }
        // CR LF is one line end, so a CR LF file has the pieces of the same file with LF.
        const bool crLf =
            certificateText[end] == '\r' && end + 1 < certificateText.size() && certificateText[end + 1] == '\n';
        start = end + (crLf ? 2 : 1);
    }
    return blocks;
}

std::string certificateBlocksOf(std::string_view certificateText) {
    return *certificateBlocksOf(certificateText, nullptr);
}

bool holdsCompleteCertificateBlock(std::string_view text) {
    bool inBlock = false;
    std::size_t start = 0;
    while (start < text.size()) {
        const std::size_t end = std::min(lineEndFrom(text, start), text.size());
        const std::string_view piece = trimSpaces(text.substr(start, end - start));
        if (piece == kCertificateBegin) {
            inBlock = true;
        } else if (piece == kCertificateEnd && inBlock) {
            return true;
        }
        start = end + 1;
    }
    return false;
}

bool ExtractCertificateBlocks(RunContext& run) {
    const std::string certificate =
        run.files().readFile(run.inProgramFolder(names::kServerCertificate)).value_or(std::string());
    const platform::Clock& clock = run.clock();
    auto lastPass = clock.now();
    const auto blocks = certificateBlocksOf(certificate, [&] {
        const auto now = clock.now();
        if (now - lastPass < kExtractionEventInterval) {
            return true;
        }
        lastPass = now;
        return run.processEvents();
    });
    // One pass when the cut is done, however short it was: a window closed meanwhile is noticed before
    // server.cer is written.
    if (!blocks || !run.processEvents()) {
        return false;
    }
    // A write that fails is passed over, as every file step of the run is.
    run.files().writeFile(run.inProgramFolder(names::kServerCer), *blocks);
    return true;
}

}  // namespace pellomir::core
