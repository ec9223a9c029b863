/*
 * Decides whether the CA already in a job's output folder can sign the new server certificate, and
 * asks the user if so. The key and certificate are read first, canSignFor judges the parsed CA,
 * and the question is built only for one that passes. The names a CA permits are also read here
 * for display.
 */
#include "core/ca_renewal.h"

#include <algorithm>

#include "core/file_names.h"
#include "core/site_address.h"
#include "core/texts.h"

namespace pellomir::core {
namespace {

// The CA's last moment as a local date: it ends at a time of day at Greenwich.
platform::Date localLastDay(const RunContext& run, const platform::DateTime& notAfterUtc) {
    const platform::ClockReading end = platform::readingAt(notAfterUtc, 0);
    // The offset is the clock's present one: at +3600 seconds, an end at 23:30 on 31 May at
    // Greenwich is shown as 1 June.
    return platform::localDateOf({end.utcSeconds, run.clock().reading().utcOffsetSeconds});
}

}  // namespace

bool canSignFor(const CaCertificate& ca, const platform::Date& endDate, const std::vector<std::string>& names) {
    // Both ends become UTC seconds, so a CA that ends in the very same second as the server
    // certificate still passes.
    const std::int64_t serverEnd = platform::readingAt({endDate, 23, 59, 59}, 0).utcSeconds;
    const std::int64_t caEnd = platform::readingAt(ca.notAfterUtc, 0).utcSeconds;
    // all_of is true for an empty list, so a job without names has to be refused separately.
    return ca.isCa && caEnd >= serverEnd && !names.empty() &&
           std::all_of(names.begin(), names.end(), [&ca](const std::string& name) { return permitsName(ca, name); });
}

std::string renewalQuestion(std::string_view shownHost, const platform::Date& lastDay) {
    return std::string(shownHost) + std::string(texts::kRenewalQuestionBefore) + platform::formatSlashed(lastDay) +
           std::string(texts::kRenewalQuestionAfter) + "\r\n\r\n" + std::string(texts::kRenewalQuestionSecond);
}

bool askToSignWithEarlierCa(RunContext& run, const CheckedEntries& checked) {
    if (!checked.serverCertificate) {
        return false;
    }
    const auto key = run.files().readFile(run.host().join(checked.outputFolder, names::kClientKey));
    const auto certificate = run.files().readFile(run.host().join(checked.outputFolder, names::kClientCertificate));
    const auto ca = certificate ? caCertificateOf(*certificate) : std::nullopt;
    if (!key || key->empty() || !ca || !canSignFor(*ca, checked.endDate, checked.certificateNames)) {
        return false;
    }
    const std::string question =
        renewalQuestion(unicodeFormOf(hostOfEntry(checked.subjectAltName), run.services().hostNames),
                        localLastDay(run, ca->notAfterUtc));
    return run.window().messageBox(question, kStyleQuestionYesNo) == kButtonYes;
}

std::optional<std::vector<std::string>> shownPermittedNames(const RunContext& run, const std::string& certificateFile) {
    const auto certificate = run.files().readFile(certificateFile);
    const auto ca = certificate ? caCertificateOf(*certificate) : std::nullopt;
    // An empty list counts as nothing too, which lets offerTrust fall back on the job's own names.
    if (!ca || permittedNamesOf(*ca).empty()) {
        return std::nullopt;
    }
    std::vector<std::string> shown;
    for (const std::string& name : permittedNamesOf(*ca)) {
        shown.push_back(unicodeFormOf(name, run.services().hostNames));
    }
    return shown;
}

}  // namespace pellomir::core
