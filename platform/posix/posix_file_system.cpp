#include "platform/posix/posix_file_system.h"

#include <fcntl.h>
#include <stdio.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <system_error>

#include "platform/file_pattern.h"

namespace pellomir::platform::posix {
namespace fs = std::filesystem;

namespace {

// Anything of that name, a dangling link included; never follows the last component.
bool present(const fs::path& path) {
    std::error_code error;
    return fs::exists(fs::symlink_status(path, error));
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
    std::error_code error;
    // create_directory makes one level only: a missing parent is an error.
    return fs::create_directory(path, error) && !error;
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
    return fs::copy_file(source, target, fs::copy_options::overwrite_existing, error) && !error;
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
    std::ofstream out(resolved(path), std::ios::binary | std::ios::trunc);
    if (!out) {
        return false;
    }
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    out.close();
    return !out.fail();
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
