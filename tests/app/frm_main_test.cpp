// The real frmMain, offscreen, over fake services: its controls and layout, the start-up defaults, the
// keyboard, the commands of the window, and closing while a run waits.
#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAccessible>
#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QContextMenuEvent>
#include <QFileDialog>
#include <QFileSystemModel>
#include <QGroupBox>
#include <QGuiApplication>
#include <QInputMethodEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QRawFont>
#include <QScreen>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTextEdit>
#include <QTimer>
#include <algorithm>
#include <functional>
#include <memory>
#include <set>

#include "app/qt/frm_main.h"
#include "core/text_colour.h"
#include "core/texts.h"
#include "core/window_handlers.h"
#include "tests/support/date_box_rows.h"
#include "tests/support/fake_services.h"
#include "tests/support/window_texts.h"

namespace pellomir::app {
namespace {

using core::Control;
namespace texts = core::texts;

QString qs(std::string_view text) {
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

const char* const kMakerAddress = "https://maker.test/page";

using testing::HeldRunner;
using testing::HurryingClock;
using testing::RealTimeClock;

// The pointer shape Qt shows over every window of the program: the override's, else none.
std::optional<Qt::CursorShape> overridePointer() {
    const QCursor* cursor = QGuiApplication::overrideCursor();
    return cursor ? std::optional<Qt::CursorShape>(cursor->shape()) : std::nullopt;
}

// The fake services and a window over them, made anew for every test.
struct World : testing::FakeServices {
    World() : FakeServices(platform::HostConventions::posix()) {
        clock.setLocal({{2028, 2, 29}, 9, 30, 5}, std::chrono::hours(8));
        files.addFolder("/certs");
        files.addFolder("/opt/pellomir");
        window =
            std::make_unique<frmMain>(services, platform::HostConventions::posix(), "/opt/pellomir", kMakerAddress);
    }

    HeldRunner heldRunner;
    RealTimeClock realTimeClock;
    HurryingClock hurryingClock;
    platform::Services heldServices{files, realTimeClock, heldRunner, version, shell, random, hostNames, trust};
    platform::Services hurriedServices{files, hurryingClock, runner, version, shell, random, hostNames, trust};
    std::unique_ptr<frmMain> window;
};

// What a message box showed before it was answered.
struct SeenBox {
    bool shown = false;
    QString title;
    QString text;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    QMessageBox::StandardButtons buttons;
    QString copied;  // the clipboard after the whole text was selected and Ctrl+C pressed
    // Whether the text can be selected with the mouse and the keyboard, whatever the style's default.
    bool selectable = false;
};

// Answers that press Esc, or Enter where the box has put the keyboard focus, instead of a button.
constexpr int kPressEscape = -1;
constexpr int kPressEnter = -2;

}  // namespace

class FrmMainTest : public QObject {
    Q_OBJECT

private:
    std::unique_ptr<World> world_;
    std::vector<QPointer<QTimer>> watchers_;

    frmMain& window() { return *world_->window; }

    void showAndActivate() {
        window().show();
        QVERIFY(QTest::qWaitForWindowActive(&window()));
    }

    // Calls `act` with the next modal widget of type T as soon as one is shown.
    template <typename T>
    void whenModalShown(std::function<void(T*)> act) {
        auto* timer = new QTimer(this);
        watchers_.emplace_back(timer);
        timer->setInterval(10);
        connect(timer, &QTimer::timeout, this, [timer, act] {
            auto* modal = qobject_cast<T*>(QApplication::activeModalWidget());
            if (modal == nullptr) {
                return;
            }
            timer->stop();
            timer->deleteLater();
            act(modal);
        });
        timer->start();
    }

    // Answers the next message box with `answer` (a standard button, or kPressEscape), noting what it
    // showed.
    void answerNextBox(int answer, SeenBox& seen) {
        whenModalShown<QMessageBox>([answer, &seen](QMessageBox* box) {
            seen = {true, box->windowTitle(), box->text(), box->icon(), box->standardButtons(), {}, false};
            if (auto* label = box->findChild<QLabel*>(QStringLiteral("qt_msgbox_label"))) {
                seen.selectable =
                    label->textInteractionFlags().testFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
                // A selection takes only where the label's text is selectable.
                label->setSelection(0, static_cast<int>(label->text().size()));
                QGuiApplication::clipboard()->clear();
                QTest::keyClick(label, Qt::Key_C, Qt::ControlModifier);
                seen.copied = QGuiApplication::clipboard()->text();
            }
            if (answer == kPressEscape) {
                QTest::keyClick(box, Qt::Key_Escape);
            } else if (answer == kPressEnter) {
                QWidget* focused = QApplication::focusWidget();
                QTest::keyClick(focused != nullptr && box->isAncestorOf(focused) ? focused : box, Qt::Key_Return);
            } else if (QAbstractButton* button = box->button(static_cast<QMessageBox::StandardButton>(answer))) {
                button->click();
            } else {
                box->done(0);  // the asked-for button is missing: close it so the test goes on and fails
            }
        });
    }

    // The control that holds the keyboard focus: an editable combo box focuses its own line edit.
    QWidget* focusedControl() {
        QWidget* focused = QApplication::focusWidget();
        for (QWidget* control : tabControls()) {
            if (control == focused || (focused != nullptr && control->isAncestorOf(focused))) {
                return control;
            }
        }
        return focused;
    }

    QList<QWidget*> tabControls() {
        frmMain& w = window();
        return {w.cmb_MaxLen, w.meb_EndDate, w.txt_URL,    w.txt_SavePath, w.opt_Type[0], w.opt_Type[1],
                w.txt_SrvReq, w.chk_AutoReq, w.cmd_Create, w.cmd_Sign,     w.cmd_Cancel,  w.lab_Quillmar};
    }

    QWidget* byName(const QString& name) {
        if (name == QLatin1String("frmMain")) {
            return &window();
        }
        return window().findChild<QWidget*>(name);
    }

private slots:
    void init() {
        world_ = std::make_unique<World>();
        window().Form_Load();
    }

    void cleanup() {
        for (const QPointer<QTimer>& watcher : watchers_) {
            delete watcher.data();
        }
        watchers_.clear();
        world_.reset();
    }

    void eachControlHasItsKindCaptionPlaceAndSize_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("inside");
        QTest::addColumn<QString>("caption");
        QTest::addColumn<QRect>("twips");
        QTest::addColumn<bool>("blue");
        const QString window = QStringLiteral("frmMain");
        const QString frame = QStringLiteral("fae_Main");
        const struct {
            const char* name;
            const char* kind;
            QString inside;
            std::string_view caption;
            QRect twips;
            bool blue;
        } rows[] = {
            {"cmb_MaxLen", "QComboBox", window, "", {1080, 90, 1155, 315}, true},
            {"meb_EndDate", "QLineEdit", window, "____/__/__", {3450, 90, 1155, 285}, true},
            {"txt_URL", "QLineEdit", window, "", {1080, 510, 4395, 285}, true},
            {"txt_SavePath", "QLineEdit", window, "", {1080, 900, 4395, 285}, true},
            {"opt_Type(0)", "QRadioButton", window, texts::kOptionClientOnly, {150, 1350, 1455, 195}, false},
            {"opt_Type(1)", "QRadioButton", window, texts::kOptionClientAndServer, {1710, 1350, 2325, 195}, false},
            {"txt_SrvReq", "QPlainTextEdit", frame, "", {90, 270, 5205, 1485}, true},
            {"chk_AutoReq", "QCheckBox", frame, texts::kCheckAutoRequest, {90, 1860, 1635, 195}, false},
            {"cmd_Create", "QPushButton", window, texts::kButtonCreate, {120, 4320, 1365, 435}, false},
            {"cmd_Sign", "QPushButton", window, texts::kButtonSign, {1500, 4320, 1365, 435}, false},
            {"cmd_Cancel", "QPushButton", window, texts::kButtonClose, {2880, 4320, 1365, 435}, false},
            {"lab_Quillmar", "QLabel", window, texts::kMakerLink, {4320, 4440, 1155, 195}, true},
            {"lab_Title(0)", "QLabel", window, texts::kTitleKeyLength, {150, 150, 915, 195}, false},
            {"lab_Title(2)", "QLabel", window, texts::kTitleAddress, {150, 570, 915, 195}, false},
            {"lab_Title(3)", "QLabel", window, texts::kTitleSavePath, {150, 960, 915, 195}, false},
            {"fae_Main", "QGroupBox", window, texts::kFrameRequest, {120, 1680, 5385, 2175}, false},
            {"lab_Status", "QLabel", window, "", {150, 3960, 5355, 195}, true},
            {"lab_Title(4)", "QLabel", window, texts::kTitleEndDate, {2520, 150, 915, 195}, false},
        };
        for (const auto& row : rows) {
            QTest::newRow(row.name) << QString::fromLatin1(row.name) << QString::fromLatin1(row.kind) << row.inside
                                    << qs(row.caption) << row.twips << row.blue;
        }
    }

