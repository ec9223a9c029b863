// Pellomir: creates the main window, runs its start-up step, shows it and runs until it is closed.
#include <QApplication>
#include <string>

#include "app/qt/frm_main.h"
#include "platform/host_conventions.h"
#include "platform/posix/posix_services.h"

int main(int argc, char* argv[]) {
    QApplication application(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Pellomir"));
    QApplication::setDesktopFileName(QStringLiteral("pellomir"));

    // The program folder holds openssl, openssl.cnf, the CA database and every working file.
    const std::string programFolder = QCoreApplication::applicationDirPath().toStdString();
    pellomir::platform::posix::PosixServices services(programFolder);

    // The window outlives the event loop, so a handler still waiting when the window closes never
    // finds it destroyed.
    pellomir::app::frmMain window(services.services, pellomir::platform::HostConventions::native(), programFolder,
                                  PELLOMIR_MAKER_URL);
    window.Form_Load();
    window.show();
    return QApplication::exec();
}
