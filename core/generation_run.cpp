#include "core/generation_run.h"

#include <optional>
#include <string>
#include <vector>

#include "core/ca_renewal.h"
#include "core/ca_trust.h"
#include "core/command_lines.h"
#include "core/file_names.h"
#include "core/pfx_export.h"
#include "core/result_copies.h"
#include "core/signing_script.h"
#include "core/site_address.h"
#include "core/texts.h"

namespace pellomir::core {
namespace {

// The working files a job leaves in the program folder. An earlier job's are moved away before this
// job makes its own under their names: none of them may count as this job's, nor be overwritten.
constexpr std::string_view kEarlierWorkingFiles[] = {
    names::kCaKey,     names::kCaCertificate, names::kServerKey, names::kServerRequest, names::kServerCertificate,
    names::kServerCer, names::kServerPfx,     names::kClientPfx, names::kHostConfig,    names::kCertificateCopies,
};

// One generation run. Every wait returns false once the window is gone; each step then returns at
// once, touching neither the window nor a file again.
class GenerationRun {
public:
    GenerationRun(RunContext& run, const CheckedEntries& checked)
        : run_(run),
          window_(run.window()),
          files_(run.files()),
          host_(run.host()),
          checked_(checked),
          commands_(run.host(), run.programFolder()) {}

    void clientKeyAndCertificate();

private:
    bool takeEarlierCa();
    bool exportClientPfx();
    bool keepEarlierWorkingFiles();
    bool writeHostConfig(RequestFor request);
    bool runKeyCommand(std::string_view status, std::string_view keyFile);
    bool runCommand(const std::string& command, std::string_view madeFile);
    std::vector<ExpectedFile> expectedInProgramFolder(bool withScript) const;
    void endAfterFailure();
    void clientOnly();
    // Which of the copies succeeded: client.key, client.crt, client.cer, client.pfx.
    struct ClientCopies {
        bool key = false;
        bool crt = false;
        bool cer = false;
        bool pfx = false;
    };
    ClientCopies exportClientFiles();
    void serverBranch();
    bool generatedKeyAndRequest();
    void pastedRequest();
    bool writeSerial();
    void writeSigningScript();
    void handOver();
    void endWithWarning(const std::string& text);
    std::string keptNote() const;

    std::string inOutputFolder(std::string_view name) const { return host_.join(checked_.outputFolder, name); }

