#include "core/signing_completion.h"

namespace pellomir::core {

void runSigningCompletion(RunContext&, const CheckedEntries&) {}

}  // namespace pellomir::core
