#include "platform/folder_lock.h"

#include <windows.h>

#include "platform/win32/wide_text.h"

namespace pellomir::platform {

std::string FolderLock::fileIn(const std::string& folder) {
    return folder + "\\" + kFolderLockFileName;
}

FolderLock::FolderLock(const std::string& folder) {
    const std::wstring path = win32::widened(fileIn(folder));
    if (path.empty()) {
        return;
    }
    // A folder or a link of that name (a restore, a sync client) would let two programs in unlocked.
    const DWORD attributes = ::GetFileAttributesW(path.c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES &&
        (attributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)) != 0) {
        state_ = State::notAFile;
        return;
    }
    // Opened with no sharing: while this handle is open, every other open of the file fails. The
    // handle is not inherited, so the consoles started later never hold it.
    HANDLE file = ::CreateFileW(path.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_ALWAYS,
                                FILE_ATTRIBUTE_HIDDEN, nullptr);
    if (file == INVALID_HANDLE_VALUE && ::GetLastError() == ERROR_ACCESS_DENIED) {
        // A folder this user may not write in can still be told apart from one in use.
        file = ::CreateFileW(path.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    }
    if (file == INVALID_HANDLE_VALUE) {
        const DWORD error = ::GetLastError();
        state_ = error == ERROR_SHARING_VIOLATION || error == ERROR_LOCK_VIOLATION ? State::heldByAnother
                                                                                   : State::unavailable;
        return;
    }
    handle_ = reinterpret_cast<std::intptr_t>(file);
    state_ = State::held;
}

void FolderLock::release() {
    if (handle_ != kNone) {
        ::CloseHandle(reinterpret_cast<HANDLE>(handle_));
        handle_ = kNone;
    }
}

}  // namespace pellomir::platform
