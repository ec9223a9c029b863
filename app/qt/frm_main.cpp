#include "app/qt/frm_main.h"

#include <QAccessibleWidget>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QCoreApplication>
#include <QFileDialog>
#include <QGroupBox>
#include <QGuiApplication>
#include <QIcon>
#include <QKeyEvent>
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
#include <QStyleOptionFocusRect>
#include <QStylePainter>
#include <QTimer>
#include <algorithm>
#include <utility>

#include "app/qt/date_box.h"
#include "core/message_box_style.h"
#include "core/text_colour.h"
#include "core/texts.h"
#include "core/window_layout.h"

namespace pellomir::app {
namespace {

#include "app/qt/pellomir_icon.xpm"

namespace texts = core::texts;
using core::Control;
using core::ControlKind;

// A window that the window manager has not framed yet is taken to have the frame of the design.
const QMargins kDesignedFrame{
    core::pixelsOf(core::kDesignedSideFrameTwips), core::pixelsOf(core::kDesignedTopFrameTwips),
    core::pixelsOf(core::kDesignedSideFrameTwips), core::pixelsOf(core::kDesignedSideFrameTwips)};

QString qs(std::string_view text) {
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

void placeTwips(QWidget* widget, const core::TwipRect& place) {
    widget->setGeometry(pixelsOf(place.left), pixelsOf(place.top), pixelsOf(place.width), pixelsOf(place.height));
}

core::Rgb rgbOf(const QColor& colour) {
    return {colour.red(), colour.green(), colour.blue()};
}

// Blue text while the control is usable, as blue as reads well on the scheme's background (an entry's
// base, a label's window); a disabled control keeps the system's grey.
void makeTextBlue(QWidget* widget, QPalette::ColorRole role) {
    const QPalette scheme = widget->palette();
    const QPalette::ColorRole background = role == QPalette::Text ? QPalette::Base : QPalette::Window;
    // Only the text's colour is the control's own: every other colour follows the scheme, also when
    // it changes.
    QPalette own;
    for (QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive}) {
        const core::Rgb blue =
            core::readableBlue(rgbOf(scheme.color(group, background)), rgbOf(scheme.color(group, QPalette::Link)));
        own.setColor(group, role, QColor(blue.red, blue.green, blue.blue));
    }
    widget->setPalette(own);
}

// Qt names an editable box on Linux by its text, and leaves its caption to the labelled-by relation;
// a screen reader then says "2048" for the key length. This one gives the box its accessible name,
// and its text as its value.
class NamedComboBoxAccessible : public QAccessibleWidget {
public:
    explicit NamedComboBoxAccessible(QComboBox* box) : QAccessibleWidget(box, QAccessible::ComboBox) {}

    QString text(QAccessible::Text kind) const override {
        if (kind == QAccessible::Value) {
            return box()->currentText();
        }
        return QAccessibleWidget::text(kind);
    }
    QAccessible::State state() const override {
        QAccessible::State state = QAccessibleWidget::state();
        state.editable = box()->isEditable();
        state.expandable = true;
        return state;
    }
    QStringList actionNames() const override {
        return QStringList(showMenuAction()) << QAccessibleWidget::actionNames();
    }
    void doAction(const QString& action) override {
        if (action == showMenuAction() || action == pressAction()) {
            box()->showPopup();
        } else {
            QAccessibleWidget::doAction(action);
        }
    }

    static QAccessibleInterface* create(const QString& className, QObject* object) {
        auto* box = qobject_cast<QComboBox*>(object);
        if (className == QLatin1String("QComboBox") && box != nullptr &&
            box->objectName() == qs(core::layoutOf(Control::cmb_MaxLen).name)) {
            return new NamedComboBoxAccessible(box);
        }
        return nullptr;
    }

private:
    QComboBox* box() const { return static_cast<QComboBox*>(widget()); }
};

// The maker link: a label that shows when it has the focus.
class LinkLabel : public QLabel {
public:
    using QLabel::QLabel;

protected:
    void paintEvent(QPaintEvent* event) override {
        QLabel::paintEvent(event);
        if (hasFocus()) {
            QStylePainter painter(this);
            QStyleOptionFocusRect focus;
            focus.initFrom(this);
            focus.backgroundColor = palette().color(QPalette::Window);
            painter.drawPrimitive(QStyle::PE_FrameFocusRect, focus);
        }
    }
};

// The maker link as a screen reader has it: a link, named by its text, that its press action opens as
// Enter does (the window's event filter opens it). A plain label would be read as text to skip.
class MakerLinkAccessible : public QAccessibleWidget {
public:
    explicit MakerLinkAccessible(QLabel* label) : QAccessibleWidget(label, QAccessible::Link) {}