    void eachControlHasItsKindCaptionPlaceAndSize() {
        QFETCH(QString, name);
        QFETCH(QString, kind);
        QFETCH(QString, inside);
        QFETCH(QString, caption);
        QFETCH(QRect, twips);
        QFETCH(bool, blue);
        // A window as created, before its start-up step fills anything in.
        World created;
        frmMain& fresh = *created.window;
        auto* control = fresh.findChild<QWidget*>(name);
        QVERIFY(control != nullptr);
        QCOMPARE(control->metaObject()->className(), kind.toLatin1());
        QCOMPARE(control->parentWidget()->objectName(), inside);
        const QRect pixels = control->geometry();
        QCOMPARE(QRect(pixels.x() * 15, pixels.y() * 15, pixels.width() * 15, pixels.height() * 15), twips);
        QVERIFY(control->isEnabledTo(&fresh));
        QVERIFY(control->isVisibleTo(&fresh));

        QString shown;
        if (auto* button = qobject_cast<QAbstractButton*>(control)) {
            shown = button->text();
        } else if (auto* label = qobject_cast<QLabel*>(control)) {
            shown = label->text();
        } else if (auto* group = qobject_cast<QGroupBox*>(control)) {
            shown = group->title();
        } else if (auto* line = qobject_cast<QLineEdit*>(control)) {
            shown = line->displayText();
        } else if (auto* box = qobject_cast<QComboBox*>(control)) {
            shown = box->currentText();
            QCOMPARE(box->count(), 0);
        } else if (auto* area = qobject_cast<QPlainTextEdit*>(control)) {
            shown = area->toPlainText();
        }
        QCOMPARE(shown, caption);
        if (auto* button = qobject_cast<QAbstractButton*>(control); button != nullptr && button->isCheckable()) {
            QVERIFY(!button->isChecked());
        }

        const QPalette::ColorRole role = kind == QLatin1String("QLabel") ? QPalette::WindowText : QPalette::Text;
        const QColor pureBlue(0, 0, 255);
        for (QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive}) {
            QCOMPARE(control->palette().color(group, role) == pureBlue, blue);
        }
        QVERIFY2(!control->testAttribute(Qt::WA_SetFont), "no control has a font of its own");
    }

    // The captions and the title as the widgets show them, against the design's own texts.
    void captionsAndTitleAreTheDesignsOwn() {
        frmMain& w = window();
        for (const testing::WindowText& row : testing::windowTexts()) {
            QString shown;
            if (row.kind == testing::TextKind::title) {
                shown = w.windowTitle();
            } else if (row.kind == testing::TextKind::caption) {
                QWidget* control = byName(QString::fromLatin1(row.where));
                QVERIFY2(control != nullptr, row.where);
                if (auto* button = qobject_cast<QAbstractButton*>(control)) {
                    shown = button->text();
                } else if (auto* label = qobject_cast<QLabel*>(control)) {
                    shown = label->text();
                } else if (auto* group = qobject_cast<QGroupBox*>(control)) {
                    shown = group->title();
                }
            } else {
                continue;
            }
            QVERIFY2(testing::shows(shown.toStdString(), row), row.where);
        }
    }

