#pragma once

#include "platform/services.h"

namespace pellomir::platform::win32 {

// The current user's Trusted Root Certification Authorities, through the CryptoAPI. Windows asks the
// user itself before a root goes in; a "No" there is reported as refused.
class Win32TrustStore : public TrustStore {
public:
    std::vector<TrustOutcome> trustCertificateAuthority(const std::string& certificateFile,
                                                        const std::string& nickname) override;
};

}  // namespace pellomir::platform::win32
