// The fair yardstick for the Qt program's start: a plain Qt 6 program with the window's controls, of
// the same kinds, captions, places and font, with the program's look (its icon, the proxy style of the
// option buttons and the check box, the blue text, Qt's Chinese translations), and nothing behind them
// (no runs, no services).
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QIcon>
#include <QLabel>
#include <QLineEdit>
#include <QPalette>
#include <QPixmap>
#include <QPlainTextEdit>
#include <QProxyStyle>
#include <QPushButton>
#include <QRadioButton>
#include <QWidget>
#include <algorithm>

#include "app/qt/pellomir_icon.xpm"
#include "app/qt/qt_translations.h"
#include "core/text_colour.h"
#include "core/window_layout.h"

namespace {

using pellomir::core::ControlKind;

QString textOf(std::string_view utf8) {
    return QString::fromUtf8(utf8.data(), static_cast<qsizetype>(utf8.size()));
}

int pixels(int twips) {
    return twips * pellomir::core::kDesignDpi / pellomir::core::kTwipsPerInch;
}

// As the program's: indicators no larger than the design's 13 pixels.
class IndicatorStyle : public QProxyStyle {
public:
    int pixelMetric(PixelMetric metric, const QStyleOption* option, const QWidget* widget) const override {
        const int size = QProxyStyle::pixelMetric(metric, option, widget);
        switch (metric) {
            case PM_IndicatorWidth:
            case PM_IndicatorHeight:
            case PM_ExclusiveIndicatorWidth:
            case PM_ExclusiveIndicatorHeight:
                return std::min(13, size);
            default:
                return size;
        }
    }
};

QStyle* indicatorStyle() {
    static QStyle* style = [] {
        QStyle* made = new IndicatorStyle;
        made->setParent(QCoreApplication::instance());
        return made;
    }();
    return style;
}

void makeTextBlue(QWidget* widget, QPalette::ColorRole role) {
    const QColor blue{pellomir::core::kPureBlue.red, pellomir::core::kPureBlue.green, pellomir::core::kPureBlue.blue};
    QPalette palette = widget->palette();
    palette.setColor(QPalette::Active, role, blue);
    palette.setColor(QPalette::Inactive, role, blue);
    widget->setPalette(palette);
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
        case ControlKind::optionButton: {
            auto* button = new QRadioButton(caption, parent);
            button->setStyle(indicatorStyle());
            return button;
        }
        case ControlKind::checkBox: {
            auto* box = new QCheckBox(caption, parent);
            box->setStyle(indicatorStyle());
            return box;
        }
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
    pellomir::app::installQtTranslations();
    QWidget window;
    window.setWindowIcon(QIcon(QPixmap(pellomir_icon_xpm)));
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
            if (row.blueText) {
                makeTextBlue(frame, QPalette::WindowText);
            }
        }
    }
    for (const auto& row : pellomir::core::kControls) {
        if (row.kind != ControlKind::frame) {
            QWidget* control = controlOf(row, row.insideFrame ? frame : &window);
            control->setGeometry(pixels(row.place.left), pixels(row.place.top), pixels(row.place.width),
                                 pixels(row.place.height));
            if (row.blueText) {
                makeTextBlue(control, row.kind == ControlKind::label ? QPalette::WindowText : QPalette::Text);
            }
        }
    }
    window.show();
    return QApplication::exec();
}
