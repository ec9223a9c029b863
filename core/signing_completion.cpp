#include "core/signing_completion.h"

#include <algorithm>
#include <string_view>
#include <vector>

#include "core/certificate_blocks.h"
#include "core/file_names.h"
#include "core/texts.h"
#include "platform/file_pattern.h"

namespace pellomir::core {
namespace {

// Copies from the program folder into the output folder, in order. The CA key and certificate go out
// as the client's, under the names the client-only export uses; the server key goes out twice.
struct ExportRow {
    std::string_view source;
    std::string_view target;
    bool onlyWhenPresent;  // server.crt is there only when the signing script has run
    bool mustHaveContent;  // an empty server.cer means no certificate block was found
};

// clang-format off
constexpr ExportRow kExportRows[] = {
    // source                   target                       only when present  must have content
    {names::kCaKey,             names::kClientKey,           false,             false},
    {names::kCaCertificate,     names::kClientCertificate,   false,             false},
    {names::kCaCertificate,     names::kClientCer,           false,             false},
    {names::kServerKey,         names::kServerKey,           false,             false},
    {names::kServerKey,         names::kServerPrivateKeyPem, false,             false},
    {names::kServerRequest,     names::kServerRequest,       false,             false},
    {names::kServerCertificate, names::kServerCertificate,   true,              false},
    {names::kServerCer,         names::kServerCer,           false,             true},
};
// clang-format on
// The certificate copies the signing leaves behind, each exported under its own name.
constexpr std::string_view kCertificateCopies = "*.pem";

// Deletions, in order. A name with '*' is a pattern: each matching file of the program folder.
struct CleanUpRow {
    enum class Where { programFolder, outsideRandomStateFile };
    Where where;
    std::string_view name;
    bool keptWhenCopyFailed;
    bool onlyWhenPresent;
    std::string_view onlyWithBackup;
};

// A file that was exported, kept when a copy of it failed: that copy in the program folder may be its only one.
constexpr CleanUpRow exportedFile(std::string_view name, bool onlyWhenPresent = false) {
    return {CleanUpRow::Where::programFolder, name, true, onlyWhenPresent, {}};
}
constexpr CleanUpRow scratchFile(std::string_view name, bool onlyWhenPresent = false) {
    return {CleanUpRow::Where::programFolder, name, false, onlyWhenPresent, {}};
}
// A database file goes only when its backup is there to take its place.
constexpr CleanUpRow databaseFile(std::string_view name, std::string_view backup) {
    return {CleanUpRow::Where::programFolder, name, false, false, backup};
}

constexpr CleanUpRow kCleanUpRows[] = {
    exportedFile(names::kCaKey),
    exportedFile(names::kCaCertificate),
    exportedFile(names::kServerKey),
    exportedFile(names::kServerRequest),
    exportedFile(names::kServerCertificate, true),
    exportedFile(names::kServerCer),
    exportedFile(kCertificateCopies),
    scratchFile("*.rnd"),
    {CleanUpRow::Where::outsideRandomStateFile, {}, false, true, {}},
    // Names match without regard to case, so this removes ca.db.index.
    databaseFile("ca.db.Index", names::kCaDatabaseIndexBackup),
    databaseFile(names::kCaDatabaseSerial, names::kCaDatabaseSerialBackup),
    scratchFile(names::kCaDatabaseAttributes, true),
};

// The signing left the CA database as it was before in these backups; putting them back lets the
// next signing start from the same state. The current files are gone by now, so the renames succeed.
struct RollBackRow {
    std::string_view backup;
    std::string_view current;
};

constexpr RollBackRow kRollBackRows[] = {
    {names::kCaDatabaseIndexBackup, names::kCaDatabaseIndex},
    {names::kCaDatabaseSerialBackup, names::kCaDatabaseSerial},
};

class CompletionSteps {
public:
    CompletionSteps(RunContext& run, const CheckedEntries& checked) : run_(run), checked_(checked) {}