    QString text(QAccessible::Text kind) const override {
        if (kind == QAccessible::Name && widget()->accessibleName().isEmpty()) {
            return static_cast<QLabel*>(widget())->text();
        }
        return QAccessibleWidget::text(kind);
    }
    QAccessible::State state() const override {
        QAccessible::State state = QAccessibleWidget::state();
        state.linked = true;
        return state;
    }
    QStringList actionNames() const override { return QStringList(pressAction()) << QAccessibleWidget::actionNames(); }
    void doAction(const QString& action) override {
        if (action == pressAction()) {
            QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
            QCoreApplication::sendEvent(widget(), &enter);
        } else {
            QAccessibleWidget::doAction(action);
        }
    }

    static QAccessibleInterface* create(const QString&, QObject* object) {
        auto* link = dynamic_cast<LinkLabel*>(object);
        return link != nullptr ? new MakerLinkAccessible(link) : nullptr;
    }
};

QFont windowFont() {
    QFont font;
    font.setFamilies({QStringLiteral("Noto Sans CJK TC"), QStringLiteral("Noto Sans TC"),
                      QStringLiteral("Microsoft JhengHei"), QStringLiteral("sans-serif")});
    font.setStyleHint(QFont::SansSerif);
    font.setPointSizeF(core::kFontPoints);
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

QMessageBox::Icon qtIconOf(core::MessageIcon icon) {
    switch (icon) {
        case core::MessageIcon::critical:
            return QMessageBox::Critical;
        case core::MessageIcon::question:
            return QMessageBox::Question;
        case core::MessageIcon::warning:
            return QMessageBox::Warning;
        case core::MessageIcon::information:
            return QMessageBox::Information;
        case core::MessageIcon::none:
            break;
    }
    return QMessageBox::NoIcon;
}

QMessageBox::StandardButton qtButtonOf(core::MessageButton button) {
    switch (button) {
        case core::MessageButton::ok:
            return QMessageBox::Ok;
        case core::MessageButton::cancel:
            return QMessageBox::Cancel;
        case core::MessageButton::abort:
            return QMessageBox::Abort;
        case core::MessageButton::retry:
            return QMessageBox::Retry;
        case core::MessageButton::ignore:
            return QMessageBox::Ignore;
        case core::MessageButton::yes:
            return QMessageBox::Yes;
        case core::MessageButton::no:
            return QMessageBox::No;
    }
    return QMessageBox::NoButton;
}

}  // namespace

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
                 std::string makerAddress, bool programFolderReady)
    : QWidget(nullptr, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                           Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint),
      handlers_(core::Environment{*this, services, host, std::move(programFolder), programFolderReady},
                std::move(makerAddress)) {
    setObjectName(QStringLiteral("frmMain"));
    setWindowTitle(qs(texts::kApplicationTitle));
    setWindowIcon(QIcon(QPixmap(pellomir_icon_xpm)));
    setFont(windowFont());
    setFixedSize(pixelsOf(core::kClientWidthTwips), pixelsOf(core::kClientHeightTwips));
    static const bool ownAccessibles = [] {
        QAccessible::installFactory(&NamedComboBoxAccessible::create);
        QAccessible::installFactory(&MakerLinkAccessible::create);
        return true;
    }();
    (void)ownAccessibles;
    createControls();
    chainTabOrder();
}

frmMain::~frmMain() {
    setMousePointer(core::MousePointer::normal);
}

QWidget* frmMain::createControl(const core::ControlLayout& row, QWidget* parent) {
    QWidget* widget = nullptr;
    switch (row.kind) {
        case ControlKind::comboBox: {
            auto* box = new QComboBox(parent);
            box->setEditable(true);
            box->setInsertPolicy(QComboBox::NoInsert);
            widget = box;
            break;
        }
        case ControlKind::maskedDate: {
            auto* entry = new QLineEdit(parent);
            makeDateBox(entry);
            widget = entry;
            break;
        }
        case ControlKind::textBox:
            widget = new QLineEdit(qs(row.caption), parent);
            break;
        case ControlKind::multiLineText: {
            auto* area = new QPlainTextEdit(qs(row.caption), parent);
            area->setLineWrapMode(QPlainTextEdit::NoWrap);
            area->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
            area->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
            // Tab moves on to the next control, as in every other entry; Enter starts a new line.
            area->setTabChangesFocus(true);
            widget = area;
            break;
        }
        case ControlKind::optionButton:
            widget = new QRadioButton(qs(row.caption), parent);
            widget->setStyle(designedIndicatorStyle());
            break;
        case ControlKind::checkBox:
            widget = new QCheckBox(qs(row.caption), parent);
            widget->setStyle(designedIndicatorStyle());
            break;
        case ControlKind::pushButton: {
            auto* button = new QPushButton(qs(row.caption), parent);
            // Enter and Esc press no button.
            button->setAutoDefault(false);
            button->setDefault(false);
            widget = button;
            break;
        }
        case ControlKind::label: {
            auto* label =
                core::takesFocus(row) ? new LinkLabel(qs(row.caption), parent) : new QLabel(qs(row.caption), parent);
            if (core::takesFocus(row)) {
                // Reached by Tab; a click opens the link without taking the focus from an entry.
                label->setFocusPolicy(Qt::TabFocus);
                // Its accessible object, asked for while QLabel made it, is a plain label's: made anew,
                // now that it is the link's.
                if (QAccessibleInterface* made = QAccessible::queryAccessibleInterface(label)) {
                    QAccessible::deleteAccessibleInterface(QAccessible::uniqueId(made));
                }
            }
            label->setWordWrap(false);
            widget = label;
            break;
        }
        case ControlKind::frame:
            widget = new QGroupBox(qs(row.caption), parent);
            break;
    }
    widget->setObjectName(qs(row.name));
    placeTwips(widget, row.place);
    if (row.centred) {
        static_cast<QLabel*>(widget)->setAlignment(Qt::AlignCenter);
    }
    if (row.helpPointer) {
        widget->setCursor(Qt::WhatsThisCursor);
    }
    return widget;
}

void frmMain::createControls() {
    // The frame first, so that the controls inside it have their parent.
    QWidget* frame = nullptr;
    for (const core::ControlLayout& row : core::kControls) {
        if (row.kind == ControlKind::frame) {
            frame = createControl(row, this);
        }
    }
    for (const core::ControlLayout& row : core::kControls) {
        if (row.kind != ControlKind::frame) {
            createControl(row, row.insideFrame ? frame : this);
        }
    }

    cmb_MaxLen = controlNamed<QComboBox>(Control::cmb_MaxLen);
    meb_EndDate = controlNamed<QLineEdit>(Control::meb_EndDate);
    txt_URL = controlNamed<QLineEdit>(Control::txt_URL);
    txt_SavePath = controlNamed<QLineEdit>(Control::txt_SavePath);
    opt_Type = {controlNamed<QRadioButton>(Control::opt_Type0), controlNamed<QRadioButton>(Control::opt_Type1)};
    fae_Main = controlNamed<QGroupBox>(Control::fae_Main);
    txt_SrvReq = controlNamed<QPlainTextEdit>(Control::txt_SrvReq);
    chk_AutoReq = controlNamed<QCheckBox>(Control::chk_AutoReq);
    cmd_Create = controlNamed<QPushButton>(Control::cmd_Create);
    cmd_Sign = controlNamed<QPushButton>(Control::cmd_Sign);
    cmd_Cancel = controlNamed<QPushButton>(Control::cmd_Cancel);
    lab_Quillmar = controlNamed<QLabel>(Control::lab_Quillmar);
    lab_Status = controlNamed<QLabel>(Control::lab_Status);
    for (int index : {0, 2, 3, 4}) {
        lab_Title[index] = findChild<QLabel*>(QStringLiteral("lab_Title(%1)").arg(index));
    }

    for (int index = 0; index < 2; ++index) {
        connect(opt_Type[index], &QRadioButton::clicked, this, [this, index] { opt_Type_Click(index); });
    }
    connect(cmd_Create, &QPushButton::clicked, this, [this] { cmd_Create_Click(); });
    connect(cmd_Sign, &QPushButton::clicked, this, [this] { cmd_Sign_Click(); });
    connect(cmd_Cancel, &QPushButton::clicked, this, [this] { cmd_Cancel_Click(); });
    txt_SavePath->installEventFilter(this);
    lab_Quillmar->installEventFilter(this);
    nameEntriesByTheirCaptions();
    makeTextsBlue();
}

// Also again when the desktop's colour scheme changes.
void frmMain::makeTextsBlue() {
    for (const core::ControlLayout& row : core::kControls) {
        if (row.blueText) {
            makeTextBlue(findChild<QWidget*>(qs(row.name)),
                         row.kind == ControlKind::label ? QPalette::WindowText : QPalette::Text);
        }
    }
}

// A screen reader names each entry by the caption beside it; a title label is the entry's buddy too,
// which gives the entry its labelled-by relation.
void frmMain::nameEntriesByTheirCaptions() {
    for (const core::EntryCaption& entry : core::kEntryCaptions) {
        QWidget* widget = widgetOf(entry.entry);
        QWidget* caption = findChild<QWidget*>(qs(entry.captionControl));
        QString name;
        if (auto* label = qobject_cast<QLabel*>(caption)) {
            label->setBuddy(widget);
            name = label->text();
        } else if (auto* frame = qobject_cast<QGroupBox*>(caption)) {
            name = frame->title();
        }
        widget->setAccessibleName(name);
        // An editable box's own entry is what the reader meets when it has the focus.
        if (auto* box = qobject_cast<QComboBox*>(widget); box != nullptr && box->lineEdit() != nullptr) {
            box->lineEdit()->setAccessibleName(name);
        }
    }
}

// Labels and the frame have no focus, so the chain is that of the controls that take it.
void frmMain::chainTabOrder() {
    QWidget* previous = nullptr;
    for (const core::ControlLayout& row : core::kControls) {
        if (!core::takesFocus(row)) {
            continue;
        }
        QWidget* widget = findChild<QWidget*>(qs(row.name));
        if (previous != nullptr) {
            QWidget::setTabOrder(previous, widget);
        }
        previous = widget;
    }
}

QWidget* frmMain::widgetOf(Control control) const {
    return findChild<QWidget*>(qs(core::layoutOf(control).name));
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
    if (event->type() == QEvent::KeyPress) {
        const auto* key = static_cast<QKeyEvent*>(event);
        const Qt::KeyboardModifiers modifiers = key->modifiers() & ~Qt::KeypadModifier;
        // The folder box opens its picker as a drop-down box opens its list.
        if (watched == txt_SavePath && ((key->key() == Qt::Key_F4 && modifiers == Qt::NoModifier) ||
                                        (key->key() == Qt::Key_Down && modifiers == Qt::AltModifier))) {
            txt_SavePath_DblClick();
            return true;
        }
        if (watched == lab_Quillmar && modifiers == Qt::NoModifier &&
            (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter || key->key() == Qt::Key_Space)) {
            lab_Quillmar_Click();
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
    // Once every control has taken the new scheme.
    if (event->type() == QEvent::ApplicationPaletteChange) {
        QTimer::singleShot(0, this, [this] { makeTextsBlue(); });
    }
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
    return messageBoxWithDetails(text, {}, style);
}

int frmMain::messageBoxWithDetails(const std::string& text, const std::string& details, int style) {
    if (gone_) {
        // A closed window shows nothing more.
        return core::codeOfDismissal(style);
    }
    const NormalPointerWhileAsking asking(*this);
    return showMessageBox(this, text, style, details);
}

int showMessageBox(QWidget* parent, const std::string& text, int style, const std::string& details) {
    QMessageBox::StandardButtons buttons;
    for (core::MessageButton button : core::buttonsOfStyle(style)) {
        buttons |= qtButtonOf(button);
    }
    QMessageBox box(qtIconOf(core::iconOfStyle(style)), qs(texts::kApplicationTitle), messageText(text), buttons,
                    parent);
    box.setTextFormat(Qt::PlainText);
    // A path or a command in the message can be selected and copied.
    box.setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    if (!details.empty()) {
        box.setDetailedText(messageText(details));
    }
    // Enter chooses the button the style names, as on Windows, not the one Qt would pick.
    box.setDefaultButton(qtButtonOf(core::defaultButtonOfStyle(style)));
    box.exec();
    if (QAbstractButton* clicked = box.clickedButton()) {
        for (core::MessageButton button : core::buttonsOfStyle(style)) {
            if (box.standardButton(clicked) == qtButtonOf(button)) {
                return static_cast<int>(button);
            }
        }
    }
    return core::codeOfDismissal(style);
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
    // Each filter shows its label alone: the patterns Qt's form adds after it are not the label's.
    dialog.setOption(QFileDialog::HideNameFilterDetails);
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
