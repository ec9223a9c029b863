// The main window: its controls, built from the window's table of controls, the window operations
// the runs need over these widgets, and the handlers, each a call into core::WindowHandlers.
#pragma once

#include <QMargins>
#include <QStringList>
#include <QWidget>
#include <array>
#include <optional>
#include <string>
#include <string_view>

#include "app/qt/qt_event_pump.h"
#include "core/window_handlers.h"
#include "core/window_layout.h"
#include "core/window_ops.h"
#include "platform/host_conventions.h"
#include "platform/services.h"

class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QRadioButton;

namespace pellomir::app {

// Twips to (device-independent) pixels and back, at 15 twips to the pixel.
using core::pixelsOf;
using core::twipsOf;

// A dialog filter of "label|pattern" pairs in Qt's "label (patterns)" form. "*.*" becomes "*", since Qt
// would otherwise list only names that hold a dot, where the filter means every file.
QStringList qtNameFilters(std::string_view filter);

// The text of a message box as Qt shows it: CR LF and a lone CR become line breaks.
QString messageText(std::string_view text);

// A modal message box over `parent` (none: on its own) with the application title; the code of the
// button chosen. `details`, when there are any, are behind the box's button for them, in a part that
// scrolls.
int showMessageBox(QWidget* parent, const std::string& text, int style, const std::string& details = {});

class frmMain : public QWidget, public core::WindowOps {
    Q_OBJECT

public:
    // `programFolderReady`: false when the folder could not be laid at start-up, so no run can make files.
    frmMain(platform::Services& services, const platform::HostConventions& host, std::string programFolder,
            std::string makerAddress, bool programFolderReady = true);
    ~frmMain() override;

    // Controls. lab_Title has the elements 0, 2, 3 and 4; element 1 stays null.
    QComboBox* cmb_MaxLen = nullptr;
    QLineEdit* meb_EndDate = nullptr;
    QLineEdit* txt_URL = nullptr;
    QLineEdit* txt_SavePath = nullptr;
    std::array<QRadioButton*, 2> opt_Type{};
    QGroupBox* fae_Main = nullptr;
    QPlainTextEdit* txt_SrvReq = nullptr;
    QCheckBox* chk_AutoReq = nullptr;
    QPushButton* cmd_Create = nullptr;
    QPushButton* cmd_Sign = nullptr;
    QPushButton* cmd_Cancel = nullptr;
    QLabel* lab_Quillmar = nullptr;
    std::array<QLabel*, 5> lab_Title{};
    QLabel* lab_Status = nullptr;

    // Handlers.
    void Form_Load();
    void cmd_Create_Click();
    void cmd_Sign_Click();
    void cmd_Cancel_Click();
    void opt_Type_Click(int index);
    void txt_SavePath_DblClick();
    void lab_Quillmar_Click();

    // WindowOps
    std::optional<std::string> text(core::Control entry) override;
    void setText(core::Control entry, const std::string& text) override;
    std::optional<bool> isSelected(core::Control option) override;
    std::optional<int> checkValue(core::Control checkBox) override;
    void selectOption(core::Control option) override;
    void clearList() override;
    void appendToList(const std::string& entry) override;
    void selectListEntry(int position) override;
    void setStatusText(const std::string& text) override;
    void setStatusBold(bool bold) override;
    void setMousePointer(core::MousePointer pointer) override;
    void setEnabled(core::Control control, bool enabled) override;
    void setFocus(core::Control control) override;
    int messageBox(const std::string& text, int style) override;
    int messageBoxWithDetails(const std::string& text, const std::string& details, int style) override;
    std::optional<core::ScreenSize> screenSize() override;
    std::optional<core::WindowRect> outerGeometry() override;
    void setOuterLeft(double twips) override;
    void setOuterTop(double twips) override;
    void setOuterWidth(double twips) override;
    void setOuterHeight(double twips) override;
    void unload() override;
    std::optional<std::string> showSaveDialog(const std::string& fileName, const std::string& filter) override;

    // EventPump
    void processPendingEvents() override;
    void waitForEvents(std::optional<std::chrono::milliseconds> limit, platform::NativeWaitHandle wake) override;
    bool windowGone() const override { return gone_; }

protected:
    void closeEvent(QCloseEvent* event) override;
    bool event(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // One control of the window's table, placed in `parent`.
    static QWidget* createControl(const core::ControlLayout& row, QWidget* parent);
    void createControls();
    void chainTabOrder();
    void nameEntriesByTheirCaptions();
    void makeTextsBlue();
    template <typename T>
    T* controlNamed(core::Control control) const {
        return findChild<T*>(QString::fromUtf8(core::layoutOf(control).name.data(),
                                               static_cast<qsizetype>(core::layoutOf(control).name.size())));
    }
    QWidget* widgetOf(core::Control control) const;
    // The frame around the client area, in pixels: the real one once the window manager has framed the
    // window, the window's designed frame before.
    QMargins frameMargins() const;
    // Sets the client size that gives the outer size the start-up step asked for, in the frame the
    // window has now.
    void applyOuterSize();

    class NormalPointerWhileAsking;

    QtEventPump pump_;
    core::WindowHandlers handlers_;
    bool gone_ = false;
    bool busyPointer_ = false;
    // The outer size the start-up step set, in pixels, and the frame the client size was made for.
    std::optional<int> outerWidth_;
    std::optional<int> outerHeight_;
    QMargins sizedForFrame_;
};

}  // namespace pellomir::app
