// One of each POSIX service, owned together, and the bundle the runs take.
#pragma once

#include <string>

#include "platform/posix/posix_clock.h"
#include "platform/posix/posix_file_system.h"
#include "platform/posix/posix_host_name_encoder.h"
#include "platform/posix/posix_random_source.h"
#include "platform/posix/posix_runner.h"
#include "platform/posix/posix_shell.h"
#include "platform/posix/posix_trust_store.h"
#include "platform/posix/posix_version_query.h"
#include "platform/services.h"

namespace pellomir::platform::posix {

struct PosixServices {
    // Commands start in `programFolder`, through the command wrapper beside this program unless
    // another is named.
    explicit PosixServices(std::string programFolder, std::string wrapper = PosixRunner::wrapperBesideThisProgram())
        : runner(std::move(programFolder), std::move(wrapper)) {}
    PosixServices(const PosixServices&) = delete;
    PosixServices& operator=(const PosixServices&) = delete;

    PosixFileSystem files;
    PosixClock clock;
    PosixRunner runner;
    PosixVersionQuery version;
    PosixShell shell;
    PosixRandomSource random;
    PosixHostNameEncoder hostNames;
    PosixTrustStore trust;
    Services services{files, clock, runner, version, shell, random, hostNames, trust};
};

}  // namespace pellomir::platform::posix
