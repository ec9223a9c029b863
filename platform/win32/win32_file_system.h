// Files over the wide-character Win32 API: paths are UTF-8 inside the program and UTF-16 at the
// system, so folders named in Chinese work whatever the ANSI code page. The system itself matches
// names without regard to case.
#pragma once

#include "platform/services.h"

namespace pellomir::platform::win32 {

class Win32FileSystem : public FileSystem {
public:
    bool exists(const std::string& path) const override;
    bool fileExists(const std::string& path) const override;
    // The file system itself matches names without regard to case: the path as given names the folder.
    std::optional<std::string> existingFolder(const std::string& path) const override;
    bool createFolder(const std::string& path) override;
    bool copyFile(const std::string& from, const std::string& to) override;
    bool keepCopy(const std::string& from, const std::string& to) override;
    bool removeFile(const std::string& path) override;
    std::vector<std::string> listFiles(const std::string& folder, std::string_view pattern) const override;
    bool rename(const std::string& from, const std::string& to) override;
    bool writeFile(const std::string& path, std::string_view bytes) override;
    bool writeScript(const std::string& path, std::string_view utf8) override;
    std::optional<std::string> readFile(const std::string& path) const override;
    bool readInPieces(const std::string& path, std::size_t pieceSize,
                      const std::function<bool(std::string_view)>& take) const override;
    bool sameBytes(const std::string& path, const std::string& other) const override;
    // Windows runs a .bat by its name: there is nothing to mark.
    bool makeExecutable(const std::string& path) override;
    // The folder's owner, as its security descriptor names it, is the user of the program's token.
    bool isUsersOwnFolder(const std::string& path) const override;
};

}  // namespace pellomir::platform::win32
