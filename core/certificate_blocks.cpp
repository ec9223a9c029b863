#include "core/certificate_blocks.h"

#include <optional>

#include "core/file_names.h"

namespace pellomir::core {
namespace {

constexpr std::string_view kLineEnd = "\r\n";
// A certificate's base64 comes in lines of 64 characters, and one of a 16384-bit key takes some 6 KB:
// anything far longer is no certificate of a job, and is not kept in memory.
constexpr std::size_t kLongestLine = 64 * 1024;
constexpr std::size_t kLargestBlock = 1024 * 1024;

std::string_view trimSpaces(std::string_view line) {
    const auto first = line.find_first_not_of(' ');
    if (first == std::string_view::npos) {
        return {};
    }
    return line.substr(first, line.find_last_not_of(' ') - first + 1);
}

}  // namespace

bool CertificateBlockCutter::take(std::string_view bytes) {
    while (!bytes.empty() && !done_) {
        if (afterCr_ && bytes.front() == '\n') {
            bytes.remove_prefix(1);  // the LF of a CR LF
            afterCr_ = false;
            continue;
        }
        afterCr_ = false;
        const auto end = bytes.find_first_of("\r\n");
        const std::string_view part = bytes.substr(0, end);
        if (!lineTooLong_ && line_.size() + part.size() <= kLongestLine) {
            line_ += part;
        } else {
            lineTooLong_ = true;
            line_.clear();
        }
        if (end == std::string_view::npos) {
            break;
        }
        afterCr_ = bytes[end] == '\r';
        bytes.remove_prefix(end + 1);
        endLine();
    }
    return !done_;
}

void CertificateBlockCutter::finish() {
    if (!done_ && (!line_.empty() || lineTooLong_)) {
        endLine();
    }
}

void CertificateBlockCutter::endLine() {
    const std::string_view line = lineTooLong_ ? std::string_view() : trimSpaces(line_);
    if (!lineTooLong_ && line == kCertificateBegin) {
        inBlock_ = true;
        block_.clear();
    }
    if (inBlock_) {
        if (lineTooLong_ || block_.size() + line.size() + kLineEnd.size() > kLargestBlock) {
            inBlock_ = false;
            block_.clear();
        } else {
            block_ += line;
            block_ += kLineEnd;
            if (line == kCertificateEnd) {
                inBlock_ = false;
                done_ = blockFound_(block_);
                block_.clear();
            }
        }
    }
    line_.clear();
    lineTooLong_ = false;
}

std::string certificateBlocksOf(std::string_view text) {
    std::string blocks;
    CertificateBlockCutter cutter([&blocks](std::string_view block) {
        blocks += block;
        return false;
    });
    cutter.take(text);
    cutter.finish();
    return blocks;
}

bool holdsCompleteCertificateBlock(std::string_view text) {
    bool found = false;
    CertificateBlockCutter cutter([&found](std::string_view) { return found = true; });
    cutter.take(text);
    cutter.finish();
    return found;
}

Extraction ExtractCertificateBlocks(RunContext& run, const std::function<bool(std::string_view)>& wanted) {
    std::optional<std::string> taken;
    CertificateBlockCutter cutter([&](std::string_view block) {
        if (wanted(block)) {
            taken = std::string(block);
        }
        return taken.has_value();
    });
    const platform::Clock& clock = run.clock();
    auto lastPass = clock.now();
    bool windowGone = false;
    const bool read = run.files().readInPieces(run.inProgramFolder(names::kServerCertificate), kExtractionPieceSize,
                                               [&](std::string_view piece) {
                                                   if (!cutter.take(piece)) {
                                                       return false;
                                                   }
                                                   const auto now = clock.now();
                                                   if (now - lastPass < kExtractionEventInterval) {
                                                       return true;
                                                   }
                                                   lastPass = now;
                                                   windowGone = !run.processEvents();
                                                   return !windowGone;
                                               });
    if (read) {
        cutter.finish();
    }
    // One pass when the cut is done, however short it was: a window closed meanwhile is noticed before
    // server.cer is written.
    if (windowGone || !run.processEvents()) {
        return Extraction::windowGone;
    }
    // A block taken before a failed read is whole all the same.
    if (!taken) {
        return Extraction::noneTaken;
    }
    // A write that fails is passed over, as every file step of the run is: server.cer is then missed.
    run.files().writeFile(run.inProgramFolder(names::kServerCer), *taken);
    return Extraction::written;
}

}  // namespace pellomir::core
