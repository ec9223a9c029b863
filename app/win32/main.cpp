// Pellomir for Windows: creates the main window, runs its start-up step, shows it and runs until it is
// closed.
#include <windows.h>

#include <string>

#include "app/win32/frm_main.h"
#include "app/win32/message_loop.h"
#include "core/texts.h"
#include "core/window_layout.h"
#include "platform/folder_lock.h"
#include "platform/host_conventions.h"
#include "platform/win32/wide_text.h"
#include "platform/win32/win32_services.h"

namespace {

// The folder of the program itself, which holds openssl.exe, openssl.cnf, the CA database and every
// working file.
std::string programFolder() {
    std::wstring path(32768, L'\0');
    const DWORD length = GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
    path.resize(length);
    const auto last = path.find_last_of(L'\\');
    return pellomir::platform::win32::narrowed(last == std::wstring::npos ? path : path.substr(0, last));
}

}  // namespace

int WINAPI wWinMain(HINSTANCE instance, HINSTANCE, PWSTR, int) {
    const std::string folder = programFolder();
    // Held until the program ends. Another program in this folder has a job in it: this one touches
    // none of its files and ends.
    const pellomir::platform::FolderLock lock(folder);
    if (lock.state() == pellomir::platform::FolderLock::State::heldByAnother) {
        pellomir::app::win32::showMessageBox(nullptr, std::string(pellomir::core::texts::kAlreadyRunning),
                                             pellomir::core::kStyleWarning);
        return 1;
    }
    if (lock.state() == pellomir::platform::FolderLock::State::notAFile) {
        pellomir::app::win32::showMessageBox(
            nullptr,
            std::string(pellomir::core::texts::kCannotLockFolder) + pellomir::platform::FolderLock::fileIn(folder),
            pellomir::core::kStyleWarning);
        return 1;
    }
    pellomir::platform::win32::Win32Services services(folder);
    // The window outlives the message loop, so a handler still waiting when the window closes never
    // finds it destroyed.
    pellomir::app::win32::frmMain window(instance, services.services, pellomir::platform::HostConventions::windows(),
                                         folder, PELLOMIR_MAKER_URL);
    if (window.handle() == nullptr) {
        return 1;
    }
    window.Form_Load();
    ShowWindow(window.handle(), SW_SHOWNORMAL);
    window.setFocus(pellomir::core::kControls.front().control.value());
    return pellomir::app::win32::runMessageLoop(window.handle());
}
