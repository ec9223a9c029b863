#include "core/result_copies.h"

#include <algorithm>

#include "core/file_names.h"
#include "core/texts.h"
#include "platform/file_pattern.h"

namespace pellomir::core {

std::string exportStatusText(std::string_view outputFolder) {
    return std::string(texts::kStatusExportBefore) + std::string(outputFolder) + std::string(texts::kStatusExportAfter);
}

std::string makeDatedFolder(const RunContext& run, const std::string& parent, std::string_view prefix) {
    const std::string folder = run.host().join(
        parent, std::string(prefix) + platform::formatStamp(platform::localDateTimeOf(run.clock().reading())));
    run.files().createFolder(folder);  // fails when it is there already, which is as good
    return folder;
}

bool ResultCopies::copy(std::string_view source, std::string_view target) {
    platform::FileSystem& files = run_.files();
    const std::string from = run_.inProgramFolder(source);
    const std::string to = inOutputFolder(target);
    bool copied = holdsBytes(files, from);
    // An identical file is just replaced; one that cannot be read counts as different. The earlier
    // file is kept in previous- first and stays under its name until the whole new one replaces it,
    // so a copy that fails or is cut off leaves it where it was.
    std::optional<std::string> kept;
    if (copied && files.fileExists(to) && !files.sameBytes(from, to)) {
        kept = keepAside(target);
        copied = kept.has_value();
    }
    copied = copied && files.copyFile(from, to);
    if (!copied) {
        if (kept) {
            files.removeFile(*kept);  // the earlier file is still in its place
        }
        notCopied_.emplace_back(source);
    }
    return copied;
}

bool ResultCopies::anyCopyMissing(std::string_view source) const {
    return std::any_of(notCopied_.begin(), notCopied_.end(),
                       [source](const std::string& name) { return platform::sameFileName(name, source); });
}

std::optional<std::string> ResultCopies::keepAside(std::string_view target) {
    platform::FileSystem& files = run_.files();
    if (!previousFolder_) {
        previousFolder_ = makeDatedFolder(run_, outputFolder_, names::kPreviousFolderPrefix);
    }
    std::string kept = run_.host().join(*previousFolder_, target);
    if (!files.keepCopy(inOutputFolder(target), kept)) {
        return std::nullopt;
    }
    return kept;
}

}  // namespace pellomir::core
