#include "core/program_folder_check.h"

#include "core/texts.h"

namespace pellomir::core {

bool programFolderUsable(RunContext& run) {
    std::string_view refusal;
    if (!run.programFolderReady()) {
        refusal = texts::kWorkingFolderNotReady;
    } else if (!run.host().canQuoteFolder(run.programFolder())) {
        refusal = texts::kProgramFolderUnquotable;
    } else {
        return true;
    }
    run.window().messageBox(std::string(refusal) + "\r\n" + run.programFolder(), kStyleWarning);
    return false;
}

}  // namespace pellomir::core
