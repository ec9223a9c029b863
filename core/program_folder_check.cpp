#include "core/program_folder_check.h"

#include "core/texts.h"

namespace pellomir::core {

bool programFolderUsable(RunContext& run) {
    if (run.host().canQuoteFolder(run.programFolder())) {
        return true;
    }
    run.window().messageBox(std::string(texts::kProgramFolderUnquotable) + "\r\n" + run.programFolder(), kStyleWarning);
    return false;
}

}  // namespace pellomir::core
