#include "platform/win32/win32_file_system.h"

#include <windows.h>

#include <algorithm>
#include <climits>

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
    const auto target = attributesOf(to);
    if (!fileExists(from) || (target && isFolder(*target))) {
        return false;
    }
    return ::CopyFileW(widened(from).c_str(), widened(to).c_str(), FALSE);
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
    if (wide.empty() || bytes.size() > MAXDWORD) {
        return false;
    }
    OwnedHandle file(
        ::CreateFileW(wide.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file.valid()) {
        return false;
    }
    DWORD written = 0;
    const bool wrote =
        bytes.empty() || (::WriteFile(file.get(), bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr) &&
                          written == bytes.size());
    return file.close() && wrote;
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

bool Win32FileSystem::makeExecutable(const std::string& path) {
    return fileExists(path);
}

}  // namespace pellomir::platform::win32
