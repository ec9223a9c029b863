#include "app/qt/frm_main.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QCoreApplication>
#include <QFileDialog>
#include <QGroupBox>
#include <QGuiApplication>
#include <QIcon>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPixmap>
#include <QPlainTextEdit>
#include <QPointer>
#include <QProxyStyle>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QStyle>
#include <algorithm>
#include <cmath>
#include <utility>

#include "core/texts.h"

namespace pellomir::app {
namespace {

#include "app/qt/pellomir_icon.xpm"

namespace texts = core::texts;
using core::Control;

// The frame the layout was designed for: 45 twips at the sides and bottom, 330 for the title bar and
// the top frame together. A window that the window manager has not framed yet is taken to have it.
const QMargins kDesignedFrame{3, 22, 3, 3};
// The client area, 5640 x 4950 twips.
constexpr int kClientWidthTwips = 5640;
constexpr int kClientHeightTwips = 4950;

const QColor kBlue{0, 0, 255};

QString qs(std::string_view text) {
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

void placeTwips(QWidget* widget, int left, int top, int width, int height) {
    widget->setGeometry(pixelsOf(left), pixelsOf(top), pixelsOf(width), pixelsOf(height));
}

// Blue text while the control is usable; a disabled control keeps the system's grey.
void makeTextBlue(QWidget* widget, QPalette::ColorRole role) {
    QPalette palette = widget->palette();
    palette.setColor(QPalette::Active, role, kBlue);
    palette.setColor(QPalette::Inactive, role, kBlue);
    widget->setPalette(palette);
}

QFont windowFont() {
    QFont font;
    font.setFamilies({QStringLiteral("Noto Sans CJK TC"), QStringLiteral("Noto Sans TC"),
                      QStringLiteral("Microsoft JhengHei"), QStringLiteral("sans-serif")});
    font.setStyleHint(QFont::SansSerif);
    font.setPointSizeF(8.25);
    font.setWeight(QFont::Normal);
    font.setItalic(false);
    font.setUnderline(false);
    font.setStrikeOut(false);
    return font;
}

// The option buttons and the check box are 13 pixels high, the size of their indicators in the
// design; a larger indicator of the platform's style would be cut off at the bottom.
class DesignedIndicatorStyle : public QProxyStyle {
public:
    static constexpr int kIndicatorPixels = 13;

    int pixelMetric(PixelMetric metric, const QStyleOption* option, const QWidget* widget) const override {
        switch (metric) {
            case PM_IndicatorWidth:
            case PM_IndicatorHeight:
            case PM_ExclusiveIndicatorWidth:
            case PM_ExclusiveIndicatorHeight:
                return std::min(kIndicatorPixels, QProxyStyle::pixelMetric(metric, option, widget));
            default:
                return QProxyStyle::pixelMetric(metric, option, widget);
        }
    }
};

// One for the whole program, owned by the application, so that it outlives every window using it.
QStyle* designedIndicatorStyle() {
    static QPointer<QStyle> style;
    if (style.isNull()) {
        style = new DesignedIndicatorStyle;
        style->setParent(QCoreApplication::instance());
    }
    return style.data();
}

QMessageBox::Icon iconOfStyle(int style) {
    switch (style & 0x70) {
        case 16:
            return QMessageBox::Critical;
        case 32:
            return QMessageBox::Question;
        case 48:
            return QMessageBox::Warning;
        case 64:
            return QMessageBox::Information;
        default:
            return QMessageBox::NoIcon;
    }
}

QMessageBox::StandardButtons buttonsOfStyle(int style) {
    switch (style & 0x0F) {
        case 1:
            return QMessageBox::Ok | QMessageBox::Cancel;
        case 2:
            return QMessageBox::Abort | QMessageBox::Retry | QMessageBox::Ignore;
        case 3:
            return QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel;
        case 4:
            return QMessageBox::Yes | QMessageBox::No;
        case 5:
            return QMessageBox::Retry | QMessageBox::Cancel;
        default:
            return QMessageBox::Ok;
    }
}

// The code a Windows message box returns for each button.
int codeOfButton(QMessageBox::StandardButton button) {
    switch (button) {
        case QMessageBox::Ok:
            return core::kButtonOk;
        case QMessageBox::Cancel:
            return 2;
        case QMessageBox::Abort:
            return 3;
        case QMessageBox::Retry:
            return 4;
        case QMessageBox::Ignore:
            return 5;
        case QMessageBox::Yes:
            return core::kButtonYes;
        case QMessageBox::No:
            return core::kButtonNo;
        default:
            return 0;
    }
}

// What a box answers when it is closed without a button: its cancelling button.
int codeOfDismissal(QMessageBox::StandardButtons buttons) {
    for (QMessageBox::StandardButton button : {QMessageBox::Cancel, QMessageBox::No, QMessageBox::Ok}) {
        if (buttons.testFlag(button)) {
            return codeOfButton(button);
        }
    }
    return codeOfButton(QMessageBox::Cancel);
}

}  // namespace

int pixelsOf(double twips) {
    return static_cast<int>(std::lround(twips / kTwipsPerPixel));
}

double twipsOf(int pixels) {
    return static_cast<double>(pixels) * kTwipsPerPixel;
}

QStringList qtNameFilters(std::string_view filter) {
    const QStringList parts = qs(filter).split(QLatin1Char('|'));
    QStringList filters;
    for (qsizetype i = 0; i + 1 < parts.size(); i += 2) {
        QStringList patterns = parts[i + 1].split(QLatin1Char(';'), Qt::SkipEmptyParts);
        for (QString& pattern : patterns) {
            pattern = pattern.trimmed();
            if (pattern == QLatin1String("*.*")) {
                pattern = QStringLiteral("*");
            }
        }
        filters << QStringLiteral("%1 (%2)").arg(parts[i], patterns.join(QLatin1Char(' ')));
    }
    return filters;
}

QString messageText(std::string_view text) {
    QString shown = qs(text);
    shown.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    shown.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    return shown;
}

frmMain::frmMain(platform::Services& services, const platform::HostConventions& host, std::string programFolder,
                 std::string makerAddress)
    : QWidget(nullptr, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                           Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint),
      handlers_(core::Environment{*this, services, host, std::move(programFolder)}, std::move(makerAddress)) {
    setObjectName(QStringLiteral("frmMain"));
    setWindowTitle(qs(texts::kApplicationTitle));
    setWindowIcon(QIcon(QPixmap(pellomir_icon_xpm)));
    setFont(windowFont());
    setFixedSize(pixelsOf(kClientWidthTwips), pixelsOf(kClientHeightTwips));
    createControls();
    chainTabOrder();
}

frmMain::~frmMain() {
    setMousePointer(core::MousePointer::normal);
}

void frmMain::createControls() {
    cmb_MaxLen = new QComboBox(this);
    cmb_MaxLen->setEditable(true);
    cmb_MaxLen->setInsertPolicy(QComboBox::NoInsert);
    makeTextBlue(cmb_MaxLen, QPalette::Text);

    meb_EndDate = new QLineEdit(this);
    meb_EndDate->setInputMask(QStringLiteral("9999/99/99;_"));
    makeTextBlue(meb_EndDate, QPalette::Text);

    txt_URL = new QLineEdit(this);
    makeTextBlue(txt_URL, QPalette::Text);
    txt_SavePath = new QLineEdit(this);
    makeTextBlue(txt_SavePath, QPalette::Text);
    txt_SavePath->installEventFilter(this);

    opt_Type[0] = new QRadioButton(qs(texts::kOptionClientOnly), this);
    opt_Type[1] = new QRadioButton(qs(texts::kOptionClientAndServer), this);
    for (int index = 0; index < 2; ++index) {
        connect(opt_Type[index], &QRadioButton::clicked, this, [this, index] { opt_Type_Click(index); });
    }

    fae_Main = new QGroupBox(qs(texts::kFrameRequest), this);
    txt_SrvReq = new QPlainTextEdit(fae_Main);
    txt_SrvReq->setLineWrapMode(QPlainTextEdit::NoWrap);
    txt_SrvReq->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    txt_SrvReq->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    // Tab moves on to the next control, as in every other entry; Enter starts a new line.
    txt_SrvReq->setTabChangesFocus(true);
    makeTextBlue(txt_SrvReq, QPalette::Text);
    chk_AutoReq = new QCheckBox(qs(texts::kCheckAutoRequest), fae_Main);
    for (QWidget* indicated :
         {static_cast<QWidget*>(opt_Type[0]), static_cast<QWidget*>(opt_Type[1]), static_cast<QWidget*>(chk_AutoReq)}) {
        indicated->setStyle(designedIndicatorStyle());
    }

    cmd_Create = new QPushButton(qs(texts::kButtonCreate), this);
    cmd_Sign = new QPushButton(qs(texts::kButtonSign), this);
    cmd_Cancel = new QPushButton(qs(texts::kButtonClose), this);
    for (QPushButton* button : {cmd_Create, cmd_Sign, cmd_Cancel}) {
        // Enter and Esc press no button.
        button->setAutoDefault(false);
        button->setDefault(false);
    }
    connect(cmd_Create, &QPushButton::clicked, this, [this] { cmd_Create_Click(); });
    connect(cmd_Sign, &QPushButton::clicked, this, [this] { cmd_Sign_Click(); });
    connect(cmd_Cancel, &QPushButton::clicked, this, [this] { cmd_Cancel_Click(); });

    lab_Quillmar = new QLabel(qs(texts::kMakerLink), this);
    lab_Quillmar->setAlignment(Qt::AlignCenter);
    lab_Quillmar->setCursor(Qt::WhatsThisCursor);
    makeTextBlue(lab_Quillmar, QPalette::WindowText);
    lab_Quillmar->installEventFilter(this);

    lab_Title[0] = new QLabel(qs(texts::kTitleKeyLength), this);
    lab_Title[2] = new QLabel(qs(texts::kTitleAddress), this);
    lab_Title[3] = new QLabel(qs(texts::kTitleSavePath), this);
    lab_Title[4] = new QLabel(qs(texts::kTitleEndDate), this);

    lab_Status = new QLabel(this);
    lab_Status->setAlignment(Qt::AlignCenter);
    lab_Status->setWordWrap(false);
    makeTextBlue(lab_Status, QPalette::WindowText);

    const struct {
        QWidget* widget;
        const char* name;
        int left, top, width, height;  // twips; inside fae_Main relative to the frame
    } layout[] = {
        {cmb_MaxLen, "cmb_MaxLen", 1080, 90, 1155, 315},    {meb_EndDate, "meb_EndDate", 3450, 90, 1155, 285},
        {txt_URL, "txt_URL", 1080, 510, 4395, 285},         {txt_SavePath, "txt_SavePath", 1080, 900, 4395, 285},
        {opt_Type[0], "opt_Type(0)", 150, 1350, 1455, 195}, {opt_Type[1], "opt_Type(1)", 1710, 1350, 2325, 195},
        {txt_SrvReq, "txt_SrvReq", 90, 270, 5205, 1485},    {chk_AutoReq, "chk_AutoReq", 90, 1860, 1635, 195},
        {cmd_Create, "cmd_Create", 120, 4320, 1365, 435},   {cmd_Sign, "cmd_Sign", 1500, 4320, 1365, 435},
        {cmd_Cancel, "cmd_Cancel", 2880, 4320, 1365, 435},  {lab_Quillmar, "lab_Quillmar", 4320, 4440, 1155, 195},
        {lab_Title[0], "lab_Title(0)", 150, 150, 915, 195}, {lab_Title[2], "lab_Title(2)", 150, 570, 915, 195},
        {lab_Title[3], "lab_Title(3)", 150, 960, 915, 195}, {fae_Main, "fae_Main", 120, 1680, 5385, 2175},
        {lab_Status, "lab_Status", 150, 3960, 5355, 195},   {lab_Title[4], "lab_Title(4)", 2520, 150, 915, 195},
    };
    for (const auto& place : layout) {
        place.widget->setObjectName(QLatin1String(place.name));
        placeTwips(place.widget, place.left, place.top, place.width, place.height);
    }
}

// Labels and the frame have no focus, so the chain is that of the controls that take it.
void frmMain::chainTabOrder() {
    QWidget* const order[] = {cmb_MaxLen, meb_EndDate, txt_URL,    txt_SavePath, opt_Type[0], opt_Type[1],
                              txt_SrvReq, chk_AutoReq, cmd_Create, cmd_Sign,     cmd_Cancel};
    for (std::size_t i = 0; i + 1 < std::size(order); ++i) {
        QWidget::setTabOrder(order[i], order[i + 1]);
    }
}

QWidget* frmMain::widgetOf(Control control) const {
    switch (control) {
        case Control::cmb_MaxLen:
            return cmb_MaxLen;
        case Control::meb_EndDate:
            return meb_EndDate;
        case Control::txt_URL:
            return txt_URL;
        case Control::txt_SavePath:
            return txt_SavePath;
        case Control::opt_Type0:
            return opt_Type[0];
        case Control::opt_Type1:
            return opt_Type[1];
        case Control::txt_SrvReq:
            return txt_SrvReq;
        case Control::chk_AutoReq:
            return chk_AutoReq;
        case Control::cmd_Create:
            return cmd_Create;
        case Control::cmd_Sign:
            return cmd_Sign;
        case Control::cmd_Cancel:
            return cmd_Cancel;
        case Control::lab_Quillmar:
            return lab_Quillmar;
        case Control::fae_Main:
            return fae_Main;
        case Control::lab_Status:
            return lab_Status;
    }
    return nullptr;
}

// Handlers: each is the call into the logic it names.

void frmMain::Form_Load() {
    handlers_.Form_Load();
}
void frmMain::cmd_Create_Click() {
    handlers_.cmd_Create_Click();
}
void frmMain::cmd_Sign_Click() {
    handlers_.cmd_Sign_Click();
}
void frmMain::cmd_Cancel_Click() {
    handlers_.cmd_Cancel_Click();
}
void frmMain::opt_Type_Click(int index) {
    handlers_.opt_Type_Click(index);
}
void frmMain::txt_SavePath_DblClick() {
    handlers_.txt_SavePath_DblClick();
}
void frmMain::lab_Quillmar_Click() {
    handlers_.lab_Quillmar_Click();
}

bool frmMain::eventFilter(QObject* watched, QEvent* event) {
    if (watched == txt_SavePath && event->type() == QEvent::MouseButtonDblClick) {
        if (static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) {
            txt_SavePath_DblClick();
            return true;
        }
    }
    if (watched == lab_Quillmar && event->type() == QEvent::MouseButtonRelease) {
        const auto* mouse = static_cast<QMouseEvent*>(event);
        if (mouse->button() == Qt::LeftButton && lab_Quillmar->rect().contains(mouse->position().toPoint())) {
            lab_Quillmar_Click();
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

void frmMain::closeEvent(QCloseEvent* event) {
    // The window only hides: a run that waits inside a handler may still hold it, and it is destroyed
    // once the event loop has ended, after every handler has returned. A run stopped by the closed
    // window never resets the pointer, so the busy pointer ends here.
    gone_ = true;
    setMousePointer(core::MousePointer::normal);
    event->accept();
}

bool frmMain::event(QEvent* event) {
    const bool handled = QWidget::event(event);
    // The window manager's frame is known from the first move or resize after framing: the client
    // size is then worked out again, so that the outer size stays the one the start-up step set.
    if (event->type() == QEvent::Move || event->type() == QEvent::Resize) {
        if ((outerWidth_ || outerHeight_) && frameMargins() != sizedForFrame_) {
            applyOuterSize();
        }
    }
    return handled;
}

// Window operations.

std::optional<std::string> frmMain::text(Control entry) {
    switch (entry) {
        case Control::cmb_MaxLen:
            return cmb_MaxLen->currentText().toStdString();
        case Control::meb_EndDate:
            // All ten places, with "_" where nothing is entered.
            return meb_EndDate->displayText().toStdString();
        case Control::txt_URL:
            return txt_URL->text().toStdString();
        case Control::txt_SavePath:
            return txt_SavePath->text().toStdString();
        case Control::txt_SrvReq: {
            // The box's lines end in CR LF, as in a pasted request written out.
            QString lines = txt_SrvReq->toPlainText();
            lines.replace(QLatin1Char('\n'), QLatin1String("\r\n"));
            return lines.toStdString();
        }
        default:
            return std::nullopt;
    }
}

void frmMain::setText(Control entry, const std::string& text) {
    switch (entry) {
        case Control::cmb_MaxLen:
            cmb_MaxLen->setEditText(qs(text));
            break;
        case Control::meb_EndDate:
            meb_EndDate->setText(qs(text));
            break;
        case Control::txt_URL:
            txt_URL->setText(qs(text));
            break;
        case Control::txt_SavePath:
            txt_SavePath->setText(qs(text));
            break;
        case Control::txt_SrvReq:
            txt_SrvReq->setPlainText(qs(text));
            break;
        default:
            break;
    }
}

std::optional<bool> frmMain::isSelected(Control option) {
    if (option == Control::opt_Type0 || option == Control::opt_Type1) {
        return static_cast<QRadioButton*>(widgetOf(option))->isChecked();
    }
    return std::nullopt;
}

std::optional<int> frmMain::checkValue(Control checkBox) {
    if (checkBox != Control::chk_AutoReq) {
        return std::nullopt;
    }
    switch (chk_AutoReq->checkState()) {
        case Qt::Unchecked:
            return core::kUnchecked;
        case Qt::Checked:
            return core::kChecked;
        case Qt::PartiallyChecked:
            return 2;
    }
    return std::nullopt;
}

void frmMain::selectOption(Control option) {
    const int index = option == Control::opt_Type0 ? 0 : option == Control::opt_Type1 ? 1 : -1;
    if (index < 0) {
        return;
    }
    opt_Type[index]->setChecked(true);
    opt_Type_Click(index);
}

void frmMain::clearList() {
    cmb_MaxLen->clear();
}

void frmMain::appendToList(const std::string& entry) {
    cmb_MaxLen->addItem(qs(entry));
}

void frmMain::selectListEntry(int position) {
    if (position >= 0 && position < cmb_MaxLen->count()) {
        cmb_MaxLen->setCurrentIndex(position);
    }
}

void frmMain::setStatusText(const std::string& text) {
    lab_Status->setText(qs(text));
}

void frmMain::setStatusBold(bool bold) {
    QFont font = lab_Status->font();
    font.setBold(bold);
    lab_Status->setFont(font);
}

// The hourglass covers the whole window, entry boxes included, so it is the application's override
// cursor. Qt stacks overrides: the window holds at most one of its own, so a nested run that sets and
// resets the pointer can never leave one behind.
void frmMain::setMousePointer(core::MousePointer pointer) {
    const bool busy = pointer == core::MousePointer::hourglass;
    if (busy == busyPointer_) {
        return;
    }
    busyPointer_ = busy;
    if (busy) {
        QGuiApplication::setOverrideCursor(Qt::WaitCursor);
    } else {
        QGuiApplication::restoreOverrideCursor();
    }
}

// A box or dialog shown while a run works waits for the user: it gets the normal pointer meanwhile.
class frmMain::NormalPointerWhileAsking {
public:
    explicit NormalPointerWhileAsking(const frmMain& window) : window_(window) {
        if (window_.busyPointer_) {
            QGuiApplication::changeOverrideCursor(Qt::ArrowCursor);
        }
    }
    ~NormalPointerWhileAsking() {
        // The run may have ended, or the window closed, while the box was open.
        if (window_.busyPointer_) {
            QGuiApplication::changeOverrideCursor(Qt::WaitCursor);
        }
    }
    NormalPointerWhileAsking(const NormalPointerWhileAsking&) = delete;
    NormalPointerWhileAsking& operator=(const NormalPointerWhileAsking&) = delete;

private:
    const frmMain& window_;
};

void frmMain::setEnabled(Control control, bool enabled) {
    if (QWidget* widget = widgetOf(control)) {
        widget->setEnabled(enabled);
    }
}

void frmMain::setFocus(Control control) {
    if (QWidget* widget = widgetOf(control)) {
        widget->setFocus(Qt::OtherFocusReason);
    }
}

int frmMain::messageBox(const std::string& text, int style) {
    const QMessageBox::StandardButtons buttons = buttonsOfStyle(style);
    if (gone_) {
        // A closed window shows nothing more.
        return codeOfDismissal(buttons);
    }
    QMessageBox box(iconOfStyle(style), qs(texts::kApplicationTitle), messageText(text), buttons, this);
    box.setTextFormat(Qt::PlainText);
    const NormalPointerWhileAsking asking(*this);
    box.exec();
    QAbstractButton* clicked = box.clickedButton();
    if (clicked == nullptr) {
        return codeOfDismissal(buttons);
    }
    const int code = codeOfButton(box.standardButton(clicked));
    return code != 0 ? code : codeOfDismissal(buttons);
}

std::optional<core::ScreenSize> frmMain::screenSize() {
    const QScreen* shownOn = screen();
    if (shownOn == nullptr) {
        return std::nullopt;
    }
    const QRect area = shownOn->geometry();
    return core::ScreenSize{twipsOf(area.width()), twipsOf(area.height())};
}

std::optional<core::WindowRect> frmMain::outerGeometry() {
    // Before the window manager frames the window, the outer size is that of the designed frame.
    const QRect outer(frameGeometry().topLeft(), geometry().marginsAdded(frameMargins()).size());
    return core::WindowRect{twipsOf(outer.x()), twipsOf(outer.y()), twipsOf(outer.width()), twipsOf(outer.height())};
}

QMargins frmMain::frameMargins() const {
    const QRect outer = frameGeometry();
    const QRect client = geometry();
    if (outer == client) {
        return kDesignedFrame;
    }
    return {client.left() - outer.left(), client.top() - outer.top(), outer.right() - client.right(),
            outer.bottom() - client.bottom()};
}

// A top-level widget's position is that of its frame, so left and top move the outer corner.
void frmMain::setOuterLeft(double twips) {
    move(pixelsOf(twips), pos().y());
}

void frmMain::setOuterTop(double twips) {
    move(pos().x(), pixelsOf(twips));
}

void frmMain::setOuterWidth(double twips) {
    outerWidth_ = pixelsOf(twips);
    applyOuterSize();
}

void frmMain::setOuterHeight(double twips) {
    outerHeight_ = pixelsOf(twips);
    applyOuterSize();
}

void frmMain::applyOuterSize() {
    sizedForFrame_ = frameMargins();
    if (outerWidth_) {
        setFixedWidth(std::max(1, *outerWidth_ - sizedForFrame_.left() - sizedForFrame_.right()));
    }
    if (outerHeight_) {
        setFixedHeight(std::max(1, *outerHeight_ - sizedForFrame_.top() - sizedForFrame_.bottom()));
    }
}

void frmMain::unload() {
    close();
    gone_ = true;
}

std::optional<std::string> frmMain::showSaveDialog(const std::string& fileName, const std::string& filter) {
    QFileDialog dialog(this);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);
    // Nothing is written under the confirmed name; only its folder is used.
    dialog.setOption(QFileDialog::DontConfirmOverwrite);
    dialog.setNameFilters(qtNameFilters(filter));
    dialog.selectFile(qs(fileName));
    const NormalPointerWhileAsking asking(*this);
    if (dialog.exec() != QDialog::Accepted) {
        return std::nullopt;
    }
    const QStringList chosen = dialog.selectedFiles();
    if (chosen.isEmpty()) {
        return std::nullopt;
    }
    return chosen.front().toStdString();
}

void frmMain::processPendingEvents() {
    pump_.processPendingEvents();
}

void frmMain::waitForEvents(std::optional<std::chrono::milliseconds> limit, platform::NativeWaitHandle wake) {
    pump_.waitForEvents(limit, wake);
}

}  // namespace pellomir::app
