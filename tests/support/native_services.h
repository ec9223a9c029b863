// The services of the host the tests are built for.
#pragma once

#ifdef _WIN32
#include "platform/win32/win32_services.h"
#else
#include "platform/posix/posix_services.h"
#endif

namespace pellomir::platform {

#ifdef _WIN32
using NativeServices = win32::Win32Services;
using NativeFileSystem = win32::Win32FileSystem;
#else
using NativeServices = posix::PosixServices;
using NativeFileSystem = posix::PosixFileSystem;
#endif

}  // namespace pellomir::platform
