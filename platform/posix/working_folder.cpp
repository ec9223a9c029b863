#include "platform/posix/working_folder.h"

#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <system_error>

namespace pellomir::platform::posix {
namespace fs = std::filesystem;

namespace {

std::optional<std::string> readAll(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        return std::nullopt;
    }
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (in.bad()) {
        return std::nullopt;
    }
    return bytes;
}

// Written beside the target and renamed over it, so that a failed write leaves the old file whole.
bool replaceWith(const fs::path& path, const std::string& bytes) {
    const fs::path partial = path.string() + ".partial";
    {
        std::ofstream out(partial, std::ios::binary | std::ios::trunc);
        out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        out.close();
        if (!out) {
            std::error_code ignored;
            fs::remove(partial, ignored);
            return false;
        }
    }
    std::error_code error;
    fs::rename(partial, path, error);
    if (error) {
        fs::remove(partial, error);
        return false;
    }
    return true;
}

bool writeIfMissing(const fs::path& path, const std::string& bytes) {
    std::error_code error;
    if (fs::exists(fs::symlink_status(path, error))) {
        return true;
    }
    return replaceWith(path, bytes);
}

bool sameFile(const fs::path& a, const fs::path& b) {
    std::error_code error;
    return fs::equivalent(a, b, error);
}

bool layOpensslLink(const fs::path& link, const std::string& systemOpenssl) {
    std::error_code error;
    const fs::file_status status = fs::symlink_status(link, error);
    if (fs::is_symlink(status)) {
        if (fs::read_symlink(link, error) == fs::path(systemOpenssl)) {
            return true;
        }
        // A link to where the system's openssl used to be.
        fs::remove(link, error);
    } else if (fs::exists(status)) {
        // A program of the user's own.
        return true;
    }
    fs::create_symlink(systemOpenssl, link, error);
    return !error;
}

bool layConfiguration(const fs::path& folder, const fs::path& shippedPath) {
    const fs::path laid = folder / "openssl.cnf";
    if (sameFile(laid, shippedPath)) {
        return true;
    }
    const auto shipped = readAll(shippedPath);
    if (!shipped) {
        return false;
    }
    const fs::path record = folder / kLaidConfigurationRecord;
    std::error_code error;
    if (!fs::exists(fs::symlink_status(laid, error))) {
        return replaceWith(laid, *shipped) && replaceWith(record, *shipped);
    }
    const auto current = readAll(laid);
    if (!current) {
        return false;
    }
    if (*current == *shipped) {
        return readAll(record) == shipped || replaceWith(record, *shipped);
    }
    if (readAll(record) == current) {
        return replaceWith(laid, *shipped) && replaceWith(record, *shipped);
    }
    // Edited by the user, or laid by someone else: theirs.
    return true;
}

}  // namespace

bool canMakeFilesIn(const std::string& folder) {
    std::string probe = folder + "/.pellomir-probe-XXXXXX";
    const int descriptor = ::mkstemp(probe.data());
    if (descriptor < 0) {
        return false;
    }
    ::close(descriptor);
    return ::unlink(probe.c_str()) == 0;
}

std::optional<std::string> perUserWorkingFolder(const char* xdgDataHome, const char* home) {
    if (xdgDataHome != nullptr && xdgDataHome[0] == '/') {
        return (fs::path(xdgDataHome) / "pellomir").string();
    }
    if (home != nullptr && home[0] == '/') {
        return (fs::path(home) / ".local/share/pellomir").string();
    }
    return std::nullopt;
}

std::string chooseWorkingFolder(const std::string& programFolder, bool programFolderWritable,
                                const std::optional<std::string>& perUserFolder) {
    if (programFolderWritable || !perUserFolder) {
        return programFolder;
    }
    return *perUserFolder;
}

ShippedFiles shippedFilesFor(const std::string& programFolder, const std::string& systemOpenssl) {
    // An installed program lives in <prefix>/lib/pellomir, its data in <prefix>/share/pellomir.
    const fs::path installed = fs::path(programFolder).parent_path().parent_path() / "share/pellomir/openssl.cnf";
    std::error_code error;
    const bool isInstalled = fs::is_regular_file(installed, error);
    return {systemOpenssl, (isInstalled ? installed : fs::path(programFolder) / "openssl.cnf").string()};
}

bool makeWorkingFolder(const std::string& folder) {
    const fs::path where(folder);
    std::error_code error;
    if (fs::is_directory(where, error)) {
        return true;
    }
    fs::create_directories(where.parent_path(), error);
    // Keys and requests are made here: only the user may look in.
    return ::mkdir(folder.c_str(), 0700) == 0 || fs::is_directory(where, error);
}

std::optional<std::string> layWorkingFolder(const std::string& folder, const ShippedFiles& shipped) {
    const fs::path where(folder);
    if (!makeWorkingFolder(folder)) {
        return "cannot make the folder " + folder;
    }
    if (!layOpensslLink(where / "openssl", shipped.openssl)) {
        return "cannot link " + (where / "openssl").string() + " to " + shipped.openssl;
    }
    if (!layConfiguration(where, shipped.configuration)) {
        return "cannot lay " + (where / "openssl.cnf").string() + " from " + shipped.configuration;
    }
    if (!writeIfMissing(where / "ca.db.index", "") || !writeIfMissing(where / "ca.db.serial", "01\n")) {
        return "cannot lay the CA database in " + folder;
    }
    return std::nullopt;
}

WorkingFolder prepareWorkingFolder(const std::string& programFolder, const ShippedFiles& shipped,
                                   const char* xdgDataHome, const char* home) {
    WorkingFolder working;
    working.path =
        chooseWorkingFolder(programFolder, canMakeFilesIn(programFolder), perUserWorkingFolder(xdgDataHome, home));
    // The lock comes before anything is laid, so that a second program changes nothing of the first's.
    // Its file needs the folder: only that is made first.
    if (makeWorkingFolder(working.path)) {
        working.lock = FolderLock(working.path);
    }
    if (working.lock.state() == FolderLock::State::heldByAnother ||
        working.lock.state() == FolderLock::State::notAFile) {
        return working;
    }
    working.failure = layWorkingFolder(working.path, shipped);
    return working;
}

}  // namespace pellomir::platform::posix
