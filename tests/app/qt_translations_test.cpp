// Qt's own texts in Traditional Chinese: the standard buttons of the window's message boxes and the
// labels of the folder picker, offscreen, with the real translation files. Whatever the locale.
#include <QAbstractButton>
#include <QApplication>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QRegularExpression>
#include <QTest>
#include <QTimer>
#include <algorithm>
#include <functional>
#include <memory>

#include "app/qt/frm_main.h"
#include "app/qt/qt_translations.h"
#include "core/texts.h"
#include "tests/support/fake_services.h"

namespace pellomir::app {
namespace {

// The texts of the buttons of the next message box the window shows; it is closed with its first.
QStringList buttonsOfTheNextBox(const std::function<void()>& show) {
    QStringList texts;
    QTimer::singleShot(0, [&texts] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (box == nullptr) {
            return;
        }
        for (QAbstractButton* button : box->buttons()) {
            texts << button->text();
        }
        box->buttons().front()->click();
    });
    show();
    return texts;
}

QStringList labelsOf(QWidget* widget) {
    QStringList texts;
    for (const QLabel* label : widget->findChildren<QLabel*>()) {
        if (!label->text().isEmpty()) {
            texts << label->text();
        }
    }
    for (const QAbstractButton* button : widget->findChildren<QAbstractButton*>()) {
        if (!button->text().isEmpty()) {
            texts << button->text();
        }
    }
    texts.sort();
    return texts;
}

}  // namespace

class QtTranslationsTest : public QObject {
    Q_OBJECT

private:
    testing::FakeWorld world{platform::HostConventions::posix()};

private slots:
    void initTestCase() {
        // A locale that is not Chinese: the translation is loaded whatever it is.
        QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    }

    // First, while nothing is installed: a missing translation leaves Qt's texts in English.
    void missingTranslationLeavesQtsOwnTexts() {
        QVERIFY(!installQtTranslations(QStringLiteral("/nonexistent/translations")));
        frmMain window(world.services, platform::HostConventions::posix(), "/opt/pellomir", "https://maker.test/");
        window.show();
        const QStringList buttons = buttonsOfTheNextBox(
            [&] { window.messageBox(std::string(core::texts::kCompleted), core::kStyleInformation); });
        QCOMPARE(buttons, QStringList{QStringLiteral("OK")});
    }

    void standardButtonsReadInChinese_data() {
        QTest::addColumn<int>("style");
        QTest::addColumn<QStringList>("buttons");
        QTest::newRow("warning") << core::kStyleWarning << QStringList{QStringLiteral("確定")};
        QTest::newRow("information") << core::kStyleInformation << QStringList{QStringLiteral("確定")};
        QTest::newRow("question") << core::kStyleQuestionYesNo
                                  << QStringList{QStringLiteral("是"), QStringLiteral("否")};
        QTest::newRow("with cancel") << 3
                                     << QStringList{QStringLiteral("是"), QStringLiteral("否"), QStringLiteral("取消")};
    }

    void standardButtonsReadInChinese() {
        QFETCH(int, style);
        QFETCH(QStringList, buttons);
        static const bool installed = installQtTranslations();
        QVERIFY2(installed, qPrintable(qtTranslationsFolder()));
        frmMain window(world.services, platform::HostConventions::posix(), "/opt/pellomir", "https://maker.test/");
        window.show();
        QStringList shown = buttonsOfTheNextBox([&] { window.messageBox("?", style); });
        // Accelerator marks, if any, are not part of what the user reads.
        shown.replaceInStrings(QRegularExpression(QStringLiteral("\\(&.\\)|&")), QString());
        std::sort(shown.begin(), shown.end());
        std::sort(buttons.begin(), buttons.end());
        QCOMPARE(shown, buttons);
    }

    void folderPickerLabelsReadInChinese() {
        QVERIFY(installQtTranslations());
        frmMain window(world.services, platform::HostConventions::posix(), "/opt/pellomir", "https://maker.test/");
        window.show();
        QStringList labels;
        QTimer::singleShot(0, [&labels] {
            auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
            if (dialog == nullptr) {
                return;
            }
            labels = labelsOf(dialog);
            dialog->reject();
        });
        window.txt_SavePath_DblClick();
        QStringList expected{QStringLiteral("尋找於："), QStringLiteral("檔名(&N)："), QStringLiteral("檔案型態："),
                             QStringLiteral("儲存(&S)"), QStringLiteral("取消")};
        expected.sort();
        QCOMPARE(labels, expected);
    }
};

}  // namespace pellomir::app

QTEST_MAIN(pellomir::app::QtTranslationsTest)
#include "qt_translations_test.moc"
