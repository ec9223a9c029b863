#pragma once

#include <optional>
#include <string>
#include <vector>

#include "platform/services.h"

namespace pellomir::platform::posix {

// The NSS databases of the user's home, written with NSS's certutil: ~/.pki/nssdb (Chromium and most
// desktop programs), the snap Chromium's where it is installed, and each Firefox profile's.
class PosixTrustStore : public TrustStore {
public:
    // The stores under `home`, with `configHome` as its $XDG_CONFIG_HOME (by default `home`/.config);
    // without a home, under $HOME and $XDG_CONFIG_HOME as they are at the adding.
    explicit PosixTrustStore(std::optional<std::string> home = std::nullopt,
                             std::optional<std::string> configHome = std::nullopt)
        : home_(std::move(home)), configHome_(std::move(configHome)) {}

    bool holdsAnotherUnder(const std::string& certificateFile, const std::string& nickname) override;
    std::vector<TrustOutcome> trustCertificateAuthority(const std::string& certificateFile,
                                                        const std::string& nickname) override;

    // The folders where Firefox keeps its profiles, each with a profiles.ini: the classic one, the XDG
    // one, the snap's and the Flatpak's two.
    static std::vector<std::string> firefoxFolders(const std::string& home, const std::string& configHome);
    // The Firefox profile folders of those: those their profiles.ini names and those that hold a
    // cert9.db, each once, sorted.
    static std::vector<std::string> firefoxProfiles(const std::string& home, const std::string& configHome);

private:
    struct Place {
        TrustOutcome::Store store;
        std::string folder;
    };
    std::vector<Place> stores() const;

    std::optional<std::string> home_;
    std::optional<std::string> configHome_;
};

}  // namespace pellomir::platform::posix
