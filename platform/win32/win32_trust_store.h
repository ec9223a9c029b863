#pragma once

#include "platform/services.h"

namespace pellomir::platform::win32 {

// The current user's Trusted Root Certification Authorities, through the CryptoAPI, where a CA's name
// is its friendly name. Windows asks the user itself before a root goes in; a "No" there is reported as
// refused.
class Win32TrustStore : public TrustStore {
public:
    bool holdsAnotherUnder(const std::string& certificateFile, const std::string& nickname) override;
    std::vector<TrustOutcome> trustCertificateAuthority(const std::string& certificateFile,
                                                        const std::string& nickname) override;
};

}  // namespace pellomir::platform::win32
