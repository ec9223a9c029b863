// One program per working folder: an operating-system lock on a file in the folder, held for as long
// as the lock object lives. The system lets go of it when the holder ends, however it ends, so a
// crashed program never keeps the folder from the next one.
#pragma once

#include <cstdint>
#include <string>
#include <utility>

namespace pellomir::platform {

// The file in the working folder that the lock is taken on. It holds nothing.
inline constexpr const char* kFolderLockFileName = ".pellomir.lock";

class FolderLock {
public:
    enum class State {
        held,           // this program has the folder
        heldByAnother,  // another program works in it
        notAFile,       // its lock file is a folder, a link or anything else but a file: no lock holds there
        unavailable,    // no lock could be taken: no such folder, or nothing may be opened in it
    };

    FolderLock() = default;
    // Takes the lock on the folder's lock file, made when missing; never waits for it.
    explicit FolderLock(const std::string& folder);
    ~FolderLock() { release(); }
    FolderLock(FolderLock&& other) noexcept
        : handle_(std::exchange(other.handle_, kNone)), state_(std::exchange(other.state_, State::unavailable)) {}
    FolderLock& operator=(FolderLock&& other) noexcept {
        if (this != &other) {
            release();
            handle_ = std::exchange(other.handle_, kNone);
            state_ = std::exchange(other.state_, State::unavailable);
        }
        return *this;
    }
    FolderLock(const FolderLock&) = delete;
    FolderLock& operator=(const FolderLock&) = delete;

    State state() const { return state_; }
    // The lock file's path in the folder, as a message names it.
    static std::string fileIn(const std::string& folder);

private:
    // A file descriptor on POSIX, a HANDLE on Win32.
    static constexpr std::intptr_t kNone = -1;
    void release();

    std::intptr_t handle_ = kNone;
    State state_ = State::unavailable;
};

}  // namespace pellomir::platform
