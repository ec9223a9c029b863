#pragma once

#include "platform/services.h"

namespace pellomir::platform::posix {

// Opens addresses with xdg-open, the desktop's choice of browser.
class PosixShell : public Shell {
public:
    // True when the opener could be started; whether a browser showed the page is not known.
    bool openUrl(const std::string& address) override;
};

}  // namespace pellomir::platform::posix
