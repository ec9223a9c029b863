#include "core/window_handlers.h"

#include <cmath>

#include "core/entry_checks.h"
#include "core/generation_run.h"
#include "core/program_folder_check.h"
#include "core/signing_completion.h"
#include "core/texts.h"

namespace pellomir::core {
namespace {

constexpr const char* kKeyLengths[] = {"2048", "3072", "4096", "8192", "16384"};

// Marks a run as in progress for as long as its handler runs, also when it stops early.
class RunInProgress {
public:
    explicit RunInProgress(bool& flag) : flag_(flag) { flag_ = true; }
    ~RunInProgress() { flag_ = false; }
    RunInProgress(const RunInProgress&) = delete;
    RunInProgress& operator=(const RunInProgress&) = delete;

private:
    bool& flag_;
};

}  // namespace

long centredEdge(double screenExtent, double windowExtent) {
    const double difference = screenExtent - windowExtent;
    double rounded = std::floor(difference);
    const double fraction = difference - rounded;
    if (fraction > 0.5 || (fraction == 0.5 && std::fmod(rounded, 2.0) != 0.0)) {
        rounded += 1.0;
    }
    return static_cast<long>(rounded) / 2;
}

std::string proposedEndDate(const platform::Date& today) {
    return platform::formatSlashed(platform::addOneYear(today));
}

std::optional<std::string> folderOfPickedName(std::string_view pickedName, char separator) {
    const auto last = pickedName.rfind(separator);
    if (last == std::string_view::npos) {
        return std::nullopt;
    }
    return std::string(pickedName.substr(0, last));
}

void WindowHandlers::Form_Load() {
    WindowOps& window = env_.window;
    const auto screen = window.screenSize();
    const auto outer = window.outerGeometry();
    if (screen && outer) {
        window.setOuterLeft(static_cast<double>(centredEdge(screen->width, outer->width)));
        window.setOuterTop(static_cast<double>(centredEdge(screen->height, outer->height)));
    }
    window.setOuterWidth(kWindowWidthTwips);
    window.setOuterHeight(kWindowHeightTwips);
    window.clearList();
    for (const char* keyLength : kKeyLengths) {
        window.appendToList(keyLength);
    }
    window.selectListEntry(0);
    window.setText(Control::meb_EndDate, proposedEndDate(platform::localDateOf(env_.services.clock.reading())));
    window.selectOption(Control::opt_Type0);
}

void WindowHandlers::startRun(const std::function<void(RunContext&)>& checkedRun) {
    if (runInProgress_) {
        env_.window.messageBox(std::string(texts::kRunInProgress), kStyleWarning);
        return;
    }
    RunInProgress inProgress(runInProgress_);
    RunContext run(env_);
    // Both runs use OpenSSL on the files of the program folder.
    if (programFolderUsable(run)) {
        checkedRun(run);
    }
}

void WindowHandlers::cmd_Create_Click() {
    startRun([](RunContext& run) {
        if (const auto checked = checkEntriesForCreate(run)) {
            runGeneration(run, *checked);
        }
    });
}

void WindowHandlers::cmd_Sign_Click() {
    startRun([](RunContext& run) {
        if (const auto checked = checkEntriesForSign(run)) {
            runSigningCompletion(run, *checked);
        }
    });
}

void WindowHandlers::cmd_Cancel_Click() {
    if (env_.window.messageBox(std::string(texts::kCloseQuestion), kStyleQuestionYesNo) == kButtonYes) {
        env_.window.unload();
    }
}

void WindowHandlers::opt_Type_Click(int index) {
    if (index == 0) {
        env_.window.setEnabled(Control::fae_Main, false);
    } else if (index == 1) {
        env_.window.setEnabled(Control::fae_Main, true);
    }
}

void WindowHandlers::txt_SavePath_DblClick() {
    const auto picked =
        env_.window.showSaveDialog(std::string(texts::kSavePickerFileName), std::string(texts::kSavePickerFilter));
    if (!picked) {
        return;
    }
    if (const auto folder = folderOfPickedName(*picked, env_.host.separator)) {
        env_.window.setText(Control::txt_SavePath, *folder);
    }
}

void WindowHandlers::lab_Quillmar_Click() {
    env_.services.shell.openUrl(makerAddress_);
}

}  // namespace pellomir::core
