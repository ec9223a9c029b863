#include "platform/win32/win32_file_system.h"

#include <windows.h>
// After windows.h, whose types it uses.
#include <aclapi.h>

#include <algorithm>
#include <climits>
#include <vector>

#include "platform/file_pattern.h"
#include "platform/win32/wide_text.h"

namespace pellomir::platform::win32 {
namespace {

// Nothing for a path that is empty or no valid UTF-8: no such file can be named.
std::optional<DWORD> attributesOf(const std::string& path) {
    const std::wstring wide = widened(path);
    if (wide.empty()) {
        return std::nullopt;
    }
    const DWORD attributes = ::GetFileAttributesW(wide.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) {
        return std::nullopt;
    }
    return attributes;
}

bool isFolder(DWORD attributes) {
    return (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

class OwnedHandle {
public:
    explicit OwnedHandle(HANDLE handle) : handle_(handle) {}
    ~OwnedHandle() {
        if (valid()) {
            ::CloseHandle(handle_);
        }
    }
    OwnedHandle(const OwnedHandle&) = delete;
    OwnedHandle& operator=(const OwnedHandle&) = delete;

    bool valid() const { return handle_ != INVALID_HANDLE_VALUE && handle_ != nullptr; }
    void reset(HANDLE handle) {
        close();
        handle_ = handle;
    }
    HANDLE get() const { return handle_; }
    // Closes now and tells whether the close, which may flush, succeeded.
    bool close() {
        const bool closed = valid() && ::CloseHandle(handle_);
        handle_ = INVALID_HANDLE_VALUE;
        return closed;
    }

private:
    HANDLE handle_;
};

// A file made under a temporary name in the folder of its target, flushed to disk and moved over the
// target: at every moment the target's name holds its earlier file or the whole new one. Unless it is
// put in place, the temporary file goes again.
class WholeFile {
public:
    explicit WholeFile(const std::wstring& target) : target_(target), file_(INVALID_HANDLE_VALUE) {
        static LONG made = 0;
        const auto slash = target.find_last_of(L"\\/");
        const std::wstring folder = slash == std::wstring::npos ? std::wstring() : target.substr(0, slash + 1);
        const std::wstring name = slash == std::wstring::npos ? target : target.substr(slash + 1);
        for (int attempt = 0; attempt < 100 && !file_.valid(); ++attempt) {
            temporary_ = folder + name + L".pellomir-" + std::to_wstring(::GetCurrentProcessId()) + L"-" +
                         std::to_wstring(::InterlockedIncrement(&made)) + L".tmp";
            file_.reset(::CreateFileW(temporary_.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL,
                                      nullptr));
            if (!file_.valid() && ::GetLastError() != ERROR_FILE_EXISTS) {
                break;
            }
        }
        if (!file_.valid()) {
            temporary_.clear();
        }
    }
    ~WholeFile() { discard(); }
    WholeFile(const WholeFile&) = delete;
    WholeFile& operator=(const WholeFile&) = delete;

    bool opened() const { return file_.valid(); }
    bool write(const char* bytes, std::size_t size) {
        while (opened() && size > 0) {
            const DWORD piece = static_cast<DWORD>(std::min<std::size_t>(size, 1u << 20));
            DWORD written = 0;
            if (!::WriteFile(file_.get(), bytes, piece, &written, nullptr) || written == 0) {
                return false;
            }
            bytes += written;
            size -= written;
        }
        return opened();
    }

    // Flushed, closed and moved over the target; false, with the target as it was, when any of it failed.
    bool putInPlace() {
        if (!opened()) {
            return false;
        }
        const bool flushed = ::FlushFileBuffers(file_.get());
        if (!file_.close() || !flushed ||
            !::MoveFileExW(temporary_.c_str(), target_.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
            discard();
            return false;
        }
        temporary_.clear();
        return true;
    }

private:
    void discard() {
        file_.close();
        if (!temporary_.empty()) {
            ::DeleteFileW(temporary_.c_str());
            temporary_.clear();
        }
    }

    std::wstring target_;
    std::wstring temporary_;
    OwnedHandle file_;
};

}  // namespace

bool Win32FileSystem::exists(const std::string& path) const {
    return attributesOf(path).has_value();
}

bool Win32FileSystem::fileExists(const std::string& path) const {
    const auto attributes = attributesOf(path);
    return attributes && !isFolder(*attributes);
}

std::optional<std::string> Win32FileSystem::existingFolder(const std::string& path) const {
    const auto attributes = attributesOf(path);
    if (!attributes || !isFolder(*attributes)) {
        return std::nullopt;
    }
    return path;
}

bool Win32FileSystem::createFolder(const std::string& path) {
    const std::wstring wide = widened(path);
    // One level: a missing parent makes this fail, as does anything already there.
    return !wide.empty() && ::CreateDirectoryW(wide.c_str(), nullptr);
}

bool Win32FileSystem::copyFile(const std::string& from, const std::string& to) {
    const auto targetAttributes = attributesOf(to);
    if (!fileExists(from) || (targetAttributes && isFolder(*targetAttributes))) {
        return false;
    }
    const std::wstring target = widened(to);
    if (target.empty()) {
        return false;
    }
    WholeFile copy(target);
    bool written = copy.opened();
    const bool read = written && readInPieces(from, 1 << 20, [&](std::string_view piece) {
                          written = copy.write(piece.data(), piece.size());
                          return written;
                      });
    return read && written && copy.putInPlace();
}

bool Win32FileSystem::keepCopy(const std::string& from, const std::string& to) {
    if (!fileExists(from) || exists(to)) {
        return false;
    }
    // A second name for the same file costs neither time nor space; a copy where links are not to be had.
    return ::CreateHardLinkW(widened(to).c_str(), widened(from).c_str(), nullptr) || copyFile(from, to);
}

bool Win32FileSystem::removeFile(const std::string& path) {
    return fileExists(path) && ::DeleteFileW(widened(path).c_str());
}

std::vector<std::string> Win32FileSystem::listFiles(const std::string& folder, std::string_view pattern) const {
    std::vector<std::string> names;
    const std::wstring wideFolder = widened(folder);
    if (wideFolder.empty()) {
        return names;
    }
    // Every entry, matched here: the system's own wildcards also match the short 8.3 names.
    const std::wstring all = wideFolder + L"\\*";
    WIN32_FIND_DATAW entry;
    HANDLE search = ::FindFirstFileExW(all.c_str(), FindExInfoBasic, &entry, FindExSearchNameMatch, nullptr, 0);
    if (search == INVALID_HANDLE_VALUE) {
        return names;
    }
    do {
        if (isFolder(entry.dwFileAttributes)) {
            continue;
        }
        const std::string name = narrowed(entry.cFileName);
        if (!name.empty() && matchesPattern(name, pattern)) {
            names.push_back(name);
        }
    } while (::FindNextFileW(search, &entry));
    ::FindClose(search);
    std::sort(names.begin(), names.end());
    return names;
}

bool Win32FileSystem::rename(const std::string& from, const std::string& to) {
    const std::wstring source = widened(from);
    const std::wstring target = widened(to);
    // Without MOVEFILE_REPLACE_EXISTING the move fails when `to` exists.
    return !source.empty() && !target.empty() && ::MoveFileExW(source.c_str(), target.c_str(), 0);
}

bool Win32FileSystem::writeFile(const std::string& path, std::string_view bytes) {
    const std::wstring wide = widened(path);
    const auto attributes = attributesOf(path);
    if (wide.empty() || (attributes && isFolder(*attributes))) {
        return false;
    }
    WholeFile file(wide);
    return file.write(bytes.data(), bytes.size()) && file.putInPlace();
}

bool Win32FileSystem::writeScript(const std::string& path, std::string_view utf8) {
    const std::wstring wide = widened(utf8);
    if (wide.empty() && !utf8.empty()) {
        return false;
    }
    const int size =
        ::WideCharToMultiByte(CP_OEMCP, 0, wide.data(), static_cast<int>(wide.size()), nullptr, 0, nullptr, nullptr);
    std::string text(static_cast<std::size_t>(std::max(size, 0)), '\0');
    if (size > 0) {
        ::WideCharToMultiByte(CP_OEMCP, 0, wide.data(), static_cast<int>(wide.size()), text.data(), size, nullptr,
                              nullptr);
    }
    return (size > 0 || wide.empty()) && writeFile(path, text);
}

std::optional<std::string> Win32FileSystem::readFile(const std::string& path) const {
    const std::wstring wide = widened(path);
    if (wide.empty()) {
        return std::nullopt;
    }
    // A folder cannot be opened this way, so it reads as missing.
    OwnedHandle file(::CreateFileW(wide.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                   nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file.valid()) {
        return std::nullopt;
    }
    // One read of the file's size; a file that shrank meanwhile gives what it holds then.
    LARGE_INTEGER size{};
    if (!::GetFileSizeEx(file.get(), &size) || size.QuadPart < 0) {
        return std::nullopt;
    }
    std::string bytes(static_cast<std::size_t>(size.QuadPart), '\0');
    std::size_t read = 0;
    while (read < bytes.size()) {
        const auto wanted = static_cast<DWORD>(std::min<std::size_t>(bytes.size() - read, 1u << 30));
        DWORD got = 0;
        if (!::ReadFile(file.get(), bytes.data() + read, wanted, &got, nullptr)) {
            return std::nullopt;
        }
        if (got == 0) {
            break;
        }
        read += got;
    }
    bytes.resize(read);
    return bytes;
}

bool Win32FileSystem::readInPieces(const std::string& path, std::size_t pieceSize,
                                   const std::function<bool(std::string_view)>& take) const {
    const std::wstring wide = widened(path);
    if (wide.empty() || pieceSize == 0) {
        return false;
    }
    OwnedHandle file(::CreateFileW(wide.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                   nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file.valid()) {
        return false;
    }
    std::string buffer(std::min<std::size_t>(pieceSize, 1u << 30), '\0');
    for (;;) {
        DWORD got = 0;
        if (!::ReadFile(file.get(), buffer.data(), static_cast<DWORD>(buffer.size()), &got, nullptr)) {
            return false;
        }
        if (got == 0 || !take(std::string_view(buffer.data(), got))) {
            return true;
        }
    }
}

bool Win32FileSystem::sameBytes(const std::string& path, const std::string& other) const {
    const auto open = [](const std::string& name) {
        const std::wstring wide = widened(name);
        return ::CreateFileW(wide.empty() ? L"" : wide.c_str(), GENERIC_READ,
                             FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                             FILE_ATTRIBUTE_NORMAL, nullptr);
    };
    OwnedHandle first(open(path));
    OwnedHandle second(open(other));
    LARGE_INTEGER firstSize{};
    LARGE_INTEGER secondSize{};
    if (!first.valid() || !second.valid() || !::GetFileSizeEx(first.get(), &firstSize) ||
        !::GetFileSizeEx(second.get(), &secondSize) || firstSize.QuadPart != secondSize.QuadPart) {
        return false;
    }
    std::string pieceA(1 << 16, '\0');
    std::string pieceB(pieceA.size(), '\0');
    for (;;) {
        DWORD gotA = 0;
        DWORD gotB = 0;
        if (!::ReadFile(first.get(), pieceA.data(), static_cast<DWORD>(pieceA.size()), &gotA, nullptr) ||
            !::ReadFile(second.get(), pieceB.data(), static_cast<DWORD>(pieceB.size()), &gotB, nullptr) ||
            gotA != gotB || pieceA.compare(0, gotA, pieceB, 0, gotB) != 0) {
            return false;
        }
        if (gotA == 0) {
            return true;
        }
    }
}

bool Win32FileSystem::makeExecutable(const std::string& path) {
    return fileExists(path);
}

bool Win32FileSystem::isUsersOwnFolder(const std::string& path) const {
    const auto attributes = attributesOf(path);
    if (!attributes || !isFolder(*attributes)) {
        return false;
    }
    PSID owner = nullptr;
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    if (::GetNamedSecurityInfoW(widened(path).c_str(), SE_FILE_OBJECT, OWNER_SECURITY_INFORMATION, &owner, nullptr,
                                nullptr, nullptr, &descriptor) != ERROR_SUCCESS) {
        return false;
    }
    // The user, or the owner the user's token gives what it makes (an elevated administrator's folders
    // belong to the Administrators group). A file system that keeps no owners (FAT on a USB stick) names
    // none: there the drive is as much the user's as anyone's who holds it.
    bool own = owner == nullptr;
    HANDLE token = nullptr;
    if (owner != nullptr && ::OpenProcessToken(::GetCurrentProcess(), TOKEN_QUERY, &token)) {
        for (const TOKEN_INFORMATION_CLASS kind : {TokenUser, TokenOwner}) {
            DWORD size = 0;
            ::GetTokenInformation(token, kind, nullptr, 0, &size);
            std::vector<BYTE> buffer(size);
            if (size == 0 || !::GetTokenInformation(token, kind, buffer.data(), size, &size)) {
                continue;
            }
            const PSID sid = kind == TokenUser ? reinterpret_cast<TOKEN_USER*>(buffer.data())->User.Sid
                                               : reinterpret_cast<TOKEN_OWNER*>(buffer.data())->Owner;
            own = own || ::EqualSid(sid, owner);
        }
        ::CloseHandle(token);
    }
    ::LocalFree(descriptor);
    return own;
}

}  // namespace pellomir::platform::win32
