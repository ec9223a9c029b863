// Pellomir: creates the main window, runs its start-up step, shows it and runs until it is closed.
#include <QApplication>
#include <QThreadPool>
#include <QTimer>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <system_error>
#include <thread>
#include <vector>

#include <fontconfig/fontconfig.h>

#include "app/qt/frm_main.h"
#include "app/qt/qt_translations.h"
#include "core/texts.h"
#include "core/window_ops.h"
#include "platform/host_conventions.h"
#include "platform/posix/posix_services.h"
#include "platform/posix/working_folder.h"

namespace posix = pellomir::platform::posix;

namespace {

// In a Wayland session the window is a Wayland client of its own, or, where Qt's Wayland plugin is
// missing, an X client through Xwayland; Qt's own choice would be X alone. Given as the program's
// argument, not as QT_QPA_PLATFORM, so that the terminals it starts make their own choice.
std::vector<char*> withPlatformOrder(int argc, char* argv[]) {
    static char platformFlag[] = "-platform";
    static char waylandFirst[] = "wayland;xcb";
    std::vector<char*> arguments(argv, argv + argc);
    const char* chosen = std::getenv("QT_QPA_PLATFORM");
    const char* wayland = std::getenv("WAYLAND_DISPLAY");
    bool given = chosen != nullptr && *chosen != '\0';
    for (int i = 1; i < argc; ++i) {
        given = given || std::string_view(argv[i]) == platformFlag;
    }
    if (!given && wayland != nullptr && *wayland != '\0') {
        arguments.insert(arguments.begin() + 1, {platformFlag, waylandFirst});
    }
    arguments.push_back(nullptr);
    return arguments;
}

}  // namespace

int main(int argc, char* argv[]) {
    // fontconfig reads its configuration and font caches (some 10 ms) the first time a text is laid
    // out, which the window's entries do as they are made: it reads them while Qt starts instead.
    std::thread fontConfiguration;
    try {
        fontConfiguration = std::thread(FcInit);
    } catch (const std::system_error&) {
        // No thread to be had: the first text laid out reads them.
    }
    std::vector<char*> arguments = withPlatformOrder(argc, argv);
    int argumentCount = static_cast<int>(arguments.size()) - 1;
    QApplication application(argumentCount, arguments.data());
    QApplication::setApplicationName(QStringLiteral("Pellomir"));
    QApplication::setDesktopFileName(QStringLiteral("pellomir"));
    pellomir::app::installQtTranslations();
    // Qt's raster painting splits large fills over the global thread pool, which would start a thread
    // per core for the first paint of this small window and keep them for half a minute. Nothing else
    // here uses the pool: one thread is enough.
    QThreadPool::globalInstance()->setMaxThreadCount(1);

    // Where the program itself lives, and the folder that holds openssl, openssl.cnf, the CA database
    // and every working file: the same folder unless the program's own cannot be written.
    const std::string programBinaryFolder = QCoreApplication::applicationDirPath().toStdString();
    const posix::WorkingFolder working = posix::prepareWorkingFolder(
        programBinaryFolder, posix::shippedFilesFor(programBinaryFolder, PELLOMIR_SYSTEM_OPENSSL),
        std::getenv("XDG_DATA_HOME"), std::getenv("HOME"));
    if (fontConfiguration.joinable()) {
        fontConfiguration.join();
    }
    if (working.lock.state() == pellomir::platform::FolderLock::State::heldByAnother) {
        // Its files are another program's job: this one touches none of them and ends.
        std::fprintf(stderr, "pellomir: %s (%s)\n", std::string(pellomir::core::texts::kAlreadyRunning).c_str(),
                     working.path.c_str());
        pellomir::app::showMessageBox(nullptr, std::string(pellomir::core::texts::kAlreadyRunning),
                                      pellomir::core::kStyleWarning);
        return 1;
    }
    if (working.lock.state() == pellomir::platform::FolderLock::State::notAFile) {
        const std::string message = std::string(pellomir::core::texts::kCannotLockFolder) +
                                    pellomir::platform::FolderLock::fileIn(working.path);
        std::fprintf(stderr, "pellomir: %s\n", message.c_str());
        pellomir::app::showMessageBox(nullptr, message, pellomir::core::kStyleWarning);
        return 1;
    }
    if (working.failure) {
        // What exactly failed, for whoever started the program from a terminal.
        std::fprintf(stderr, "pellomir: %s\n", working.failure->c_str());
    }
    posix::PosixServices services(working.path);

    // The window outlives the event loop, so a handler still waiting when the window closes never
    // finds it destroyed.
    pellomir::app::frmMain window(services.services, pellomir::platform::HostConventions::native(), working.path,
                                  PELLOMIR_MAKER_URL, !working.failure);
    window.Form_Load();
    window.show();
    if (working.failure) {
        // The window still opens, and the user is told at once, over it, why no run can make files.
        QTimer::singleShot(0, &window, [&window, folder = working.path] {
            window.messageBox(std::string(pellomir::core::texts::kWorkingFolderNotReady) + "\r\n" + folder,
                              pellomir::core::kStyleWarning);
        });
    }
    return QApplication::exec();
}
