#pragma once

#include <optional>
#include <string>
#include <vector>

#include "platform/services.h"

namespace pellomir::platform::posix {

// The NSS databases of the user's home: ~/.pki/nssdb (Chromium and most desktop programs) and each
// Firefox profile's, written with NSS's certutil.
class PosixTrustStore : public TrustStore {
public:
    // The stores under `home`; without one, under $HOME as it is at the adding.
    explicit PosixTrustStore(std::optional<std::string> home = std::nullopt) : home_(std::move(home)) {}

    std::vector<TrustOutcome> trustCertificateAuthority(const std::string& certificateFile,
                                                        const std::string& nickname) override;

    // The Firefox profile folders under `home`: those profiles.ini names and those that hold a
    // cert9.db, each once, sorted.
    static std::vector<std::string> firefoxProfiles(const std::string& home);

private:
    std::optional<std::string> home_;
};

}  // namespace pellomir::platform::posix
