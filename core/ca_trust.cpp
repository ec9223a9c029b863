#include "core/ca_trust.h"

#include "core/file_names.h"
#include "core/site_address.h"
#include "core/texts.h"

namespace pellomir::core {
namespace {

using Outcome = platform::TrustOutcome;

std::string storeLine(const Outcome& outcome) {
    switch (outcome.store) {
        case Outcome::Store::windowsUserRoot:
            return std::string(texts::kTrustStoreWindowsUserRoot);
        case Outcome::Store::nssDatabase:
            return std::string(texts::kTrustStoreNss) + outcome.location;
        case Outcome::Store::firefoxProfile:
            return std::string(texts::kTrustStoreFirefox) + outcome.location;
    }
    return outcome.location;
}

// Why a store could not be written; nothing for a missing tool, which is said once for all.
std::string reasonOf(const Outcome& outcome) {
    switch (outcome.result) {
        case Outcome::Result::refused:
            return std::string(texts::kTrustReason) + std::string(texts::kTrustRefused);
        case Outcome::Result::nameTaken:
            return std::string(texts::kTrustReason) + std::string(texts::kTrustNameTaken);
        case Outcome::Result::failed:
            return std::string(texts::kTrustReason) +
                   (outcome.detail.empty() ? std::string(texts::kTrustFailed) : outcome.detail);
        case Outcome::Result::added:
        case Outcome::Result::toolMissing:
            break;
    }
    return {};
}

}  // namespace

std::string trustQuestion(std::string_view host) {
    return std::string(texts::kTrustQuestionBefore) + std::string(host) + std::string(texts::kTrustQuestionMiddle) +
           std::string(host) + std::string(texts::kTrustQuestionAfter);
}

TrustReport trustReportOf(const std::vector<platform::TrustOutcome>& outcomes, std::string_view nickname) {
    std::string added;
    std::string notAdded;
    bool toolMissing = false;
    for (const Outcome& outcome : outcomes) {
        if (outcome.result == Outcome::Result::added) {
            added += "\r\n" + storeLine(outcome);
        } else {
            notAdded += "\r\n" + storeLine(outcome) + reasonOf(outcome);
            toolMissing = toolMissing || outcome.result == Outcome::Result::toolMissing;
        }
    }
    std::string text;
    if (!added.empty()) {
        text = std::string(texts::kTrustAddedBefore) + std::string(nickname) + std::string(texts::kTrustAddedAfter) +
               added;
    }
    if (!notAdded.empty() || added.empty()) {
        text += (text.empty() ? "" : "\r\n") + std::string(texts::kTrustNotAdded) + notAdded;
    }
    if (toolMissing) {
        text += "\r\n" + std::string(texts::kTrustToolMissing);
    }
    const bool allAdded = !added.empty() && notAdded.empty();
    return {text, allAdded ? kStyleInformation : kStyleWarning};
}

void offerTrust(RunContext& run, const CheckedEntries& checked) {
    WindowOps& window = run.window();
    const std::string host(hostOfEntry(checked.subjectAltName));
    if (window.messageBox(trustQuestion(host), kStyleQuestionYesNoDefaultNo) != kButtonYes) {
        return;
    }
    const std::string certificate = run.host().join(checked.outputFolder, names::kClientCertificate);
    window.setMousePointer(MousePointer::hourglass);
    const auto outcomes = run.services().trust.trustCertificateAuthority(certificate, host);
    window.setMousePointer(MousePointer::normal);
    const TrustReport report = trustReportOf(outcomes, host);
    window.messageBox(report.text, report.style);
}

}  // namespace pellomir::core
