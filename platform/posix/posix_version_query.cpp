#include "platform/posix/posix_version_query.h"

namespace pellomir::platform::posix {

std::optional<VersionRecord> PosixVersionQuery::windowsVersion() const {
    return std::nullopt;
}

}  // namespace pellomir::platform::posix
