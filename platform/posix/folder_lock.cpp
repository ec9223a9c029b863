#include "platform/folder_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace pellomir::platform {

std::string FolderLock::fileIn(const std::string& folder) {
    return folder + "/" + kFolderLockFileName;
}

FolderLock::FolderLock(const std::string& folder) {
    const std::string path = fileIn(folder);
    // A folder or a link of that name (a restore, a sync client) would let two programs in unlocked.
    struct stat status {};
    if (::lstat(path.c_str(), &status) == 0 && !S_ISREG(status.st_mode)) {
        state_ = State::notAFile;
        return;
    }
    // Close-on-exec, so that the consoles and commands started later never hold it. flock belongs to
    // this open file alone: no other open or close of the file in this program lets go of it.
    int descriptor = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0644);
    if (descriptor < 0 && (errno == EACCES || errno == EROFS)) {
        // A folder this user may not write in can still be told apart from one in use.
        descriptor = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    }
    if (descriptor < 0) {
        return;
    }
    int locked = 0;
    do {
        locked = ::flock(descriptor, LOCK_EX | LOCK_NB);
    } while (locked != 0 && errno == EINTR);
    if (locked == 0) {
        handle_ = descriptor;
        state_ = State::held;
        return;
    }
    state_ = errno == EWOULDBLOCK ? State::heldByAnother : State::unavailable;
    ::close(descriptor);
}

void FolderLock::release() {
    if (handle_ != kNone) {
        ::close(static_cast<int>(handle_));
        handle_ = kNone;
    }
}

}  // namespace pellomir::platform
