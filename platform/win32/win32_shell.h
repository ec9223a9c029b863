#pragma once

#include "platform/services.h"

namespace pellomir::platform::win32 {

// Opens addresses with ShellExecuteW "open", the user's choice of browser.
class Win32Shell : public Shell {
public:
    bool openUrl(const std::string& address) override;
};

}  // namespace pellomir::platform::win32