    // Each message as its box shows it, from the click of its scenario in the real window, and every
    // status line as the label shows it at the runs' passes of events.
    void messagesAndStatusLinesAreTheDesignsOwn() {
        std::set<std::string> statuses;
        for (const testing::WindowText& row : testing::windowTexts()) {
            if (row.kind != testing::TextKind::message || !testing::shownOn(row, platform::HostConventions::posix())) {
                continue;
            }
            const auto scenarios = testing::scenariosShowing(row);
            for (const testing::TextScenario* showing : scenarios) {
                const testing::TextScenario& scenario = *showing;
                World world;
                world.window.reset();
                std::unique_ptr<frmMain> shownWindow;
                testing::arrangeServices(world, scenario, "/opt/pellomir", "/certs",
                                         [&shownWindow] { shownWindow->cmd_Sign->click(); });
                world.hurryingClock.setReading(world.clock.reading());
                shownWindow = std::make_unique<frmMain>(world.hurriedServices, platform::HostConventions::posix(),
                                                        "/opt/pellomir", kMakerAddress, scenario.programFolderReady);
                frmMain& w = *shownWindow;
                w.Form_Load();
                w.show();
                QVERIFY(QTest::qWaitForWindowExposed(&w));
                w.cmb_MaxLen->setEditText(qs(scenario.keyLength));
                w.meb_EndDate->setText(qs(scenario.endDate));
                w.txt_URL->setText(qs(scenario.address));
                w.txt_SavePath->setText(
                    qs(testing::saveFolderFor(scenario, platform::HostConventions::posix(), "/certs")));
                if (scenario.clientAndServer) {
                    QTest::mouseClick(w.opt_Type[1], Qt::LeftButton);
                    w.chk_AutoReq->setChecked(scenario.autoRequest);
                    w.txt_SrvReq->setPlainText(qs(scenario.request));
                }

                // Every box answered (No, or Yes, to the questions), every status line noted as a pass shows it.
                QStringList messages;
                QTimer answerer;
                const QMessageBox::StandardButton toQuestions = scenario.answerYes ? QMessageBox::Yes : QMessageBox::No;
                connect(&answerer, &QTimer::timeout, this, [&messages, toQuestions] {
                    if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
                        messages << box->text();
                        QAbstractButton* answer = box->button(toQuestions);
                        (answer != nullptr ? answer : box->button(QMessageBox::Ok))->click();
                    }
                });
                answerer.start(10);
                QTimer eachPass;
                connect(&eachPass, &QTimer::timeout, this,
                        [&statuses, &w] { statuses.insert(w.lab_Status->text().toStdString()); });
                eachPass.start(0);
                QTest::mouseClick(
                    qobject_cast<QPushButton*>(w.findChild<QWidget*>(qs(core::layoutOf(scenario.button).name))),
                    Qt::LeftButton);
                answerer.stop();
                eachPass.stop();

                const bool shown = std::any_of(messages.begin(), messages.end(), [&row](const QString& message) {
                    return testing::shows(message.toStdString(), row);
                });
                QVERIFY2(shown,
                         qPrintable(QStringLiteral("%1: shown %2")
                                        .arg(QString::fromLatin1(row.where), messages.join(QLatin1String(" | ")))));
            }
            QVERIFY2(!scenarios.empty(), row.where);
        }
        for (const testing::WindowText& row : testing::windowTexts()) {
            if (row.kind == testing::TextKind::status && testing::shownOn(row, platform::HostConventions::posix())) {
                QVERIFY2(std::any_of(statuses.begin(), statuses.end(),
                                     [&row](const std::string& status) { return testing::shows(status, row); }),
                         row.where);
            }
        }
    }

    void windowHasItsTitleIconFontAndFixedSize() {
        frmMain& w = window();
        QCOMPARE(w.windowTitle(), QStringLiteral("Pellomir"));
        QCOMPARE(w.minimumSize(), QSize(376, 330));
        QCOMPARE(w.maximumSize(), QSize(376, 330));
        QCOMPARE(w.size(), QSize(376, 330));
        const Qt::WindowFlags flags = w.windowFlags();
        QVERIFY(!flags.testFlag(Qt::WindowMaximizeButtonHint));
        QVERIFY(flags.testFlag(Qt::WindowMinimizeButtonHint));
        QVERIFY(flags.testFlag(Qt::WindowCloseButtonHint));
        QVERIFY(flags.testFlag(Qt::WindowSystemMenuHint));

        const QImage icon = w.windowIcon().pixmap(QSize(32, 32)).toImage();
        QCOMPARE(icon.size(), QSize(32, 32));
        QSet<QRgb> colours;
        for (int y = 0; y < icon.height(); ++y) {
            for (int x = 0; x < icon.width(); ++x) {
                colours.insert(icon.pixel(x, y));
            }
        }
        QVERIFY2(colours.size() <= 16, qPrintable(QStringLiteral("%1 colours").arg(colours.size())));

        const QFont font = w.font();
        QCOMPARE(font.pointSizeF(), 8.25);
        QCOMPARE(font.weight(), QFont::Normal);
        QVERIFY(!font.italic() && !font.underline() && !font.strikeOut());
        // The font the window resolves to must itself hold every caption's glyphs.
        const QRawFont raw = QRawFont::fromFont(font);
        QVERIFY(raw.isValid());
        for (std::string_view caption :
             {texts::kTitleKeyLength, texts::kTitleAddress, texts::kTitleSavePath, texts::kTitleEndDate,
              texts::kOptionClientOnly, texts::kOptionClientAndServer, texts::kFrameRequest, texts::kCheckAutoRequest,
              texts::kButtonCreate, texts::kButtonSign, texts::kButtonClose, texts::kMakerLink}) {
            for (QChar c : qs(caption)) {
                QVERIFY2(raw.supportsCharacter(c), qPrintable(QStringLiteral("%1 in %2").arg(c).arg(raw.familyName())));
            }
        }
        for (QWidget* control : w.findChildren<QWidget*>()) {
            if (control->window() == &w && control != w.lab_Status) {
                QCOMPARE(control->font(), font);
            }
        }
    }

    void startUpFillsTheDefaultsAndCentresTheWindow() {
        frmMain& w = window();
        QStringList lengths;
        for (int i = 0; i < w.cmb_MaxLen->count(); ++i) {
            lengths << w.cmb_MaxLen->itemText(i);
        }
        QCOMPARE(lengths, QStringList({"2048", "3072", "4096", "8192", "16384"}));
        // The dropped list shows its entries in the box's blue.
        QCOMPARE(w.cmb_MaxLen->view()->palette().color(QPalette::Active, QPalette::Text), QColor(0, 0, 255));
        QCOMPARE(w.cmb_MaxLen->currentText(), QStringLiteral("2048"));
        QCOMPARE(w.meb_EndDate->displayText(), QStringLiteral("2029/02/28"));
        QVERIFY(w.opt_Type[0]->isChecked());
        QVERIFY(!w.opt_Type[1]->isChecked());
        QVERIFY(!w.fae_Main->isEnabled());
        QVERIFY(w.txt_URL->text().isEmpty());
        QVERIFY(w.txt_SavePath->text().isEmpty());
        QVERIFY(w.txt_SrvReq->toPlainText().isEmpty());
        QCOMPARE(w.chk_AutoReq->checkState(), Qt::Unchecked);
        QVERIFY(w.lab_Status->text().isEmpty());
        QVERIFY(!w.lab_Status->font().bold());
        for (QPushButton* button : {w.cmd_Create, w.cmd_Sign, w.cmd_Cancel}) {
            QVERIFY(button->isEnabled());
        }
        QCOMPARE(overridePointer(), std::nullopt);

        // Centred with the outer size the window has before the start-up step sizes it: the client
        // area in the designed frame, as long as no window manager has framed it.
        const QRect screen = w.screen()->geometry();
        const long left = core::centredEdge(twipsOf(screen.width()), 5730);
        const long top = core::centredEdge(twipsOf(screen.height()), 5325);
        QCOMPARE(w.pos(), QPoint(pixelsOf(static_cast<double>(left)), pixelsOf(static_cast<double>(top))));
        QCOMPARE(w.size(), QSize(376, 330));

        showAndActivate();
        QTRY_COMPARE(focusedControl(), static_cast<QWidget*>(w.cmb_MaxLen));
        // Framed by the platform (offscreen: 2 pixels all round), the outer size stays 5730 x 5325 and
        // its corner where the centring put it; the client area takes the difference.
        QTRY_COMPARE(w.frameGeometry(),
                     QRect(pixelsOf(static_cast<double>(left)), pixelsOf(static_cast<double>(top)), 382, 355));
        const QMargins frame(
            w.geometry().left() - w.frameGeometry().left(), w.geometry().top() - w.frameGeometry().top(),
            w.frameGeometry().right() - w.geometry().right(), w.frameGeometry().bottom() - w.geometry().bottom());
        QCOMPARE(w.size(), QSize(382 - frame.left() - frame.right(), 355 - frame.top() - frame.bottom()));
    }

    void tabOrderFollowsTheControls() {
        frmMain& w = window();
        // Labels and the frame have a place in the window but never take the focus; the maker link
        // takes it from Tab alone, so that a click leaves it where it was.
        QCOMPARE(w.lab_Quillmar->focusPolicy(), Qt::TabFocus);
        for (QWidget* unfocused : {static_cast<QWidget*>(w.lab_Title[0]), static_cast<QWidget*>(w.lab_Title[2]),
                                   static_cast<QWidget*>(w.lab_Title[3]), static_cast<QWidget*>(w.lab_Title[4]),
                                   static_cast<QWidget*>(w.fae_Main), static_cast<QWidget*>(w.lab_Status)}) {
            QCOMPARE(unfocused->focusPolicy(), Qt::NoFocus);
        }

        // The chain, walked from the first control, meets the controls in their order.
        const QList<QWidget*> expected = tabControls();
        QList<QWidget*> chain;
        QWidget* next = w.cmb_MaxLen;
        for (int step = 0; step < 200 && (chain.isEmpty() || next != w.cmb_MaxLen); ++step) {
            if (expected.contains(next) && !chain.contains(next)) {
                chain << next;
            }
            next = next->nextInFocusChain();
        }
        QCOMPARE(chain, expected);

        // Tab, with the frame enabled, visits each of them; the option pair is one stop, at the
        // selected option, and the arrow keys move within it.
        QTest::mouseClick(w.opt_Type[1], Qt::LeftButton);
        showAndActivate();
        w.cmb_MaxLen->setFocus(Qt::OtherFocusReason);
        QTRY_COMPARE(focusedControl(), static_cast<QWidget*>(w.cmb_MaxLen));
        const QList<QWidget*> stops = {w.meb_EndDate, w.txt_URL,      w.txt_SavePath, w.opt_Type[1],
                                       w.txt_SrvReq,  w.chk_AutoReq,  w.cmd_Create,   w.cmd_Sign,
                                       w.cmd_Cancel,  w.lab_Quillmar, w.cmb_MaxLen};
        QList<QWidget*> visited;
        for (qsizetype i = 0; i < stops.size(); ++i) {
            QTest::keyClick(w.windowHandle(), Qt::Key_Tab);
            visited << focusedControl();
        }
        QCOMPARE(visited, stops);
    }

    void dateBoxFollowsTheTableOfEdits_data() {
        QTest::addColumn<int>("index");
        const auto& rows = testing::dateBoxRows();
        for (std::size_t i = 0; i < rows.size(); ++i) {
            QTest::newRow(rows[i].what) << static_cast<int>(i);
        }
    }

    // The table of edits that the model of the date box and the Win32 window follow too, typed, pasted
    // and deleted through the keyboard and the clipboard.
    void dateBoxFollowsTheTableOfEdits() {
        QFETCH(int, index);
        using Kind = testing::DateBoxStep::Kind;
        const testing::DateBoxRow& row = testing::dateBoxRows()[static_cast<std::size_t>(index)];
        frmMain& w = window();
        showAndActivate();
        QLineEdit* date = w.meb_EndDate;
        date->setFocus(Qt::OtherFocusReason);
        QTRY_VERIFY(date->hasFocus());
        w.setText(Control::meb_EndDate, "");
        w.setText(Control::meb_EndDate, std::string(row.start));
        for (const testing::DateBoxStep& step : row.steps) {
            switch (step.kind) {
                case Kind::select:
                    if (step.from == step.to) {
                        date->setCursorPosition(static_cast<int>(step.from));
                    } else {
                        date->setSelection(static_cast<int>(step.from), static_cast<int>(step.to - step.from));
                    }
                    break;
                case Kind::type:
                    for (QChar c : qs(step.text)) {
                        if (c.unicode() < 0x80) {
                            QTest::keyClick(date, c.toLatin1());
                        } else {
                            // A key of a full-width layout: no key code of its own, only its text.
                            QTest::sendKeyEvent(QTest::Click, date, Qt::Key_unknown, QString(c), Qt::NoModifier);
                        }
                    }
                    break;
                case Kind::paste:
                    QGuiApplication::clipboard()->setText(qs(step.text));
                    QTest::keyClick(date, Qt::Key_V, Qt::ControlModifier);
                    break;
                case Kind::backspace:
                    for (int i = 0; i < step.times; ++i) {
                        QTest::keyClick(date, Qt::Key_Backspace);
                    }
                    break;
                case Kind::erase:
                    QTest::keyClick(date, Qt::Key_Delete);
                    break;
                case Kind::leave:
                    QVERIFY(date->hasFocus());
                    QTest::keyClick(w.windowHandle(), Qt::Key_Tab);
                    QTRY_VERIFY(!date->hasFocus());
                    break;
            }
        }
        QCOMPARE(date->displayText(), qs(row.shown));
        QCOMPARE(w.text(Control::meb_EndDate), std::optional<std::string>(row.shown));
        QCOMPARE(date->cursorPosition(), static_cast<int>(row.caret));
        QVERIFY(!date->hasSelectedText());
    }

    // What an input method commits (full-width digits typed in a Chinese input method) is typed; what
    // it composes is not put in the places.
    void dateBoxTakesWhatAnInputMethodCommits() {
        frmMain& w = window();
        showAndActivate();
        w.setText(Control::meb_EndDate, "");
        QInputMethodEvent composing(QStringLiteral("２"), {});
        QApplication::sendEvent(w.meb_EndDate, &composing);
        QCOMPARE(w.meb_EndDate->displayText(), QStringLiteral("____/__/__"));
        QInputMethodEvent committed;
        committed.setCommitString(QStringLiteral("２０２８／２／５"));
        QApplication::sendEvent(w.meb_EndDate, &committed);
        QCOMPARE(w.meb_EndDate->displayText(), QStringLiteral("2028/02/5_"));
    }

    // The line edit's own commands that would change the text go through the rules too.
    void dateBoxUndoAndItsMenuKeepThePlaces() {
        frmMain& w = window();
        showAndActivate();
        QLineEdit* date = w.meb_EndDate;
        w.setText(Control::meb_EndDate, "2029/02/28");
        date->setCursorPosition(10);
        QTest::keyClick(date, Qt::Key_Backspace);
        QTest::keyClick(date, Qt::Key_Z, Qt::ControlModifier);
        QCOMPARE(date->displayText(), QStringLiteral("2029/02/2_"));
        date->undo();
        QCOMPARE(date->displayText(), QStringLiteral("2029/02/2_"));  // nothing to undo

        // The menu's Paste and Delete are the box's own.
        QGuiApplication::clipboard()->setText(QStringLiteral("2031-7-4"));
        QStringList captions;
        auto* watcher = new QTimer(this);
        watchers_.emplace_back(watcher);
        connect(watcher, &QTimer::timeout, this, [watcher, &captions] {
            auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
            if (menu == nullptr) {
                return;
            }
            watcher->stop();
            for (QAction* action : menu->actions()) {
                captions << action->text();
            }
            for (QAction* action : menu->actions()) {
                if (action->text().startsWith(QLineEdit::tr("&Paste"))) {
                    action->trigger();
                    break;
                }
            }
            menu->close();
        });
        watcher->start(10);
        date->setCursorPosition(0);
        QContextMenuEvent menuEvent(QContextMenuEvent::Mouse, QPoint(5, 5), date->mapToGlobal(QPoint(5, 5)));
        QApplication::sendEvent(date, &menuEvent);
        QVERIFY(!captions.isEmpty());
        QCOMPARE(date->displayText(), QStringLiteral("2031/07/04"));
    }

    void enterAndEscInAnEntryPressNothing_data() {
        QTest::addColumn<QString>("entry");
        QTest::addColumn<int>("key");
        for (const char* entry : {"cmb_MaxLen", "meb_EndDate", "txt_URL", "txt_SavePath"}) {
            QTest::addRow("%s, Enter", entry) << entry << int(Qt::Key_Return);
            QTest::addRow("%s, keypad Enter", entry) << entry << int(Qt::Key_Enter);
            QTest::addRow("%s, Esc", entry) << entry << int(Qt::Key_Escape);
        }
    }

    void enterAndEscInAnEntryPressNothing() {
        QFETCH(QString, entry);
        QFETCH(int, key);
        frmMain& w = window();
        w.txt_URL->setText(QStringLiteral("www.example.com"));
        showAndActivate();
        QWidget* control = byName(entry);
        control->setFocus(Qt::OtherFocusReason);
        QTRY_COMPARE(focusedControl(), control);
        for (QPushButton* button : {w.cmd_Create, w.cmd_Sign, w.cmd_Cancel}) {
            QVERIFY(!button->isDefault());
            QVERIFY(!button->autoDefault());
        }
        QSignalSpy create(w.cmd_Create, &QPushButton::clicked);
        QSignalSpy sign(w.cmd_Sign, &QPushButton::clicked);
        QSignalSpy cancel(w.cmd_Cancel, &QPushButton::clicked);

        QTest::keyClick(w.windowHandle(), static_cast<Qt::Key>(key));
        QCoreApplication::processEvents();
        QCOMPARE(create.count() + sign.count() + cancel.count(), 0);
        QVERIFY(QApplication::activeModalWidget() == nullptr);
        QVERIFY(w.isVisible());
        QVERIFY(!w.windowGone());
        QCOMPARE(w.cmb_MaxLen->count(), 5);  // Enter in the key-length box adds nothing to the list
        QCOMPARE(w.txt_URL->text(), QStringLiteral("www.example.com"));
        QCOMPARE(focusedControl(), control);
    }

    void enterInThePastedRequestStartsANewLine() {
        frmMain& w = window();
        QTest::mouseClick(w.opt_Type[1], Qt::LeftButton);
        showAndActivate();
        w.txt_SrvReq->setFocus(Qt::OtherFocusReason);
        QTRY_COMPARE(focusedControl(), static_cast<QWidget*>(w.txt_SrvReq));
        QSignalSpy create(w.cmd_Create, &QPushButton::clicked);
        QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("-----BEGIN"));
        QTest::keyClick(w.windowHandle(), Qt::Key_Return);
        QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("MIIB"));
        QCOMPARE(w.text(Control::txt_SrvReq), std::optional<std::string>("-----BEGIN\r\nMIIB"));
        QCOMPARE(create.count(), 0);
        QCOMPARE(w.txt_SrvReq->lineWrapMode(), QPlainTextEdit::NoWrap);
        QCOMPARE(w.txt_SrvReq->horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);
        QCOMPARE(w.txt_SrvReq->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);
    }

    void optionsEnableAndDisableTheRequestFrame() {
        frmMain& w = window();
        showAndActivate();
        const struct {
            int option;
            bool frameEnabled;
        } clicks[] = {{1, true}, {0, false}, {1, true}, {1, true}, {0, false}, {0, false}};
        for (const auto& click : clicks) {
            QTest::mouseClick(w.opt_Type[click.option], Qt::LeftButton);
            QVERIFY(w.opt_Type[click.option]->isChecked());
            QVERIFY(!w.opt_Type[1 - click.option]->isChecked());
            QCOMPARE(w.fae_Main->isEnabled(), click.frameEnabled);
            QCOMPARE(w.isSelected(click.option == 0 ? Control::opt_Type0 : Control::opt_Type1),
                     std::optional<bool>(true));
        }
        // The arrow keys move within the pair, and the frame follows.
        w.opt_Type[0]->setFocus(Qt::OtherFocusReason);
        QTest::keyClick(w.windowHandle(), Qt::Key_Right);
        QTRY_VERIFY(w.opt_Type[1]->isChecked());
        QVERIFY(w.fae_Main->isEnabled());
    }

    void disabledRequestFrameTakesNoInput() {
        frmMain& w = window();
        showAndActivate();
        QVERIFY(!w.fae_Main->isEnabled());
        QTest::mouseClick(w.chk_AutoReq, Qt::LeftButton);
        QTest::keyClicks(w.txt_SrvReq, QStringLiteral("typed"));
        QCOMPARE(w.checkValue(Control::chk_AutoReq), std::optional<int>(core::kUnchecked));
        QCOMPARE(w.text(Control::txt_SrvReq), std::optional<std::string>(""));

        QTest::mouseClick(w.opt_Type[1], Qt::LeftButton);
        QTest::mouseClick(w.chk_AutoReq, Qt::LeftButton);
        QTest::keyClicks(w.txt_SrvReq, QStringLiteral("typed"));
        QCOMPARE(w.checkValue(Control::chk_AutoReq), std::optional<int>(core::kChecked));
        QCOMPARE(w.text(Control::txt_SrvReq), std::optional<std::string>("typed"));
    }

    void missingEntryWarnsAndFocusesTheEntry_data() {
        QTest::addColumn<QString>("button");
        QTest::addColumn<QString>("address");
        QTest::addColumn<QString>("saveFolder");
        QTest::addColumn<QString>("date");
        QTest::addColumn<QString>("keyLength");
        QTest::addColumn<int>("option");
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("focus");
        const QString date = QStringLiteral("2029/02/28");
        QTest::newRow("create, no address")
            << "cmd_Create"
            << ""
            << "/certs" << date << "2048" << 0 << qs(texts::kMissingAddress) << "txt_URL";
        QTest::newRow("create, blank save folder")
            << "cmd_Create"
            << "www.example.com"
            << "   " << date << "2048" << 0 << qs(texts::kMissingSavePath) << "txt_SavePath";
        QTest::newRow("create, date deleted") << "cmd_Create"
                                              << "www.example.com"
                                              << "/certs"
                                              << ""
                                              << "2048" << 0 << qs(texts::kMissingEndDate) << "meb_EndDate";
        QTest::newRow("create, key length typed")
            << "cmd_Create"
            << "www.example.com"
            << "/certs" << date << "1024; rm" << 0 << qs(texts::kKeyLengthOutOfRange) << "cmb_MaxLen";
        QTest::newRow("create, date passed") << "cmd_Create"
                                             << "www.example.com"
                                             << "/certs"
                                             << "2020/01/01"
                                             << "2048" << 0 << qs(texts::kEndDateNotAfterToday) << "meb_EndDate";
        QTest::newRow("create, address without a host")
            << "cmd_Create"
            << "http://"
            << "/certs" << date << "2048" << 0 << qs(texts::kAddressInvalid) << "txt_URL";
        QTest::newRow("create, server type without a request")
            << "cmd_Create"
            << "www.example.com"
            << "/certs" << date << "2048" << 1 << qs(texts::kMissingRequest) << "txt_SrvReq";
        QTest::newRow("sign, no address") << "cmd_Sign"
                                          << ""
                                          << "/certs" << date << "2048" << 1 << qs(texts::kMissingAddress) << "txt_URL";
        QTest::newRow("sign, no save folder")
            << "cmd_Sign"
            << "www.example.com"
            << "" << date << "2048" << 1 << qs(texts::kMissingSavePath) << "txt_SavePath";
    }

    void missingEntryWarnsAndFocusesTheEntry() {
        QFETCH(QString, button);
        QFETCH(QString, address);
        QFETCH(QString, saveFolder);
        QFETCH(QString, date);
        QFETCH(QString, keyLength);
        QFETCH(int, option);
        QFETCH(QString, message);
        QFETCH(QString, focus);
        frmMain& w = window();
        showAndActivate();
        QTest::mouseClick(w.opt_Type[option], Qt::LeftButton);
        w.txt_URL->setText(address);
        w.txt_SavePath->setText(saveFolder);
        w.meb_EndDate->setText(date);
        w.cmb_MaxLen->setEditText(keyLength);

        SeenBox seen;
        answerNextBox(QMessageBox::Ok, seen);
        QTest::mouseClick(qobject_cast<QPushButton*>(byName(button)), Qt::LeftButton);
        QVERIFY(seen.shown);
        QCOMPARE(seen.title, QStringLiteral("Pellomir"));
        QCOMPARE(seen.text, message);
        QCOMPARE(seen.icon, QMessageBox::Warning);
        QCOMPARE(seen.buttons, QMessageBox::StandardButtons(QMessageBox::Ok));
        QTRY_COMPARE(w.focusWidget(), byName(focus));
        w.activateWindow();
        QTRY_COMPARE(focusedControl(), byName(focus));
        QVERIFY(world_->runner.calls().empty());
        QVERIFY(w.cmd_Create->isEnabled());
    }

    void closeAsksAndClosesOnlyOnYes_data() {
        QTest::addColumn<int>("answer");
        QTest::addColumn<bool>("closes");
        QTest::newRow("No keeps the window") << int(QMessageBox::No) << false;
        QTest::newRow("Esc keeps the window") << kPressEscape << false;
        QTest::newRow("Yes closes it") << int(QMessageBox::Yes) << true;
    }

    void closeAsksAndClosesOnlyOnYes() {
        QFETCH(int, answer);
        QFETCH(bool, closes);
        frmMain& w = window();
        showAndActivate();
        w.txt_URL->setText(QStringLiteral("www.example.com"));
        SeenBox seen;
        answerNextBox(answer, seen);
        QTest::mouseClick(w.cmd_Cancel, Qt::LeftButton);
        QVERIFY(seen.shown);
        QCOMPARE(seen.title, QStringLiteral("Pellomir"));
        QCOMPARE(seen.text, qs(texts::kCloseQuestion));
        QCOMPARE(seen.icon, QMessageBox::Question);
        QCOMPARE(seen.buttons, QMessageBox::Yes | QMessageBox::No);
        QCOMPARE(w.windowGone(), closes);
        QCOMPARE(w.isVisible(), !closes);
        QCOMPARE(w.txt_URL->text(), QStringLiteral("www.example.com"));
        QCOMPARE(w.meb_EndDate->displayText(), QStringLiteral("2029/02/28"));
    }

    void closeBoxAsksNothing() {
        frmMain& w = window();
        showAndActivate();
        SeenBox seen;
        answerNextBox(QMessageBox::No, seen);
        QVERIFY(w.close());
        QCoreApplication::processEvents();
        QVERIFY(!seen.shown);
        QVERIFY(w.windowGone());
        QVERIFY(!w.isVisible());
        // A closed window shows no more boxes; a question counts as answered No.
        QCOMPARE(w.messageBox(std::string(texts::kCloseQuestion), core::kStyleQuestionYesNo), core::kButtonNo);
        SeenBox seenAfter;
        answerNextBox(QMessageBox::Ok, seenAfter);
        QCOMPARE(w.messageBox(std::string(texts::kCompleted), core::kStyleInformation), core::kButtonOk);
        QCoreApplication::processEvents();
        QVERIFY(!seen.shown);
        QVERIFY(!seenAfter.shown);
    }

    void closingWhileARunWaitsEndsTheProgramOnceTheHandlerReturns() {
        World& world = *world_;
        // The run's commands wait until released: the first one is still running when the window closes.
        world.window = std::make_unique<frmMain>(world.heldServices, platform::HostConventions::posix(),
                                                 "/opt/pellomir", kMakerAddress);
        frmMain& w = window();
        w.Form_Load();
        showAndActivate();
        w.txt_URL->setText(QStringLiteral("www.example.com"));
        w.txt_SavePath->setText(QStringLiteral("/certs"));

        bool handlerReturned = false;
        bool closedWhileWaiting = false;
        QTimer::singleShot(0, this, [&] {
            w.cmd_Create->click();
            handlerReturned = true;
        });
        auto* closer = new QTimer(this);
        watchers_.emplace_back(closer);
        connect(closer, &QTimer::timeout, this, [&, closer] {
            if (world.heldRunner.commands.size() == 1) {
                closer->stop();
                closedWhileWaiting = !handlerReturned;
                w.close();  // as the close box does
            }
        });
        closer->start(20);
        // Should the run not notice the closed window, let it go on, so that the test fails instead of hanging.
        QTimer::singleShot(20'000, this, [&world] {
            world.heldRunner.released = true;
            QCoreApplication::exit(99);
        });

        const int code = QApplication::exec();
        QCOMPARE(code, 0);
        QVERIFY(closedWhileWaiting);
        QVERIFY(handlerReturned);
        QCOMPARE(overridePointer(), std::nullopt);
        QVERIFY(w.windowGone());
        QCOMPARE(world.heldRunner.commands.size(), std::size_t{1});  // the run stopped at the closed window
    }

    void makerLabelOpensTheAddress() {
        frmMain& w = window();
        showAndActivate();
        QCOMPARE(w.lab_Quillmar->cursor().shape(), Qt::WhatsThisCursor);
        QCOMPARE(w.lab_Quillmar->alignment(), Qt::AlignCenter);
        const QString before = w.txt_URL->text();
        QTest::mouseClick(w.lab_Quillmar, Qt::LeftButton);
        QCOMPARE(world_->shell.opened, std::vector<std::string>{kMakerAddress});
        world_->shell.succeeds = false;
        QTest::mouseClick(w.lab_Quillmar, Qt::LeftButton);
        QCOMPARE(world_->shell.opened.size(), std::size_t{2});
        QVERIFY(QApplication::activeModalWidget() == nullptr);
        QCOMPARE(w.txt_URL->text(), before);
    }

    void makerLinkOpensWithEnterOrSpaceOnceTabHasReachedIt() {
        frmMain& w = window();
        showAndActivate();
        w.cmd_Cancel->setFocus(Qt::OtherFocusReason);
        QTRY_VERIFY(w.cmd_Cancel->hasFocus());
        QTest::keyClick(w.windowHandle(), Qt::Key_Tab);
        QTRY_VERIFY(w.lab_Quillmar->hasFocus());
        for (Qt::Key key : {Qt::Key_Return, Qt::Key_Enter, Qt::Key_Space}) {
            QTest::keyClick(w.windowHandle(), key);
        }
        QCOMPARE(world_->shell.opened, (std::vector<std::string>{kMakerAddress, kMakerAddress, kMakerAddress}));
        // Other keys open nothing.
        QTest::keyClick(w.windowHandle(), Qt::Key_A);
        QTest::keyClick(w.windowHandle(), Qt::Key_Return, Qt::ControlModifier);
        QCOMPARE(world_->shell.opened.size(), std::size_t{3});
    }

    // A screen reader meets the maker link as a link named by its text, and its press action opens it.
    void makerLinkIsALinkToAScreenReaderAndItsActionOpensIt() {
        frmMain& w = window();
        showAndActivate();
        QAccessibleInterface* link = QAccessible::queryAccessibleInterface(w.lab_Quillmar);
        QVERIFY(link != nullptr);
        QCOMPARE(link->role(), QAccessible::Link);
        QCOMPARE(link->text(QAccessible::Name), w.lab_Quillmar->text());
        QVERIFY(link->state().linked);
        QVERIFY(link->state().focusable);
        QAccessibleActionInterface* actions = link->actionInterface();
        QVERIFY(actions != nullptr);
        QVERIFY(actions->actionNames().contains(QAccessibleActionInterface::pressAction()));
        actions->doAction(QAccessibleActionInterface::pressAction());
        QCOMPARE(world_->shell.opened, std::vector<std::string>{kMakerAddress});
    }

    void entriesAreNamedByTheirCaptions() {
        frmMain& w = window();
        struct Named {
            QWidget* entry;
            std::string_view caption;
            QWidget* label;
        };
        const Named entries[] = {
            {w.cmb_MaxLen, texts::kTitleKeyLength, w.lab_Title[0]},
            {w.meb_EndDate, texts::kTitleEndDate, w.lab_Title[4]},
            {w.txt_URL, texts::kTitleAddress, w.lab_Title[2]},
            {w.txt_SavePath, texts::kTitleSavePath, w.lab_Title[3]},
            {w.txt_SrvReq, texts::kFrameRequest, nullptr},
        };
        for (const Named& named : entries) {
            QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(named.entry);
            QVERIFY(accessible != nullptr);
            QCOMPARE(accessible->text(QAccessible::Name), qs(named.caption));
            if (named.label != nullptr) {
                QCOMPARE(static_cast<QLabel*>(named.label)->buddy(), named.entry);
                bool labelled = false;
                for (const auto& [other, relation] : accessible->relations(QAccessible::Label)) {
                    labelled = labelled || other->object() == named.label;
                }
                QVERIFY2(labelled, named.caption.data());
            }
        }
        // The key length box is named by its caption, not by the length it shows.
        QCOMPARE(QAccessible::queryAccessibleInterface(w.cmb_MaxLen->lineEdit())->text(QAccessible::Name),
                 qs(texts::kTitleKeyLength));
    }

    void blueTextsReadWellOnTheSchemesBackground_data() {
        QTest::addColumn<QColor>("windowColour");
        QTest::addColumn<QColor>("base");
        QTest::addColumn<QColor>("link");
        QTest::addColumn<bool>("pureBlue");
        QTest::newRow("the default scheme") << QColor() << QColor() << QColor() << true;
        // A dark scheme's window and base, with a link colour too dark on them.
        QTest::newRow("dark, its link too dark")
            << QColor(0x22, 0x20, 0x20) << QColor(0x3d, 0x3d, 0x3d) << QColor(0x2a, 0x82, 0xda) << false;
        QTest::newRow("dark, its link light")
            << QColor(0x20, 0x21, 0x24) << QColor(0x30, 0x30, 0x30) << QColor(0x8a, 0xb4, 0xf8) << false;
        QTest::newRow("high contrast black") << QColor(0, 0, 0) << QColor(0, 0, 0) << QColor(0, 0, 0xff) << false;
    }

    // A screenshot of the window: in each blue text, the blue pixel that stands out most from the
    // text's background has at least 4.5:1 against it; in the default scheme, the text is pure blue.
    void blueTextsReadWellOnTheSchemesBackground() {
        QFETCH(QColor, windowColour);
        QFETCH(QColor, base);
        QFETCH(QColor, link);
        QFETCH(bool, pureBlue);
        const QPalette before = QApplication::palette();
        struct Restore {
            QPalette palette;
            ~Restore() { QApplication::setPalette(palette); }
        } restore{before};
        if (windowColour.isValid()) {
            QPalette dark = before;
            for (QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive}) {
                dark.setColor(group, QPalette::Window, windowColour);
                dark.setColor(group, QPalette::Base, base);
                dark.setColor(group, QPalette::Button, windowColour);
                dark.setColor(group, QPalette::Link, link);
                for (QPalette::ColorRole text : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText}) {
                    dark.setColor(group, text, Qt::white);
                }
            }
            QApplication::setPalette(dark);
        }
        world_ = std::make_unique<World>();
        frmMain& w = window();
        w.Form_Load();
        QTest::mouseClick(w.opt_Type[1], Qt::LeftButton);
        w.txt_URL->setText(QStringLiteral("https://www.pellomir.test/"));
        w.txt_SavePath->setText(QStringLiteral("/home/user/憑證"));
        w.txt_SrvReq->setPlainText(QStringLiteral("-----BEGIN CERTIFICATE REQUEST-----"));
        w.lab_Status->setText(QStringLiteral("正在產生 CA 私鑰"));
        showAndActivate();
        w.cmd_Create->setFocus(Qt::OtherFocusReason);
        const QImage shot = w.grab().toImage();

        struct Blue {
            QWidget* control;
            QPalette::ColorRole background;
        };
        const Blue blues[] = {{w.cmb_MaxLen, QPalette::Base},  {w.meb_EndDate, QPalette::Base},
                              {w.txt_URL, QPalette::Base},     {w.txt_SavePath, QPalette::Base},
                              {w.txt_SrvReq, QPalette::Base},  {w.lab_Quillmar, QPalette::Window},
                              {w.lab_Status, QPalette::Window}};
        for (const Blue& blue : blues) {
            const QColor background = blue.control->palette().color(QPalette::Active, blue.background);
            const core::Rgb ground{background.red(), background.green(), background.blue()};
            // Inside the control's frame, where the text stands.
            QRect area(blue.control->mapTo(&w, QPoint(0, 0)), blue.control->size());
            area = area.marginsRemoved(QMargins(3, 3, 3, 3)).intersected(shot.rect());
            // The text's pixels are the blue ones; frames and arrows are not.
            double most = 0;
            bool pure = false;
            for (int y = area.top(); y <= area.bottom(); ++y) {
                for (int x = area.left(); x <= area.right(); ++x) {
                    const QColor pixel = shot.pixelColor(x, y);
                    if (pixel.blue() - std::max(pixel.red(), pixel.green()) < 40) {
                        continue;
                    }
                    most = std::max(most, core::contrastRatio({pixel.red(), pixel.green(), pixel.blue()}, ground));
                    pure = pure || pixel == QColor(0, 0, 255);
                }
            }
            const QByteArray name = blue.control->objectName().toUtf8();
            QVERIFY2(most > 0, name + ": no blue text");
            QVERIFY2(most >= core::kLeastTextContrast, name + ": " + QByteArray::number(most));
            if (pureBlue) {
                QVERIFY2(pure, name);
            } else {
                QVERIFY2(!pure, name);
            }
        }
    }

    // A scheme changed while the window is open: the blue texts follow it, both ways.
    void blueTextsFollowASchemeChangedWhileOpen() {
        frmMain& w = window();
        showAndActivate();
        const QPalette before = QApplication::palette();
        struct Restore {
            QPalette palette;
            ~Restore() { QApplication::setPalette(palette); }
        } restore{before};
        auto textOn = [&w](QPalette::ColorRole background) {
            const QPalette palette = w.cmb_MaxLen->palette();
            const QColor text = palette.color(QPalette::Active, QPalette::Text);
            const QColor ground = palette.color(QPalette::Active, background);
            return core::contrastRatio({text.red(), text.green(), text.blue()},
                                       {ground.red(), ground.green(), ground.blue()});
        };
        QCOMPARE(w.cmb_MaxLen->palette().color(QPalette::Active, QPalette::Text), QColor(0, 0, 255));
        QPalette dark = before;
        for (QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive}) {
            dark.setColor(group, QPalette::Base, QColor(0x3d, 0x3d, 0x3d));
            dark.setColor(group, QPalette::Window, QColor(0x22, 0x20, 0x20));
            dark.setColor(group, QPalette::Link, QColor(0x2a, 0x82, 0xda));
        }
        QApplication::setPalette(dark);
        // The scheme reaches the controls a moment later, and the blue after it.
        QTRY_COMPARE(w.cmb_MaxLen->palette().color(QPalette::Active, QPalette::Base), QColor(0x3d, 0x3d, 0x3d));
        QTRY_VERIFY(textOn(QPalette::Base) >= core::kLeastTextContrast);
        const QPalette label = w.lab_Quillmar->palette();
        const QColor link = label.color(QPalette::Active, QPalette::WindowText);
        QVERIFY(core::contrastRatio({link.red(), link.green(), link.blue()}, {0x22, 0x20, 0x20}) >=
                core::kLeastTextContrast);
        QApplication::setPalette(before);
        QTRY_COMPARE(w.cmb_MaxLen->palette().color(QPalette::Active, QPalette::Text), QColor(0, 0, 255));
    }

    void savePickerOpensWithF4AndAltDownToo_data() {
        QTest::addColumn<int>("key");
        QTest::addColumn<int>("modifiers");
        QTest::addColumn<bool>("opens");
        QTest::newRow("F4") << int(Qt::Key_F4) << int(Qt::NoModifier) << true;
        QTest::newRow("Alt+Down") << int(Qt::Key_Down) << int(Qt::AltModifier) << true;
        QTest::newRow("Down alone") << int(Qt::Key_Down) << int(Qt::NoModifier) << false;
        QTest::newRow("Alt+F4 is the window's") << int(Qt::Key_F4) << int(Qt::AltModifier) << false;
    }

    void savePickerOpensWithF4AndAltDownToo() {
        QFETCH(int, key);
        QFETCH(int, modifiers);
        QFETCH(bool, opens);
        frmMain& w = window();
        showAndActivate();
        w.txt_SavePath->setFocus(Qt::OtherFocusReason);
        QTRY_VERIFY(w.txt_SavePath->hasFocus());
        bool shown = false;
        whenModalShown<QFileDialog>([&](QFileDialog* dialog) {
            shown = true;
            dialog->reject();
        });
        QTest::keyClick(w.txt_SavePath, static_cast<Qt::Key>(key), static_cast<Qt::KeyboardModifiers>(modifiers));
        QCOMPARE(shown, opens);
    }

    void savePickerPutsThePickedFolderInTheBox_data() {
        QTest::addColumn<QString>("before");
        QTest::addColumn<bool>("confirm");
        QTest::newRow("confirmed in a folder") << "" << true;
        QTest::newRow("confirmed over an earlier folder") << "/earlier" << true;
        QTest::newRow("cancelled, empty box") << "" << false;
        QTest::newRow("cancelled, box kept") << "/earlier" << false;
    }

    void savePickerPutsThePickedFolderInTheBox() {
        QFETCH(QString, before);
        QFETCH(bool, confirm);
        QTemporaryDir folder;
        QVERIFY(folder.isValid());
        frmMain& w = window();
        showAndActivate();
        w.txt_SavePath->setText(before);

        bool shown = false;
        QStringList filters;
        QStringList filterLabels;
        QStringList listedPatterns;
        QString proposed;
        bool saving = false;
        whenModalShown<QFileDialog>([&](QFileDialog* dialog) {
            shown = true;
            filters = dialog->nameFilters();
            // What the user reads in the dialog's file-type box, and what its list shows.
            if (auto* types = dialog->findChild<QComboBox*>(QStringLiteral("fileTypeCombo"))) {
                for (int i = 0; i < types->count(); ++i) {
                    filterLabels << types->itemText(i);
                }
            }
            if (auto* listed = dialog->findChild<QFileSystemModel*>()) {
                listedPatterns = listed->nameFilters();
            }
            saving = dialog->acceptMode() == QFileDialog::AcceptSave;
            proposed = QFileInfo(dialog->selectedFiles().value(0)).fileName();
            if (confirm) {
                dialog->setDirectory(folder.path());
                dialog->selectFile(QStringLiteral("Save Path.dir"));
                static_cast<QDialog*>(dialog)->accept();
            } else {
                dialog->reject();
            }
        });
        QTest::mouseDClick(w.txt_SavePath, Qt::LeftButton);
        QVERIFY(shown);
        QVERIFY(saving);
        QCOMPARE(proposed, QStringLiteral("Save Path.dir"));
        QCOMPARE(filters, QStringList{QStringLiteral("目錄(*.dir) (*)")});
        QCOMPARE(filterLabels, QStringList{QStringLiteral("目錄(*.dir)")});
        QCOMPARE(listedPatterns, QStringList{QStringLiteral("*")});
        QCOMPARE(w.txt_SavePath->text(), confirm ? QDir(folder.path()).absolutePath() : before);
        QVERIFY2(!QFileInfo::exists(folder.filePath(QStringLiteral("Save Path.dir"))), "the picker makes no file");
    }

    void messageBoxesShowTheirStyle_data() {
        QTest::addColumn<int>("style");
        QTest::addColumn<int>("answer");
        QTest::addColumn<int>("icon");
        QTest::addColumn<int>("code");
        QTest::newRow("question, Yes") << 36 << int(QMessageBox::Yes) << int(QMessageBox::Question) << 6;
        QTest::newRow("question, No") << 36 << int(QMessageBox::No) << int(QMessageBox::Question) << 7;
        QTest::newRow("question, Esc") << 36 << kPressEscape << int(QMessageBox::Question) << 7;
        QTest::newRow("question, Enter: Yes, the first button") << 36 << kPressEnter << int(QMessageBox::Question) << 6;
        QTest::newRow("question with No as default, Enter") << 292 << kPressEnter << int(QMessageBox::Question) << 7;
        QTest::newRow("question with No as default, Yes")
            << 292 << int(QMessageBox::Yes) << int(QMessageBox::Question) << 6;
        QTest::newRow("warning, Enter") << 48 << kPressEnter << int(QMessageBox::Warning) << 1;
        QTest::newRow("warning, OK") << 48 << int(QMessageBox::Ok) << int(QMessageBox::Warning) << 1;
        QTest::newRow("warning, Esc") << 48 << kPressEscape << int(QMessageBox::Warning) << 1;
        QTest::newRow("information, OK") << 64 << int(QMessageBox::Ok) << int(QMessageBox::Information) << 1;
    }

    void messageBoxesShowTheirStyle() {
        QFETCH(int, style);
        QFETCH(int, answer);
        QFETCH(int, icon);
        QFETCH(int, code);
        showAndActivate();
        SeenBox seen;
        answerNextBox(answer, seen);
        const std::string text =
            std::string(texts::kFilesMissing) + "\r\n/certs/www.example.com/client.crt\r\n<b>x</b>";
        QCOMPARE(window().messageBox(text, style), code);
        QVERIFY(seen.shown);
        QCOMPARE(seen.title, QStringLiteral("Pellomir"));
        QCOMPARE(seen.icon, static_cast<QMessageBox::Icon>(icon));
        // Line ends break the lines; the text is never taken for markup.
        QCOMPARE(seen.text, qs(texts::kFilesMissing) + QStringLiteral("\n/certs/www.example.com/client.crt\n<b>x</b>"));
        QVERIFY(seen.selectable);
        QCOMPARE(seen.copied, seen.text);
    }

    // A list too long for the box's text is there in full behind the box's details button, in a part
    // that scrolls: shown, the box still fits the screen with its buttons, and Enter still answers No.
    void aBoxWithDetailsHoldsTheWholeListAndFitsTheScreen() {
        showAndActivate();
        std::string text = "names:";
        std::string details;
        for (int i = 1; i <= 1000; ++i) {
            const std::string name = "n" + std::to_string(i) + ".example.com";
            text += i <= 20 ? "\r\n" + name : "";
            details += (details.empty() ? "" : "\r\n") + name;
        }
        QString detailedText;
        bool shownInFull = false;
        bool scrolls = false;
        int boxBottom = 0;
        int buttonsBottom = 0;
        int screenBottom = 0;
        whenModalShown<QMessageBox>([&](QMessageBox* box) {
            detailedText = box->detailedText();
            for (QAbstractButton* button : box->buttons()) {
                if (box->buttonRole(button) == QMessageBox::ActionRole) {
                    button->click();
                }
            }
            QApplication::processEvents();
            if (auto* part = box->findChild<QTextEdit*>()) {
                shownInFull = part->isVisible() && part->toPlainText() == detailedText;
                scrolls = part->verticalScrollBar()->maximum() > 0;
            }
            boxBottom = box->frameGeometry().bottom();
            const QAbstractButton* no = box->button(QMessageBox::No);
            buttonsBottom = no->mapToGlobal(QPoint(0, no->height())).y();
            screenBottom = box->screen()->availableGeometry().bottom();
            QTest::keyClick(box, Qt::Key_Return);
        });
        QCOMPARE(window().messageBoxWithDetails(text, details, core::kStyleQuestionYesNoDefaultNo), core::kButtonNo);
        QCOMPARE(detailedText, messageText(details));
        QVERIFY(shownInFull);
        QVERIFY2(scrolls, "a thousand names scroll inside the box");
        QVERIFY2(boxBottom <= screenBottom, "the box fits the screen");
        QVERIFY2(buttonsBottom <= screenBottom, "its buttons are on the screen");
    }

    void statusPointerAndEnabledFollowTheRuns() {
        frmMain& w = window();
        w.setStatusText(std::string(texts::kStatusRunScript) + "/opt/pellomir/UserSign.sh");
        w.setStatusBold(true);
        QCOMPARE(w.lab_Status->text(), qs(texts::kStatusRunScript) + QStringLiteral("/opt/pellomir/UserSign.sh"));
        QVERIFY(w.lab_Status->font().bold());
        w.setStatusBold(false);
        QVERIFY(!w.lab_Status->font().bold());
        QCOMPARE(w.lab_Status->font().pointSizeF(), 8.25);

        w.setEnabled(Control::cmd_Create, false);
        QVERIFY(!w.cmd_Create->isEnabled());
        w.setEnabled(Control::cmd_Create, true);
        QVERIFY(w.cmd_Create->isEnabled());
    }

    void busyPointerCoversTheWholeApplicationAndNeverLeaks() {
        frmMain& w = window();
        showAndActivate();
        // A nested run sets the hourglass again and resets it once: no override is left behind.
        w.setMousePointer(core::MousePointer::hourglass);
        w.setMousePointer(core::MousePointer::hourglass);
        QCOMPARE(overridePointer(), Qt::WaitCursor);
        w.setMousePointer(core::MousePointer::normal);
        QCOMPARE(overridePointer(), std::nullopt);
        w.setMousePointer(core::MousePointer::normal);
        QCOMPARE(overridePointer(), std::nullopt);

        // A box that asks during a run shows the normal pointer; the hourglass comes back after it.
        w.setMousePointer(core::MousePointer::hourglass);
        std::optional<Qt::CursorShape> whileAsking;
        whenModalShown<QMessageBox>([&whileAsking](QMessageBox* box) {
            whileAsking = overridePointer();
            box->button(QMessageBox::Ok)->click();
        });
        w.messageBox(std::string(texts::kRunInProgress), core::kStyleWarning);
        QCOMPARE(whileAsking, Qt::ArrowCursor);
        QCOMPARE(overridePointer(), Qt::WaitCursor);

        // Closing the window ends the busy pointer, though no run resets it any more.
        w.close();
        QCOMPARE(overridePointer(), std::nullopt);
    }

    void busyPointerLastsForTheRunAndEndsOnEveryPath_data() {
        QTest::addColumn<bool>("commandsMakeTheirFiles");
        QTest::newRow("completed") << true;
        QTest::newRow("files missing, a warning") << false;
    }

    void busyPointerLastsForTheRunAndEndsOnEveryPath() {
        QFETCH(bool, commandsMakeTheirFiles);
        World& world = *world_;
        world.files.addFolder("/opt/pellomir");
        std::vector<std::optional<Qt::CursorShape>> pointerDuringCommands;
        world.runner.behaviour = [&](const testing::FakeRunner::Call& call) {
            pointerDuringCommands.push_back(overridePointer());
            const auto out = call.command.find(" -out ");
            if (commandsMakeTheirFiles && out != std::string::npos) {
                // The commands run in the program folder and name its files alone.
                const std::string made = call.command.substr(out + 6, call.command.find(' ', out + 6) - out - 6);
                world.files.addFile("/opt/pellomir/" + made, "made\n");
            }
            return 0;
        };
        world.window = std::make_unique<frmMain>(world.hurriedServices, platform::HostConventions::posix(),
                                                 "/opt/pellomir", kMakerAddress);
        frmMain& w = window();
        w.Form_Load();
        showAndActivate();
        w.cmb_MaxLen->setEditText(QStringLiteral("2048"));
        w.txt_URL->setText(QStringLiteral("www.example.com"));
        w.txt_SavePath->setText(QStringLiteral("/certs"));

        SeenBox seen;
        SeenBox question;
        QAbstractButton* questionDefault = nullptr;
        QAbstractButton* questionNo = nullptr;
        std::optional<Qt::CursorShape> pointerAtTheEnd;
        whenModalShown<QMessageBox>([&](QMessageBox* box) {
            seen = {true, box->windowTitle(), box->text(), box->icon(), box->standardButtons(), {}, false};
            pointerAtTheEnd = overridePointer();
            if (commandsMakeTheirFiles) {
                // A success asks whether to trust the CA, with No as the default.
                whenModalShown<QMessageBox>([&](QMessageBox* asking) {
                    question = {true,           asking->windowTitle(),     asking->text(),
                                asking->icon(), asking->standardButtons(), {},
                                false};
                    questionDefault = asking->defaultButton();
                    questionNo = asking->button(QMessageBox::No);
                    QTest::keyClick(asking, Qt::Key_Return);
                });
            }
            box->button(QMessageBox::Ok)->click();
        });
        w.cmd_Create->click();

        QCOMPARE(pointerDuringCommands,
                 (std::vector<std::optional<Qt::CursorShape>>{Qt::WaitCursor, Qt::WaitCursor, Qt::WaitCursor}));
        QVERIFY(seen.shown);
        QCOMPARE(question.shown, commandsMakeTheirFiles);
        if (commandsMakeTheirFiles) {
            QCOMPARE(question.icon, QMessageBox::Question);
            QCOMPARE(question.buttons, QMessageBox::Yes | QMessageBox::No);
            QVERIFY(questionDefault != nullptr && questionDefault == questionNo);
            QVERIFY(world.trust.calls.empty());  // Enter took the default: No
        }
        QCOMPARE(seen.icon, commandsMakeTheirFiles ? QMessageBox::Information : QMessageBox::Warning);
        QCOMPARE(pointerAtTheEnd, std::nullopt);
        QCOMPARE(overridePointer(), std::nullopt);
    }

    void outerGeometryIsInTwips() {
        frmMain& w = window();
        const auto outer = w.outerGeometry();
        QVERIFY(outer.has_value());
        const QRect frame = w.frameGeometry();
        QCOMPARE(outer->left, frame.x() * 15.0);
        // Not framed offscreen: the designed frame around the client area.
        QCOMPARE(outer->width, (w.width() + 6) * 15.0);
        QCOMPARE(outer->height, (w.height() + 25) * 15.0);
        const auto screen = w.screenSize();
        QVERIFY(screen.has_value());
        QCOMPARE(screen->width, w.screen()->geometry().width() * 15.0);
        w.setOuterLeft(1500);
        w.setOuterTop(750);
        QCOMPARE(w.frameGeometry().topLeft(), QPoint(100, 50));
    }

    void dialogFiltersTakeQtsForm_data() {
        QTest::addColumn<QString>("filter");
        QTest::addColumn<QStringList>("expected");
        QTest::newRow("every file") << "目錄(*.dir)|*.*" << QStringList{"目錄(*.dir) (*)"};
        QTest::newRow("two entries, several patterns")
            << "Certificates|*.crt;*.cer|All|*.*" << QStringList{"Certificates (*.crt *.cer)", "All (*)"};
        QTest::newRow("a label without a pattern is dropped") << "Keys|*.key|Orphan" << QStringList{"Keys (*.key)"};
        QTest::newRow("empty") << "" << QStringList{};
    }

    void dialogFiltersTakeQtsForm() {
        QFETCH(QString, filter);
        QFETCH(QStringList, expected);
        QCOMPARE(qtNameFilters(filter.toStdString()), expected);
    }
};

}  // namespace pellomir::app

QTEST_MAIN(pellomir::app::FrmMainTest)
#include "frm_main_test.moc"
