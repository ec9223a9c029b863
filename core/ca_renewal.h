// A server job for a site that already has a CA: the CA an earlier job left in the output folder signs
// the new server certificate when the user wants it to, so that the computers that trust it and the
// client certificates under it stay as they are.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/ca_certificate.h"
#include "core/entry_checks.h"
#include "core/run_context.h"

namespace pellomir::core {

// Whether the CA can sign a server certificate for `names` ending at the last second of `endDate` at
// Greenwich: it is a CA, still valid then, and its name constraints permit every name.
bool canSignFor(const CaCertificate& ca, const platform::Date& endDate, const std::vector<std::string>& names);

// The question, with the host as the user reads it and the CA's last day.
std::string renewalQuestion(std::string_view shownHost, const platform::Date& lastDay);

// For a server job whose output folder holds an earlier client.key and a client.crt that can sign it,
// asks whether to sign with that CA (Yes by default). True on Yes. False without a question for any
// other job or CA, and after No.
bool askToSignWithEarlierCa(RunContext& run, const CheckedEntries& checked);

// The names the CA of `certificateFile` permits, as the user reads them (an international name in its
// Unicode form); nothing when the file is no certificate that this program can read, or names none.
std::optional<std::vector<std::string>> shownPermittedNames(const RunContext& run, const std::string& certificateFile);

}  // namespace pellomir::core
