#include "core/generation_run.h"

#include <string>
#include <vector>

#include "core/command_lines.h"
#include "core/signing_script.h"
#include "core/texts.h"
#include "platform/windows_name.h"

namespace pellomir::core {
namespace {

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
    bool runKeyCommand(std::string_view status, std::string_view keyFile);
    void clientOnly();
    // Which of the three copies succeeded: client.key, client.crt, client.cer.
    struct ClientCopies {
        bool key = false;
        bool crt = false;
        bool cer = false;
    };
    ClientCopies exportClientFiles();
    void serverBranch();
    bool pastedRequest();
    void writeSigningScript();
    void handOver();

    std::string inOutputFolder(std::string_view name) const { return host_.join(checked_.outputFolder, name); }

    RunContext& run_;
    WindowOps& window_;
    platform::FileSystem& files_;
    const platform::HostConventions& host_;
    const CheckedEntries& checked_;
    CommandLines commands_;
    std::string prefix_;
};

void GenerationRun::clientKeyAndCertificate() {
    window_.setMousePointer(MousePointer::hourglass);
    window_.setEnabled(Control::cmd_Create, false);
    prefix_ = host_.interpreterPrefix(platform::GetWindowsName(run_.services().version.windowsVersion()));
    const long days = validityDays(run_.clock().today(), window_.text(Control::meb_EndDate));

    if (!runKeyCommand(texts::kStatusClientKey, names::kCaKey) || !run_.fixedPause()) {
        return;
    }
    window_.setStatusText(std::string(texts::kStatusClientCertificate));
    if (!run_.runAndWait(prefix_, commands_.selfSignedCertificate(days)) || !run_.processEvents()) {
        return;
    }
    // A selection that cannot be read counts as selected.
    if (window_.isSelected(Control::opt_Type1).value_or(true)) {
        serverBranch();
    } else {
        clientOnly();
    }
}

// The key length is read anew for each key: a change made during a wait counts from the next key on.
// Text other than decimal digits never reaches the command line; the key is then not made, and the
// check at the end names the missing file.
bool GenerationRun::runKeyCommand(std::string_view status, std::string_view keyFile) {
    window_.setStatusText(std::string(status));
    const auto keyLength = window_.text(Control::cmb_MaxLen);
    if (keyLength && isAcceptedKeyLength(*keyLength)) {
        if (!run_.runAndWait(prefix_, commands_.newKey(keyFile, *keyLength))) {
            return false;
        }
    }
    return run_.processEvents();
}

void GenerationRun::clientOnly() {
    window_.setStatusText(std::string(texts::kStatusExportBefore) + checked_.outputFolder +
                          std::string(texts::kStatusExportAfter));
    if (!run_.fixedPause()) {
        return;
    }
    // Tested again: the user may have switched the type during the pause.
    ClientCopies copied;
    if (window_.isSelected(Control::opt_Type0).value_or(true)) {
        copied = exportClientFiles();
    }
    window_.setMousePointer(MousePointer::normal);
    window_.setEnabled(Control::cmd_Create, true);
    window_.setStatusText("");
    const std::vector<ExpectedFile> expected = {{inOutputFolder(names::kClientKey), true, copied.key},
                                                {inOutputFolder(names::kClientCertificate), true, copied.crt},
                                                {inOutputFolder(names::kClientCer), true, copied.cer}};
    if (!warnOfMissingFiles(run_, expected)) {
        window_.messageBox(std::string(texts::kCompleted), kStyleInformation);
    }
}

// A working file goes only once every copy of it is in the output folder: it may be the only one.
GenerationRun::ClientCopies GenerationRun::exportClientFiles() {
    const std::string key = run_.inProgramFolder(names::kCaKey);
    const std::string certificate = run_.inProgramFolder(names::kCaCertificate);
    ClientCopies copied;
    copied.key = files_.copyFile(key, inOutputFolder(names::kClientKey));
    copied.crt = files_.copyFile(certificate, inOutputFolder(names::kClientCertificate));
    copied.cer = files_.copyFile(certificate, inOutputFolder(names::kClientCer));
    if (copied.key) {
        files_.removeFile(key);
    }
    if (copied.crt && copied.cer) {
        files_.removeFile(certificate);
    }
    return copied;
}

void GenerationRun::serverBranch() {
    if (!run_.fixedPause() || !runKeyCommand(texts::kStatusServerKey, names::kServerKey) || !run_.fixedPause()) {
        return;
    }
    window_.setStatusText(std::string(texts::kStatusServerRequest));
    files_.writeFile(run_.inProgramFolder(names::kHostConfig), hostConfig(checked_.subjectAltName));
    // The request is made even when a pasted one will replace it.
    if (!run_.runAndWait(prefix_, commands_.serverRequest()) || !run_.processEvents()) {
        return;
    }
    // A check box that cannot be read counts as unchecked.
    if (window_.checkValue(Control::chk_AutoReq).value_or(kUnchecked) != kChecked && !pastedRequest()) {
        return;
    }
    if (!run_.fixedPause()) {
        return;
    }
    writeSigningScript();
    if (!run_.processEvents() || !run_.fixedPause()) {
        return;
    }
    handOver();
}

bool GenerationRun::pastedRequest() {
    const std::string request = run_.inProgramFolder(names::kServerRequest);
    files_.removeFile(request);
    if (!run_.processEvents()) {
        return false;
    }
    // Written in one piece, byte for byte, with CR LF after the pasted text on every host.
    if (const auto pasted = window_.text(Control::txt_SrvReq)) {
        files_.writeFile(request, *pasted + "\r\n");
    }
    return true;
}

void GenerationRun::writeSigningScript() {
    window_.setStatusText(std::string(texts::kStatusSigningScript));
    const auto endDateText = window_.text(Control::meb_EndDate);
    const auto endDate = endDateText ? platform::parseSlashed(*endDateText) : std::nullopt;
    const std::string script = run_.inProgramFolder(host_.scriptName);
    if (files_.writeFile(script, signingScript(host_, run_.clock().todayUtc(), endDate)) &&
        host_.kind == platform::HostConventions::Kind::posix) {
        files_.makeExecutable(script);
    }
}

void GenerationRun::handOver() {
    const std::string script = run_.inProgramFolder(host_.scriptName);
    window_.setMousePointer(MousePointer::normal);
    window_.setEnabled(Control::cmd_Create, true);
    window_.setStatusBold(true);
    window_.setStatusText(std::string(texts::kStatusRunScript) + script);
    const std::vector<ExpectedFile> expected = {{run_.inProgramFolder(names::kCaKey), true},
                                                {run_.inProgramFolder(names::kCaCertificate), true},
                                                {run_.inProgramFolder(names::kServerKey), true},
                                                {run_.inProgramFolder(names::kServerRequest), true},
                                                {script, true}};
    if (!warnOfMissingFiles(run_, expected)) {
        window_.messageBox(
            std::string(texts::kSigningPromptFirst) + "\r\n" + script + "\r\n" + std::string(texts::kSigningPromptLast),
            kStyleInformation);
    }
}

}  // namespace

void runGeneration(RunContext& run, const CheckedEntries& checked) {
    GenerationRun(run, checked).clientKeyAndCertificate();
}

}  // namespace pellomir::core