    RunContext& run_;
    WindowOps& window_;
    platform::FileSystem& files_;
    const platform::HostConventions& host_;
    const CheckedEntries checked_;  // the window as read at the click
    CommandLines commands_;
    std::string prefix_;
    // Where the working files of an earlier job went, when there were any.
    std::optional<std::string> keptFolder_;
    // The job signs with the CA that an earlier job left in the output folder, and makes none.
    bool earlierCa_ = false;
    bool clientPfxMade_ = false;
    bool pastedRequestWritten_ = false;
    bool serialWritten_ = false;
    bool scriptWritten_ = false;
};

void GenerationRun::clientKeyAndCertificate() {
    // Asked before anything is touched: the answer decides which files the job makes.
    earlierCa_ = askToSignWithEarlierCa(run_, checked_);
    if (window_.windowGone()) {
        return;
    }
    window_.setMousePointer(MousePointer::hourglass);
    window_.setEnabled(Control::cmd_Create, false);
    if (!keepEarlierWorkingFiles() || !writeHostConfig(RequestFor::ca)) {
        return;
    }
    prefix_ = interpreterPrefix(host_, run_.services().version);
    if (earlierCa_) {
        if (takeEarlierCa()) {
            serverBranch();
        }
        return;
    }
    const long days = caValidityDays(run_.clock().reading(), checked_.endDate);

    if (!runKeyCommand(texts::kStatusClientKey, names::kCaKey) || !run_.fixedPause()) {
        return;
    }
    window_.setStatusText(std::string(texts::kStatusClientCertificate));
    if (!runCommand(commands_.selfSignedCertificate(days), names::kCaCertificate) || !exportClientPfx()) {
        return;
    }
    if (checked_.serverCertificate) {
        serverBranch();
    } else {
        clientOnly();
    }
}

// The earlier client.key and client.crt become the job's CA; the signing script signs with them. When
// either cannot be laid in the program folder the run ends before a console opens.
bool GenerationRun::takeEarlierCa() {
    std::vector<ExpectedFile> expected;
    for (const auto& [from, to] :
         {std::pair(names::kClientKey, names::kCaKey), std::pair(names::kClientCertificate, names::kCaCertificate)}) {
        const std::string target = run_.inProgramFolder(to);
        expected.push_back({target, true, files_.copyFile(inOutputFolder(from), target)});
    }
    if (!missingFiles(files_, expected).empty()) {
        files_.removeFile(run_.inProgramFolder(names::kHostConfig));
        run_.restoreWindow();
        warnOfMissingFiles(run_, expected, keptNote());
        return false;
    }
    return true;
}

// client.pfx, the client certificate with its key as browsers import it. A failure that the user does
// not try again leaves the run going: the final check names the missing file. False once the window
// is gone.
bool GenerationRun::exportClientPfx() {
    const auto exported = runPfxExport(run_, commands_.clientPfx(hostOfEntry(checked_.subjectAltName)),
                                       names::kClientPfx, texts::kStatusClientPfx, texts::kClientPfxRetryQuestion);
    clientPfxMade_ = exported.value_or(false);
    return exported.has_value();
}

// Moves the earlier job's working files into kept-<local time> of the program folder. When one cannot
// be moved, the run says so and ends before a command could replace it.
bool GenerationRun::keepEarlierWorkingFiles() {
    std::vector<std::string> earlier;
    for (const std::string_view name : kEarlierWorkingFiles) {
        if (name.find('*') != std::string_view::npos) {
            const std::vector<std::string> matching = files_.listFiles(run_.programFolder(), name);
            earlier.insert(earlier.end(), matching.begin(), matching.end());
        } else if (files_.fileExists(run_.inProgramFolder(name))) {
            earlier.emplace_back(name);
        }
    }
    if (earlier.empty()) {
        return true;
    }
    const std::string folder = makeDatedFolder(run_, run_.programFolder(), names::kKeptFolderPrefix);
    for (const std::string& name : earlier) {
        if (!files_.rename(run_.inProgramFolder(name), host_.join(folder, name))) {
            endWithWarning(std::string(texts::kCannotKeepEarlierFile) + "\r\n" + run_.inProgramFolder(name));
            return false;
        }
        keptFolder_ = folder;
    }
    return true;
}

// The job's names, before the first command: every openssl command of the job reads them through
// openssl.cnf, the signing of either request too. Without them the certificate would name no site and
// the CA could sign for any, so the run ends before a console opens. With them goes the Common Name
// that Enter gives the request about to be made: the CA's own name, then the server's host.
bool GenerationRun::writeHostConfig(RequestFor request) {
    const std::string file = run_.inProgramFolder(names::kHostConfig);
    if (files_.writeFile(file,
                         hostConfig(checked_.certificateNames, defaultCommonName(checked_.subjectAltName, request)))) {
        return true;
    }
    run_.restoreWindow();
    warnOfMissingFiles(run_, {{file, true, false}}, keptNote());
    return false;
}

// Both keys get the key length read at the click, which the checks found to be digits only.
bool GenerationRun::runKeyCommand(std::string_view status, std::string_view keyFile) {
    window_.setStatusText(std::string(status));
    return runCommand(commands_.newKey(keyFile, checked_.keyLength), keyFile);
}

// One command, then one pass of the window's events. False when the run ends here: the window is
// gone, or the command failed and nothing after it could succeed; the run then ends with its warning.
bool GenerationRun::runCommand(const std::string& command, std::string_view madeFile) {
    const CommandEnd end = run_.runAndWait(prefix_, command, madeFile);
    if (end == CommandEnd::windowGone || !run_.processEvents()) {
        return false;
    }
    if (end == CommandEnd::failed) {
        endAfterFailure();
        return false;
    }
    return true;
}

void GenerationRun::clientOnly() {
    window_.setStatusText(exportStatusText(checked_.outputFolder));
    if (!run_.fixedPause()) {
        return;
    }
    const ClientCopies copied = exportClientFiles();
    run_.restoreWindow();
    const std::vector<ExpectedFile> expected = {{inOutputFolder(names::kClientKey), true, copied.key},
                                                {inOutputFolder(names::kClientCertificate), true, copied.crt},
                                                {inOutputFolder(names::kClientCer), true, copied.cer},
                                                {inOutputFolder(names::kClientPfx), true, copied.pfx}};
    if (!warnOfMissingFiles(run_, expected, keptNote())) {
        window_.messageBox(std::string(texts::kCompleted) + keptNote(), kStyleInformation);
        offerTrust(run_, checked_);
    }
}

// A working file goes only once every copy of it is in the output folder: it may be the only one.
GenerationRun::ClientCopies GenerationRun::exportClientFiles() {
    ResultCopies copies(run_, checked_.outputFolder);
    ClientCopies copied;
    copied.key = copies.copy(names::kCaKey, names::kClientKey);
    copied.crt = copies.copy(names::kCaCertificate, names::kClientCertificate);
    copied.cer = copies.copy(names::kCaCertificate, names::kClientCer);
    copied.pfx = clientPfxMade_ && copies.copy(names::kClientPfx, names::kClientPfx);
    for (const std::string_view name : {names::kCaKey, names::kCaCertificate, names::kClientPfx}) {
        if (!copies.anyCopyMissing(name)) {
            files_.removeFile(run_.inProgramFolder(name));
        }
    }
    // The job's names are no result; the next job writes its own.
    files_.removeFile(run_.inProgramFolder(names::kHostConfig));
    return copied;
}

// With a pasted request the user holds its key: no server key and no request of our own are made.
void GenerationRun::serverBranch() {
    if (checked_.generatedRequest) {
        if (!generatedKeyAndRequest()) {
            return;
        }
    } else {
        pastedRequest();
    }
    if (!run_.fixedPause()) {
        return;
    }
    window_.setStatusText(std::string(texts::kStatusSigningScript));
    if (!writeSerial()) {
        return;
    }
    writeSigningScript();
    if (!run_.processEvents() || !run_.fixedPause()) {
        return;
    }
    handOver();
}

bool GenerationRun::generatedKeyAndRequest() {
    if (!run_.fixedPause() || !runKeyCommand(texts::kStatusServerKey, names::kServerKey) || !run_.fixedPause()) {
        return false;
    }
    window_.setStatusText(std::string(texts::kStatusServerRequest));
    return writeHostConfig(RequestFor::server) && runCommand(commands_.serverRequest(), names::kServerRequest);
}

// Written in one piece, byte for byte, with CR LF after the pasted text on every host.
void GenerationRun::pastedRequest() {
    window_.setStatusText(std::string(texts::kStatusServerRequest));
    pastedRequestWritten_ =
        files_.writeFile(run_.inProgramFolder(names::kServerRequest), checked_.pastedRequest + "\r\n");
}

// Every signing starts from the same rolled-back database, so each gets a fresh random serial; an empty
// index is laid where there is none. When the random source fails the run ends here: a script without
// a fresh serial would sign with one that was used before.
bool GenerationRun::writeSerial() {
    const auto random = run_.services().random.bytes(kSerialBytes);
    const auto serial = random ? serialFileText(*random) : std::nullopt;
    if (!serial) {
        files_.removeFile(run_.inProgramFolder(host_.scriptName));
        endWithWarning(std::string(texts::kNoRandomSerial));
        return false;
    }
    serialWritten_ = files_.writeFile(run_.inProgramFolder(names::kCaDatabaseSerial), *serial);
    const std::string index = run_.inProgramFolder(names::kCaDatabaseIndex);
    if (!files_.fileExists(index)) {
        files_.writeFile(index, "");
    }
    return true;
}

// No script is left that would sign with a serial of an earlier signing.
void GenerationRun::writeSigningScript() {
    const std::string script = run_.inProgramFolder(host_.scriptName);
    if (!serialWritten_) {
        files_.removeFile(script);
        return;
    }
    const platform::Date startUtc = platform::utcDateOf(run_.clock().reading());
    scriptWritten_ = files_.writeScript(script, signingScript(host_, startUtc, checked_.endDate));
    if (scriptWritten_ && host_.kind == platform::HostConventions::Kind::posix) {
        files_.makeExecutable(script);
    }
}

// What a server job leaves in the program folder for the signing; the job's names, the serial, the
// database and the script only once the run has come to them.
std::vector<ExpectedFile> GenerationRun::expectedInProgramFolder(bool withScript) const {
    std::vector<ExpectedFile> expected = {{run_.inProgramFolder(names::kCaKey), true},
                                          {run_.inProgramFolder(names::kCaCertificate), true}};
    if (!earlierCa_) {
        expected.push_back({run_.inProgramFolder(names::kClientPfx), true, clientPfxMade_});
    }
    if (withScript) {
        expected.push_back({run_.inProgramFolder(names::kHostConfig), true});
    }
    if (checked_.generatedRequest) {
        expected.push_back({run_.inProgramFolder(names::kServerKey), true});
    }
    expected.push_back(
        {run_.inProgramFolder(names::kServerRequest), true, checked_.generatedRequest || pastedRequestWritten_});
    if (withScript) {
        expected.push_back({run_.inProgramFolder(names::kCaDatabaseSerial), true, serialWritten_});
        expected.push_back({run_.inProgramFolder(names::kCaDatabaseIndex), false});
        expected.push_back({run_.inProgramFolder(host_.scriptName), true, scriptWritten_});
    }
    return expected;
}

// The status line asks for the script only when everything it needs is there.
void GenerationRun::handOver() {
    const std::vector<ExpectedFile> expected = expectedInProgramFolder(true);
    if (!missingFiles(files_, expected).empty()) {
        run_.restoreWindow();
        warnOfMissingFiles(run_, expected, keptNote());
        return;
    }
    const SigningPrompt prompt = signingPrompt(host_, run_.inProgramFolder(host_.scriptName));
    window_.setMousePointer(MousePointer::normal);
    window_.setEnabled(Control::cmd_Create, true);
    window_.setStatusBold(true);
    window_.setStatusText(prompt.status);
    window_.messageBox(prompt.message + keptNote(), kStyleInformation);
}

// A failed step ends the run: what it made stays for the next job to keep aside, and the warning names
// the failed command and every file of the job that is not there. The job's names are no result.
void GenerationRun::endAfterFailure() {
    files_.removeFile(run_.inProgramFolder(names::kHostConfig));
    run_.restoreWindow();
    std::vector<ExpectedFile> expected;
    if (checked_.serverCertificate) {
        expected = expectedInProgramFolder(false);
    } else {
        for (const std::string_view name :
             {names::kClientKey, names::kClientCertificate, names::kClientCer, names::kClientPfx}) {
            expected.push_back({inOutputFolder(name), true, false});
        }
    }
    window_.messageBox(missingFilesMessage(missingFiles(files_, expected), run_.failedCommands()) + keptNote(),
                       kStyleWarning);
}

// A run that cannot go on: the window as after any run, and the reason.
void GenerationRun::endWithWarning(const std::string& text) {
    run_.restoreWindow();
    window_.messageBox(text + keptNote(), kStyleWarning);
}

// The line that names the folder the earlier job's working files went to, CR LF first.
std::string GenerationRun::keptNote() const {
    return keptFolder_ ? "\r\n" + std::string(texts::kKeptEarlierFiles) + *keptFolder_ : std::string();
}

}  // namespace

void runGeneration(RunContext& run, const CheckedEntries& checked) {
    GenerationRun(run, checked).clientKeyAndCertificate();
}

}  // namespace pellomir::core
