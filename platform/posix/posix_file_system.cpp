#include "platform/posix/posix_file_system.h"

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <system_error>
#include <vector>

#include "platform/file_pattern.h"
#include "platform/posix/write_all.h"

namespace pellomir::platform::posix {
namespace fs = std::filesystem;

namespace {

// Anything of that name, a dangling link included; never follows the last component.
bool present(const fs::path& path) {
    std::error_code error;
    return fs::exists(fs::symlink_status(path, error));
}

// A file made under a temporary name in the folder of its target, flushed to disk and renamed over the
// target: at every moment the target's name holds its earlier file or the whole new one. Unless it is
// put in place, the temporary file goes again.
class WholeFile {
public:
    // The new file gets `mode`, or the umask's share of 0666 without one.
    WholeFile(const std::string& target, std::optional<mode_t> mode) : target_(target) {
        static std::atomic<unsigned> made{0};
        const fs::path where(target);
        for (int attempt = 0; attempt < 100 && descriptor_ < 0; ++attempt) {
            temporary_ = (where.parent_path() / ("." + where.filename().string() + ".pellomir-" +
                                                 std::to_string(::getpid()) + "-" + std::to_string(made++)))
                             .string();
            descriptor_ = ::open(temporary_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
            if (descriptor_ < 0 && errno != EEXIST) {
                break;
            }
        }
        if (descriptor_ >= 0 && mode && ::fchmod(descriptor_, *mode) != 0) {
            discard();
        }
    }
    ~WholeFile() { discard(); }
    WholeFile(const WholeFile&) = delete;
    WholeFile& operator=(const WholeFile&) = delete;

    bool opened() const { return descriptor_ >= 0; }
    bool write(const char* bytes, std::size_t size) {
        return opened() && writeAll(descriptor_, std::string_view(bytes, size));
    }

    // Flushed, closed and renamed over the target; false, with the target as it was, when any of it failed.
    bool putInPlace() {
        if (!opened()) {
            return false;
        }
        const bool flushed = ::fsync(descriptor_) == 0;
        const bool closed = ::close(descriptor_) == 0;
        descriptor_ = -1;
        if (!flushed || !closed || ::rename(temporary_.c_str(), target_.c_str()) != 0) {
            discard();
            return false;
        }
        temporary_.clear();
        // The rename itself reaches the disk with its folder.
        const std::string folder = fs::path(target_).parent_path().string();
        const int folderDescriptor = ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (folderDescriptor >= 0) {
            ::fsync(folderDescriptor);
            ::close(folderDescriptor);
        }
        return true;
    }

private:
    void discard() {
        if (descriptor_ >= 0) {
            ::close(descriptor_);
            descriptor_ = -1;
        }
        if (!temporary_.empty()) {
            ::unlink(temporary_.c_str());
            temporary_.clear();
        }
    }

    std::string target_;
    std::string temporary_;
    int descriptor_ = -1;
};

// The permission bits of an existing file, kept by a file that replaces it.
std::optional<mode_t> modeOf(const std::string& path) {
    struct stat status {};
    if (::stat(path.c_str(), &status) != 0 || !S_ISREG(status.st_mode)) {
        return std::nullopt;
    }
    return status.st_mode & 07777;
}

}  // namespace

std::string PosixFileSystem::resolved(const std::string& path) {
    const fs::path exact(path);
    if (path.empty() || present(exact)) {
        return path;
    }
    const fs::path name = exact.filename();
    if (name.empty()) {
        return path;
    }
    const fs::path folder = exact.has_parent_path() ? exact.parent_path() : fs::path(".");
    std::error_code error;
    fs::directory_iterator entries(folder, error);
    if (error) {
        return path;
    }
    // The first match in name order, so that the choice among several does not depend on the folder's order.
    std::optional<std::string> match;
    for (const fs::directory_entry& entry : entries) {
        const std::string candidate = entry.path().filename().string();
        if (sameFileName(candidate, name.string()) && (!match || candidate < *match)) {
            match = candidate;
        }
    }
    if (!match) {
        return path;
    }
    return (exact.parent_path() / *match).string();
}

bool PosixFileSystem::exists(const std::string& path) const {
    return present(resolved(path));
}

bool PosixFileSystem::fileExists(const std::string& path) const {
    std::error_code error;
    return fs::is_regular_file(resolved(path), error);
}

std::optional<std::string> PosixFileSystem::existingFolder(const std::string& path) const {
    const std::string found = resolved(path);
    std::error_code error;
    if (!fs::is_directory(found, error)) {
        return std::nullopt;
    }
    return found;
}

bool PosixFileSystem::createFolder(const std::string& path) {
    if (exists(path)) {
        return false;
    }
    // One level only: a missing parent is an error. The folders made here hold keys.
    return ::mkdir(path.c_str(), 0700) == 0;
}

bool PosixFileSystem::copyFile(const std::string& from, const std::string& to) {
    const std::string source = resolved(from);
    std::error_code error;
    if (!fs::is_regular_file(source, error)) {
        return false;
    }
    const std::string target = resolved(to);
    if (fs::is_directory(fs::symlink_status(target, error))) {
        return false;
    }
    // The copy gets the source's permissions, as a key must stay private to its owner.
    WholeFile copy(target, modeOf(source));
    bool written = copy.opened();
    const bool read = written && readInPieces(source, 1 << 20, [&](std::string_view piece) {
                          written = copy.write(piece.data(), piece.size());
                          return written;
                      });
    return read && written && copy.putInPlace();
}

bool PosixFileSystem::keepCopy(const std::string& from, const std::string& to) {
    const std::string source = resolved(from);
    std::error_code error;
    if (!fs::is_regular_file(fs::symlink_status(source, error)) || exists(to)) {
        return false;
    }
    // A second name for the same file costs neither time nor space; a copy where links are not to be had.
    return ::link(source.c_str(), to.c_str()) == 0 || (errno != EEXIST && copyFile(source, to));
}

bool PosixFileSystem::removeFile(const std::string& path) {
    const std::string target = resolved(path);
    std::error_code error;
    const fs::file_status status = fs::symlink_status(target, error);
    if (!fs::exists(status) || fs::is_directory(status)) {
        return false;
    }
    return fs::remove(target, error) && !error;
}

std::vector<std::string> PosixFileSystem::listFiles(const std::string& folder, std::string_view pattern) const {
    std::vector<std::string> names;
    std::error_code error;
    fs::directory_iterator entries(resolved(folder), error);
    if (error) {
        return names;
    }
    for (const fs::directory_entry& entry : entries) {
        std::error_code entryError;
        const std::string name = entry.path().filename().string();
        if (entry.is_regular_file(entryError) && matchesPattern(name, pattern)) {
            names.push_back(name);
        }
    }
    std::sort(names.begin(), names.end());
    return names;
}

bool PosixFileSystem::rename(const std::string& from, const std::string& to) {
    const std::string source = resolved(from);
    if (!present(source) || exists(to)) {
        return false;
    }
    // RENAME_NOREPLACE closes the gap between the test above and the rename.
    if (::renameat2(AT_FDCWD, source.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) {
        return true;
    }
    if (errno != EINVAL && errno != ENOSYS) {
        return false;
    }
    std::error_code error;
    fs::rename(source, to, error);
    return !error;
}

bool PosixFileSystem::writeFile(const std::string& path, std::string_view bytes) {
    const std::string target = resolved(path);
    std::error_code error;
    if (fs::is_directory(fs::symlink_status(target, error))) {
        return false;
    }
    WholeFile file(target, modeOf(target));
    return file.write(bytes.data(), bytes.size()) && file.putInPlace();
}

std::optional<std::string> PosixFileSystem::readFile(const std::string& path) const {
    const std::string source = resolved(path);
    std::error_code error;
    if (!fs::is_regular_file(source, error)) {
        return std::nullopt;
    }
    // One read of the file's size; a file that changed meanwhile gives what it holds then.
    std::ifstream in(source, std::ios::binary | std::ios::ate);
    if (!in) {
        return std::nullopt;
    }
    const std::streamoff size = in.tellg();
    if (size < 0 || !in.seekg(0)) {
        return std::nullopt;
    }
    std::string bytes(static_cast<std::size_t>(size), '\0');
    in.read(bytes.data(), size);
    if (in.bad()) {
        return std::nullopt;
    }
    bytes.resize(static_cast<std::size_t>(in.gcount()));
    if (in && in.peek() != std::char_traits<char>::eof()) {
        bytes.append(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    return bytes;
}

bool PosixFileSystem::readInPieces(const std::string& path, std::size_t pieceSize,
                                   const std::function<bool(std::string_view)>& take) const {
    const std::string source = resolved(path);
    std::error_code error;
    if (pieceSize == 0 || !fs::is_regular_file(source, error)) {
        return false;
    }
    const int input = ::open(source.c_str(), O_RDONLY | O_CLOEXEC);
    if (input < 0) {
        return false;
    }
    std::vector<char> buffer(pieceSize);
    bool read = true;
    for (;;) {
        const ssize_t got = ::read(input, buffer.data(), buffer.size());
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got <= 0) {
            read = got == 0;
            break;
        }
        if (!take(std::string_view(buffer.data(), static_cast<std::size_t>(got)))) {
            break;
        }
    }
    ::close(input);
    return read;
}

bool PosixFileSystem::sameBytes(const std::string& path, const std::string& other) const {
    const std::string first = resolved(path);
    const std::string second = resolved(other);
    std::error_code firstError;
    std::error_code secondError;
    if (!fs::is_regular_file(first, firstError) || !fs::is_regular_file(second, secondError) ||
        fs::file_size(first, firstError) != fs::file_size(second, secondError) || firstError || secondError) {
        return false;
    }
    std::ifstream a(first, std::ios::binary);
    std::ifstream b(second, std::ios::binary);
    std::vector<char> pieceA(1 << 16);
    std::vector<char> pieceB(pieceA.size());
    while (a && b) {
        a.read(pieceA.data(), static_cast<std::streamsize>(pieceA.size()));
        b.read(pieceB.data(), static_cast<std::streamsize>(pieceB.size()));
        if (a.gcount() != b.gcount() || !std::equal(pieceA.begin(), pieceA.begin() + a.gcount(), pieceB.begin())) {
            return false;
        }
    }
    return a.eof() && b.eof() && !a.bad() && !b.bad();
}

bool PosixFileSystem::isUsersOwnFolder(const std::string& path) const {
    struct stat status {};
    if (::stat(resolved(path).c_str(), &status) != 0 || !S_ISDIR(status.st_mode)) {
        return false;
    }
    const bool othersMayReplace = (status.st_mode & S_IWOTH) != 0 && (status.st_mode & S_ISVTX) == 0;
    return status.st_uid == ::geteuid() && !othersMayReplace;
}

bool PosixFileSystem::makeExecutable(const std::string& path) {
    const std::string target = resolved(path);
    std::error_code error;
    const fs::file_status status = fs::status(target, error);
    if (error || !fs::is_regular_file(status)) {
        return false;
    }
    // Whoever may read the file may run it.
    const fs::perms current = status.permissions();
    fs::perms added = fs::perms::none;
    if ((current & fs::perms::owner_read) != fs::perms::none) {
        added |= fs::perms::owner_exec;
    }
    if ((current & fs::perms::group_read) != fs::perms::none) {
        added |= fs::perms::group_exec;
    }
    if ((current & fs::perms::others_read) != fs::perms::none) {
        added |= fs::perms::others_exec;
    }
    fs::permissions(target, added, fs::perm_options::add, error);
    return !error;
}

}  // namespace pellomir::platform::posix
