#include "core/generation_run.h"

namespace pellomir::core {

void runGeneration(RunContext&, const CheckedEntries&) {}

}  // namespace pellomir::core
