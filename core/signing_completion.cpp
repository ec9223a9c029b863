#include "core/signing_completion.h"

#include <string_view>
#include <vector>

#include "core/ca_trust.h"
#include "core/certificate_blocks.h"
#include "core/command_lines.h"
#include "core/file_names.h"
#include "core/job_certificate.h"
#include "core/pfx_export.h"
#include "core/result_copies.h"
#include "core/signing_script.h"
#include "core/site_address.h"
#include "core/texts.h"

namespace pellomir::core {
namespace {

// Copies from the program folder into the output folder, in order. The CA key and certificate go out
// as the client's, under the names the client-only export uses; the server key goes out twice.
struct ExportRow {
    std::string_view source;
    std::string_view target;
    // A job with a pasted request leaves no server.key: the generation run makes none, and moved any
    // earlier one out of the program folder. So a server.key that is not there is no result of this
    // job, and its two copies are neither made nor missed.
    bool onlyWhenPresent;
    // server.cer is a result only when it holds a whole certificate block.
    bool needsCompleteBlock;
};

// clang-format off
constexpr ExportRow kExportRows[] = {
    // source                   target                       only when present  needs a whole block
    {names::kCaKey,             names::kClientKey,           false,             false},
    {names::kCaCertificate,     names::kClientCertificate,   false,             false},
    {names::kCaCertificate,     names::kClientCer,           false,             false},
    // Made with a new CA only: a job that signs with an earlier one leaves the earlier client.pfx.
    {names::kClientPfx,         names::kClientPfx,           true,              false},
    {names::kServerKey,         names::kServerKey,           true,              false},
    {names::kServerKey,         names::kServerPrivateKeyPem, true,              false},
    {names::kServerRequest,     names::kServerRequest,       false,             false},
    {names::kServerCertificate, names::kServerCertificate,   false,             false},
    {names::kServerCer,         names::kServerCer,           false,             true},
};
// clang-format on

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
    exportedFile(names::kServerPfx, true),
    exportedFile(names::kClientPfx, true),
    scratchFile(names::kHostConfig, true),
    exportedFile(names::kCertificateCopies),
    scratchFile("*.rnd"),
    {CleanUpRow::Where::outsideRandomStateFile, {}, false, true, {}},
    // Names match without regard to case, so this removes ca.db.index.
    databaseFile("ca.db.Index", names::kCaDatabaseIndexBackup),
    databaseFile(names::kCaDatabaseSerial, names::kCaDatabaseSerialBackup),
    scratchFile(names::kCaDatabaseAttributes, true),
    scratchFile(names::kCaDatabaseAttributesBackup, true),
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
    CompletionSteps(RunContext& run, const CheckedEntries& checked)
        : run_(run), checked_(checked), copies_(run, checked.outputFolder) {}

    void exportResults() {
        platform::FileSystem& files = run_.files();
        for (const ExportRow& row : kExportRows) {
            const std::string source = run_.inProgramFolder(row.source);
            if (row.onlyWhenPresent && !files.fileExists(source)) {
                continue;
            }
            const bool wholeBlock = !row.needsCompleteBlock ||
                                    holdsCompleteCertificateBlock(files.readFile(source).value_or(std::string()));
            const bool made = wholeBlock && copies_.copy(row.source, row.target);
            expected_.push_back({copies_.inOutputFolder(row.target), true, made});
        }
        for (const std::string& name : files.listFiles(run_.programFolder(), names::kCertificateCopies)) {
            copies_.copy(name, name);
        }
        // An export with a result missing is tried again whole by the next click: every exported working
        // file stays until all of them are in the output folder.
        copiesComplete_ = missingFiles(files, expected_).empty();
    }

