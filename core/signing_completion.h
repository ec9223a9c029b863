// The run behind "已完成簽章" once its entry checks have passed: the certificate blocks of server.crt,
// the export into the output folder (server.pfx for Windows made on the way), the clean-up of the
// program folder and the CA database roll-back.
#pragma once

#include "core/entry_checks.h"
#include "core/run_context.h"

namespace pellomir::core {

void runSigningCompletion(RunContext& run, const CheckedEntries& checked);

}  // namespace pellomir::core
