// Whether the commands of a run can work in the program folder at all.
#pragma once

#include "core/run_context.h"

namespace pellomir::core {

// True when the program folder was laid at start-up and the tool's path in it can be quoted for the
// host's interpreter. Otherwise the user is told which folder it is, and no command must run: OpenSSL
// could make nothing in a folder that was not laid; cmd.exe would read part of the path as a variable
// or the end of a quoted piece, and could run something else. The folder's name reaches nothing else:
// the files are named relative to it, and cmd.exe reads its command line in UTF-16.
bool programFolderUsable(RunContext& run);

}  // namespace pellomir::core
