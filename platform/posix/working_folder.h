// Where the working files live: the program's own folder when files can be made in it (a build's
// bin/, an unpacked folder), and a folder of the user's otherwise (an installed program, whose folder
// is read-only). Either way the folder is laid as the build lays a program folder before first use.
#pragma once

#include <optional>
#include <string>

#include "platform/folder_lock.h"

namespace pellomir::platform::posix {

// Whether files can be made in `folder`: a probe file is made and removed again. Unlike the permission
// bits, which root ignores, this answers what a run will find.
bool canMakeFilesIn(const std::string& folder);

// $XDG_DATA_HOME/pellomir, or $HOME/.local/share/pellomir where XDG_DATA_HOME is unset, empty or not an
// absolute path; nothing without a home either.
std::optional<std::string> perUserWorkingFolder(const char* xdgDataHome, const char* home);

// The program folder when files can be made in it; the per-user folder otherwise, when there is one.
std::string chooseWorkingFolder(const std::string& programFolder, bool programFolderWritable,
                                const std::optional<std::string>& perUserFolder);

// What the program brings for a working folder.
struct ShippedFiles {
    std::string openssl;        // the system's openssl, which the link in the working folder points to
    std::string configuration;  // the openssl.cnf the program ships
};

// The openssl.cnf an installed program ships (share/pellomir/ of its prefix) when it is there, else the
// one in the program folder, where a build lays it.
ShippedFiles shippedFilesFor(const std::string& programFolder, const std::string& systemOpenssl);

// The copy of the openssl.cnf last laid, kept beside it: a configuration that still equals it is an
// unchanged older copy and is replaced by the shipped one; one that differs was edited and is kept.
inline constexpr const char* kLaidConfigurationRecord = ".openssl.cnf.laid";

// Lays into `folder`, made if missing (private to the user when made here): the openssl link, unless
// a file of the user's stands there; openssl.cnf where it is missing or an unchanged older copy; the
// CA database files only where they are missing, so it is never reset. Nothing is laid over a file
// from the same source. Returns what failed, nothing when all went well.
std::optional<std::string> layWorkingFolder(const std::string& folder, const ShippedFiles& shipped);

// Makes `folder` when it is missing, private to the user, with its parents. False when there is no
// folder of that name afterwards.
bool makeWorkingFolder(const std::string& folder);

struct WorkingFolder {
    std::string path;
    std::optional<std::string> failure;  // what could not be laid
    // Held for the program's life. Held by another program: nothing was laid, and this one must end.
    FolderLock lock;
};

// Chooses the working folder for a program in `programFolder`, takes its lock, made first when the
// folder is missing, and lays it unless another program holds the lock.
WorkingFolder prepareWorkingFolder(const std::string& programFolder, const ShippedFiles& shipped,
                                   const char* xdgDataHome, const char* home);

}  // namespace pellomir::platform::posix
