// The copies of one run from the program folder into the output folder. Nothing there is destroyed:
// a file that a copy would replace and that differs from the new one is first kept in
// previous-<yyyyMMdd-HHmmss> of the output folder, one such folder per run, and is replaced under its
// own name only by the whole new file. A missing or empty working
// file is never copied (OpenSSL leaves an empty key when its console is closed at the prompt).
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/run_context.h"

namespace pellomir::core {

// The status line while results go into the output folder.
std::string exportStatusText(std::string_view outputFolder);

// The folder `prefix` and the run's local time ("yyyyMMdd-HHmmss") in `parent`, made if it is not there.
std::string makeDatedFolder(const RunContext& run, const std::string& parent, std::string_view prefix);

class ResultCopies {
public:
    ResultCopies(RunContext& run, std::string outputFolder) : run_(run), outputFolder_(std::move(outputFolder)) {}

    // Copies `source` of the program folder to `target` of the output folder. True when the target now
    // holds the source's bytes; false when the source is missing or empty, or the copy failed.
    bool copy(std::string_view source, std::string_view target);
    // True when a copy of `source` was not made: that working file may be the only one of its kind.
    bool anyCopyMissing(std::string_view source) const;

    std::string inOutputFolder(std::string_view name) const { return run_.host().join(outputFolder_, name); }

private:
    // The earlier file under `target` kept in previous- too; its path there, nothing when it could not be kept.
    std::optional<std::string> keepAside(std::string_view target);

    RunContext& run_;
    std::string outputFolder_;
    std::optional<std::string> previousFolder_;
    std::vector<std::string> notCopied_;
};

}  // namespace pellomir::core