    // The PKCS#12 file for Windows, made from server.cer and server.key with ca.crt as its chain; the
    // user types the key's pass phrase and the export password in the console, and may try again after
    // a mistyped one: the clean-up after this takes the files it needs. A job with a pasted request has
    // no key of ours, and so no such file. False once the window is gone.
    bool exportServerPfx() {
        platform::FileSystem& files = run_.files();
        if (!files.fileExists(run_.inProgramFolder(names::kServerKey))) {
            return true;
        }
        bool made = false;
        // Without a whole certificate there is nothing to pack, and no console is opened for it.
        if (holdsCompleteCertificateBlock(files.readFile(run_.inProgramFolder(names::kServerCer)).value_or(""))) {
            const CommandLines commands(run_.host(), run_.programFolder());
            const auto exported =
                runPfxExport(run_, commands.serverPfx(hostOfEntry(checked_.subjectAltName)), names::kServerPfx,
                             texts::kStatusServerPfx, texts::kServerPfxRetryQuestion);
            if (!exported) {
                return false;
            }
            run_.window().setStatusText(exportStatusText(checked_.outputFolder));
            made = *exported && copies_.copy(names::kServerPfx, names::kServerPfx);
            // A pfx given up on is not tried again; one whose copy failed is, with the rest.
            copiesComplete_ = copiesComplete_ && made == *exported;
        }
        expected_.push_back({copies_.inOutputFolder(names::kServerPfx), true, made});
        return true;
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

    // What this run put into the output folder: a result that it skipped, or whose copy failed, is
    // missing, whatever an older file of that name there holds.
    const std::vector<ExpectedFile>& expectedResults() const { return expected_; }

private:
    void removeWorkingFile(const CleanUpRow& row, std::string_view name) {
        if (row.keptWhenCopyFailed && (!copiesComplete_ || copies_.anyCopyMissing(name))) {
            return;  // left for the next try
        }
        run_.files().removeFile(run_.inProgramFolder(name));
    }

    RunContext& run_;
    const CheckedEntries& checked_;
    ResultCopies copies_;
    std::vector<ExpectedFile> expected_;
    bool copiesComplete_ = false;
};

}  // namespace

void runSigningCompletion(RunContext& run, const CheckedEntries& checked) {
    WindowOps& window = run.window();
    window.setMousePointer(MousePointer::hourglass);
    window.setEnabled(Control::cmd_Create, false);
    window.setStatusBold(false);
    window.setStatusText(exportStatusText(checked.outputFolder));
    // Once the window is gone the run stops where it is and leaves every file as it stands.
    if (!run.fixedPause()) {
        return;
    }
    // Before the signing there is nothing to finish: every file stays, so the user can run the script
    // and click again.
    if (!holdsBytes(run.files(), run.inProgramFolder(names::kServerCertificate))) {
        run.restoreWindow();
        window.messageBox(std::string(texts::kNoServerCertificate) + "\r\n" +
                              scriptCommand(run.host(), run.inProgramFolder(run.host().scriptName)),
                          kStyleWarning);
        return;
    }
    // server.crt is the user's to fill: only the certificate of this job's request under this job's CA
    // goes out. Without one, every file stays as it is, so signing again finishes the job.
    const auto marks =
        jobCertificateMarksOf(run.files().readFile(run.inProgramFolder(names::kServerRequest)).value_or(""),
                              run.files().readFile(run.inProgramFolder(names::kCaCertificate)).value_or(""));
    const Extraction extraction = ExtractCertificateBlocks(
        run, [&marks](std::string_view block) { return marks && isJobCertificate(block, *marks); });
    if (extraction == Extraction::windowGone) {
        return;
    }
    if (extraction == Extraction::noneTaken) {
        run.restoreWindow();
        window.messageBox(std::string(texts::kNoJobCertificate), kStyleWarning);
        return;
    }
    CompletionSteps steps(run, checked);
    steps.exportResults();
    if (!steps.exportServerPfx()) {
        return;
    }
    steps.cleanUp();
    if (!run.processEvents()) {
        return;
    }
    steps.rollBack();
    run.restoreWindow();
    if (!warnOfMissingFiles(run, steps.expectedResults())) {
        window.messageBox(std::string(texts::kCompleted), kStyleInformation);
        offerTrust(run, checked);
    }
}

}  // namespace pellomir::core
