// Files over std::filesystem. Names are matched without regard to case, as on the Windows file
// systems the runs were written for: where the exact last component of a path is missing, an entry
// of the same name in another case is used.
#pragma once

#include "platform/services.h"

namespace pellomir::platform::posix {

class PosixFileSystem : public FileSystem {
public:
    bool exists(const std::string& path) const override;
    bool fileExists(const std::string& path) const override;
    std::optional<std::string> existingFolder(const std::string& path) const override;
    bool createFolder(const std::string& path) override;
    bool copyFile(const std::string& from, const std::string& to) override;
    bool keepCopy(const std::string& from, const std::string& to) override;
    bool removeFile(const std::string& path) override;
    std::vector<std::string> listFiles(const std::string& folder, std::string_view pattern) const override;
    bool rename(const std::string& from, const std::string& to) override;
    bool writeFile(const std::string& path, std::string_view bytes) override;
    std::optional<std::string> readFile(const std::string& path) const override;
    bool readInPieces(const std::string& path, std::size_t pieceSize,
                      const std::function<bool(std::string_view)>& take) const override;
    bool sameBytes(const std::string& path, const std::string& other) const override;
    bool makeExecutable(const std::string& path) override;
    // A folder created here is the user's alone (0700): it is made to hold keys.
    bool isUsersOwnFolder(const std::string& path) const override;

    // The path as it exists on disk: `path` itself, or its folder and an entry whose name differs only
    // in case; `path` unchanged when neither exists.
    static std::string resolved(const std::string& path);
};

}  // namespace pellomir::platform::posix
