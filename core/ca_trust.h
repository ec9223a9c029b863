// The question after a job's success, whether this computer should trust the job's CA, and the
// adding of it to the user's own stores.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "core/entry_checks.h"
#include "core/run_context.h"
#include "platform/services.h"

namespace pellomir::core {

// The question, with the host and the names the CA permits as the user reads them; `replaces` when a
// store holds another CA under the host's name.
std::string trustQuestion(std::string_view shownHost, const std::vector<std::string>& permittedNames, bool replaces);

struct TrustReport {
    std::string text;
    int style = 0;
};
// What the user is told after the adding: the stores the CA went into under `nickname`, those that
// held it already, and those that could not be written with their reasons; a warning when any could not.
TrustReport trustReportOf(const std::vector<platform::TrustOutcome>& outcomes, std::string_view nickname);

// Asks (No by default); on Yes makes the job's CA, the client.crt of its output folder, the one
// certificate named by the host in each store, and tells the user how it went.
void offerTrust(RunContext& run, const CheckedEntries& checked);

}  // namespace pellomir::core
