// One of each Win32 service, owned together, and the bundle the runs take.
#pragma once

#include <string>

#include "platform/services.h"
#include "platform/win32/win32_clock.h"
#include "platform/win32/win32_file_system.h"
#include "platform/win32/win32_host_name_encoder.h"
#include "platform/win32/win32_random_source.h"
#include "platform/win32/win32_runner.h"
#include "platform/win32/win32_shell.h"
#include "platform/win32/win32_trust_store.h"
#include "platform/win32/win32_version_query.h"

namespace pellomir::platform::win32 {

struct Win32Services {
    // Commands start in `programFolder`.
    explicit Win32Services(std::string programFolder) : runner(std::move(programFolder)) {}
    Win32Services(const Win32Services&) = delete;
    Win32Services& operator=(const Win32Services&) = delete;

    Win32FileSystem files;
    Win32Clock clock;
    Win32Runner runner;
    Win32VersionQuery version;
    Win32Shell shell;
    Win32RandomSource random;
    Win32HostNameEncoder hostNames;
    Win32TrustStore trust;
    Services services{files, clock, runner, version, shell, random, hostNames, trust};
};

}  // namespace pellomir::platform::win32
