// The handlers of frmMain's events. The window calls one of these from each handler and nothing else,
// so the same logic serves the Qt window, the model window of the tests and any later front end.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "core/run_context.h"
#include "core/window_layout.h"
#include "platform/dates.h"

namespace pellomir::core {

// Outer size of the window after start-up, in twips: the client area in the frame it was laid out for.
inline constexpr double kWindowWidthTwips = kClientWidthTwips + 2 * kDesignedSideFrameTwips;
inline constexpr double kWindowHeightTwips = kClientHeightTwips + kDesignedTopFrameTwips + kDesignedSideFrameTwips;

// The left (or top) edge that centres a window: the difference rounded half to even, then halved
// toward zero.
long centredEdge(double screenExtent, double windowExtent);
// The expiry date proposed at start-up: one calendar year from today, as "yyyy/mm/dd".
std::string proposedEndDate(const platform::Date& today);
// The save folder picked in the dialog: everything before the last separator, nothing when there is none.
std::optional<std::string> folderOfPickedName(std::string_view pickedName, char separator);

class WindowHandlers {
public:
    WindowHandlers(const Environment& environment, std::string makerAddress)
        : env_(environment), makerAddress_(std::move(makerAddress)) {}

    void Form_Load();
    void cmd_Create_Click();
    void cmd_Sign_Click();
    void cmd_Cancel_Click();
    void opt_Type_Click(int index);
    void txt_SavePath_DblClick();
    void lab_Quillmar_Click();

    bool runInProgress() const { return runInProgress_; }

private:
    // Starts a run of a working button: its entry checks and what follows them, with the program
    // folder found usable first; nothing, with the user told, while another run is in progress.
    void startRun(const std::function<void(RunContext&)>& checkedRun);

    Environment env_;
    std::string makerAddress_;
    bool runInProgress_ = false;
};

}  // namespace pellomir::core
