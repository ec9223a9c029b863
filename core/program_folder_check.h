// Whether the commands of a run can work in the program folder at all.
#pragma once

#include "core/run_context.h"

namespace pellomir::core {

// True when the program folder was laid at start-up and every path in it can be quoted for the host's
// interpreter and reaches OpenSSL as it stands. Otherwise the user is told which folder it is, and no
// command must run: OpenSSL could make nothing in a folder that was not laid; cmd.exe would read part
// of a path as a variable or the end of a quoted piece, and could run something else; and OpenSSL,
// given altered paths, would make none of the files.
bool programFolderUsable(RunContext& run);

}  // namespace pellomir::core
