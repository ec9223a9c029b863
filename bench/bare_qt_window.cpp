// The yardstick for the program's start: a bare Qt 6 window that shows one Chinese label.
#include <QApplication>
#include <QLabel>

int main(int argc, char* argv[]) {
    QApplication application(argc, argv);
    QLabel label(QStringLiteral("憑證強度："));
    label.setWindowTitle(QStringLiteral("Bare"));
    label.resize(376, 330);
    label.show();
    return QApplication::exec();
}
