#include "core/ca_trust.h"

#include "core/ca_renewal.h"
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
        case Outcome::Result::failed:
            return std::string(texts::kTrustReason) +
                   (outcome.detail.empty() ? std::string(texts::kTrustFailed) : outcome.detail);
        case Outcome::Result::added:
        case Outcome::Result::alreadyTrusted:
        case Outcome::Result::toolMissing:
            break;
    }
    return {};
}

}  // namespace

std::string trustQuestion(std::string_view shownHost, const std::vector<std::string>& permittedNames, bool replaces) {
    std::string names;
    for (const std::string& name : permittedNames) {
        names += (names.empty() ? "" : std::string(texts::kTrustNameSeparator)) + name;
    }
    std::string question = std::string(texts::kTrustQuestionBefore) + std::string(shownHost) +
                           std::string(texts::kTrustQuestionMiddle) + names + std::string(texts::kTrustQuestionAfter);
    if (replaces) {
        question += "\r\n" + std::string(texts::kTrustReplacesBefore) + std::string(shownHost) +
                    std::string(texts::kTrustReplacesAfter);
    }
    return question;
}

TrustReport trustReportOf(const std::vector<platform::TrustOutcome>& outcomes, std::string_view nickname) {
    std::string added;
    std::string already;
    std::string notAdded;
    bool toolMissing = false;
    for (const Outcome& outcome : outcomes) {
        if (outcome.result == Outcome::Result::added) {
            added += "\r\n" + storeLine(outcome);
        } else if (outcome.result == Outcome::Result::alreadyTrusted) {
            already += "\r\n" + storeLine(outcome);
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
    if (!already.empty()) {
        text += (text.empty() ? "" : "\r\n") + std::string(texts::kTrustAlreadyTrusted) + already;
    }
    if (!notAdded.empty() || (added.empty() && already.empty())) {
        text += (text.empty() ? "" : "\r\n") + std::string(texts::kTrustNotAdded) + notAdded;
    }
    if (toolMissing) {
        text += "\r\n" + std::string(texts::kTrustToolMissing);
    }
    const bool allAdded = (!added.empty() || !already.empty()) && notAdded.empty();
    return {text, allAdded ? kStyleInformation : kStyleWarning};
}

// The question names what the CA in the output folder permits, read from it: after a job that signed
// with an earlier CA, that CA's names, which may be more than this job's.
void offerTrust(RunContext& run, const CheckedEntries& checked) {
    WindowOps& window = run.window();
    platform::TrustStore& trust = run.services().trust;
    const std::string host(hostOfEntry(checked.subjectAltName));
    const std::string certificate = run.host().join(checked.outputFolder, names::kClientCertificate);
    auto permitted = shownPermittedNames(run, certificate);
    if (!permitted) {
        permitted.emplace();
        for (const std::string& name : checked.certificateNames) {
            permitted->push_back(unicodeFormOf(hostOfEntry(name), run.services().hostNames));
        }
    }
    const std::string question = trustQuestion(unicodeFormOf(host, run.services().hostNames), *permitted,
                                               trust.holdsAnotherUnder(certificate, host));
    if (window.messageBox(question, kStyleQuestionYesNoDefaultNo) != kButtonYes) {
        return;
    }
    window.setMousePointer(MousePointer::hourglass);
    const auto outcomes = trust.trustCertificateAuthority(certificate, host);
    window.setMousePointer(MousePointer::normal);
    const TrustReport report = trustReportOf(outcomes, host);
    window.messageBox(report.text, report.style);
}

}  // namespace pellomir::core
