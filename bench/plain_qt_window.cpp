// The fair yardstick for the Qt program's start: a plain Qt 6 program with the window's controls, of
// the same kinds, captions, places and font, and nothing behind them (no runs, no services).
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QWidget>

#include "core/window_layout.h"

namespace {

using pellomir::core::ControlKind;

QString textOf(std::string_view utf8) {
    return QString::fromUtf8(utf8.data(), static_cast<qsizetype>(utf8.size()));
}

int pixels(int twips) {
    return twips * pellomir::core::kDesignDpi / pellomir::core::kTwipsPerInch;
}

QWidget* controlOf(const pellomir::core::ControlLayout& row, QWidget* parent) {
    const QString caption = textOf(row.caption);
    switch (row.kind) {
        case ControlKind::comboBox: {
            auto* box = new QComboBox(parent);
            box->setEditable(true);
            box->addItems({"2048", "3072", "4096", "8192", "16384"});
            return box;
        }
        case ControlKind::maskedDate: {
            auto* box = new QLineEdit(parent);
            box->setInputMask(QStringLiteral("9999/99/99;_"));
            return box;
        }
        case ControlKind::textBox:
            return new QLineEdit(parent);
        case ControlKind::multiLineText:
            return new QPlainTextEdit(parent);
        case ControlKind::optionButton:
            return new QRadioButton(caption, parent);
        case ControlKind::checkBox:
            return new QCheckBox(caption, parent);
        case ControlKind::pushButton:
            return new QPushButton(caption, parent);
        case ControlKind::label:
            return new QLabel(caption, parent);
        case ControlKind::frame:
            return new QGroupBox(caption, parent);
    }
    return nullptr;
}

}  // namespace

int main(int argc, char* argv[]) {
    QApplication application(argc, argv);
    QWidget window;
    QFont font;
    font.setFamilies({QStringLiteral("Noto Sans CJK TC"), QStringLiteral("sans-serif")});
    font.setPointSizeF(pellomir::core::kFontPoints);
    window.setFont(font);
    window.setWindowTitle(QStringLiteral("Plain"));
    window.setFixedSize(pixels(pellomir::core::kClientWidthTwips), pixels(pellomir::core::kClientHeightTwips));
    QWidget* frame = nullptr;
    for (const auto& row : pellomir::core::kControls) {
        if (row.kind == ControlKind::frame) {
            frame = controlOf(row, &window);
            frame->setGeometry(pixels(row.place.left), pixels(row.place.top), pixels(row.place.width),
                               pixels(row.place.height));
        }
    }
    for (const auto& row : pellomir::core::kControls) {
        if (row.kind != ControlKind::frame) {
            QWidget* control = controlOf(row, row.insideFrame ? frame : &window);
            control->setGeometry(pixels(row.place.left), pixels(row.place.top), pixels(row.place.width),
                                 pixels(row.place.height));
        }
    }
    window.show();
    return QApplication::exec();
}
