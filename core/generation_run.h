// The run behind "產生 SSL 憑證" once its entry checks have passed: the client key and certificate and
// client.pfx (or, for a server job that the user lets sign with the CA an earlier job left in the output
// folder, that CA), then either the client-only export or the server request and the signing script.
#pragma once

#include "core/entry_checks.h"
#include "core/run_context.h"

namespace pellomir::core {

void runGeneration(RunContext& run, const CheckedEntries& checked);

}  // namespace pellomir::core