    void exportResults() {
        platform::FileSystem& files = run_.files();
        for (const ExportRow& row : kExportRows) {
            const std::string source = run_.inProgramFolder(row.source);
            if (row.onlyWhenPresent && !files.fileExists(source)) {
                continue;
            }
            copy(row.source, row.target);
        }
        for (const std::string& name : files.listFiles(run_.programFolder(), kCertificateCopies)) {
            copy(name, name);
        }
    }

    void cleanUp() {
        platform::FileSystem& files = run_.files();
        for (const CleanUpRow& row : kCleanUpRows) {
            if (!row.onlyWithBackup.empty() && !files.fileExists(run_.inProgramFolder(row.onlyWithBackup))) {
                continue;
            }
            if (row.where == CleanUpRow::Where::outsideRandomStateFile) {
                const auto& path = run_.host().outsideRandomStateFile;
                if (path && (!row.onlyWhenPresent || files.fileExists(*path))) {
                    files.removeFile(*path);
                }
                continue;
            }
            if (row.name.find('*') != std::string_view::npos) {
                for (const std::string& name : files.listFiles(run_.programFolder(), row.name)) {
                    removeWorkingFile(row, name);
                }
                continue;
            }
            if (row.onlyWhenPresent && !files.fileExists(run_.inProgramFolder(row.name))) {
                continue;
            }
            removeWorkingFile(row, row.name);
        }
    }

    void rollBack() {
        for (const RollBackRow& row : kRollBackRows) {
            run_.files().rename(run_.inProgramFolder(row.backup), run_.inProgramFolder(row.current));
        }
    }

    std::vector<ExpectedFile> expectedResults() const {
        std::vector<ExpectedFile> expected;
        for (const ExportRow& row : kExportRows) {
            expected.push_back({inOutputFolder(row.target), row.mustHaveContent, !copyFailedTo(row.target)});
        }
        return expected;
    }

private:
    std::string inOutputFolder(std::string_view name) const { return run_.host().join(checked_.outputFolder, name); }

    void copy(std::string_view source, std::string_view target) {
        if (!run_.files().copyFile(run_.inProgramFolder(source), inOutputFolder(target))) {
            failedSources_.emplace_back(source);
            failedTargets_.emplace_back(target);
        }
    }

    static bool holds(const std::vector<std::string>& names, std::string_view name) {
        return std::any_of(names.begin(), names.end(),
                           [name](const std::string& held) { return platform::sameFileName(held, name); });
    }
    bool copyFailed(std::string_view source) const { return holds(failedSources_, source); }
    bool copyFailedTo(std::string_view target) const { return holds(failedTargets_, target); }

    void removeWorkingFile(const CleanUpRow& row, std::string_view name) {
        if (row.keptWhenCopyFailed && copyFailed(name)) {
            return;  // left for the next try
        }
        run_.files().removeFile(run_.inProgramFolder(name));
    }

    RunContext& run_;
    const CheckedEntries& checked_;
    std::vector<std::string> failedSources_;
    std::vector<std::string> failedTargets_;
};

}  // namespace

void runSigningCompletion(RunContext& run, const CheckedEntries& checked) {
    WindowOps& window = run.window();
    window.setMousePointer(MousePointer::hourglass);
    window.setEnabled(Control::cmd_Create, false);
    window.setStatusBold(false);
    window.setStatusText(std::string(texts::kStatusExportBefore) + checked.outputFolder +
                         std::string(texts::kStatusExportAfter));
    // Once the window is gone the run stops where it is and leaves every file as it stands.
    if (!run.fixedPause() || !ExtractCertificateBlocks(run)) {
        return;
    }
    CompletionSteps steps(run, checked);
    steps.exportResults();
    steps.cleanUp();
    if (!run.processEvents()) {
        return;
    }
    steps.rollBack();
    window.setMousePointer(MousePointer::normal);
    window.setEnabled(Control::cmd_Create, true);
    window.setStatusText("");
    if (!warnOfMissingFiles(run, steps.expectedResults())) {
        window.messageBox(std::string(texts::kCompleted), kStyleInformation);
    }
}

}  // namespace pellomir::core
