// The OpenSSL command lines of the runs, spelled by the host's conventions. The tool is named by its
// path in the program folder, through the host's quoting, so a folder with a blank stays one piece; the
// files it reads and writes are named relative to the program folder, where every command runs.
#pragma once

#include <string>
#include <string_view>
#include <utility>

#include "core/file_names.h"
#include "platform/dates.h"
#include "platform/host_conventions.h"
#include "platform/services.h"

namespace pellomir::core {

// The interpreter prefix for the host and the Windows version it runs on.
std::string interpreterPrefix(const platform::HostConventions& host, const platform::VersionQuery& version);

// The -days of the self-signed CA certificate made at `now`: from Greenwich's date at `now` to the
// expiry date, and one more. The server certificates it signs end at 23:59:59Z of the expiry date; the
// CA ends these days after `now`, which is no earlier than 00:00:00Z of Greenwich's date, so it ends at
// 00:00:00Z of the day after the expiry date or later, in every zone and at every hour.
long caValidityDays(const platform::ClockReading& now, const platform::Date& expiry);

class CommandLines {
public:
    CommandLines(const platform::HostConventions& host, std::string programFolder)
        : host_(host), programFolder_(std::move(programFolder)) {}

    // A pass-phrase protected RSA key of `keyLength` bits into `keyFile` of the program folder.
    std::string newKey(std::string_view keyFile, std::string_view keyLength) const;
    // The self-signed certificate ca.crt for ca.key, valid for `days` from the moment it is made.
    std::string selfSignedCertificate(long days) const;
    // The request server.csr for server.key.
    std::string serverRequest() const;
    // server.pfx of server.cer, server.key and ca.crt as its chain, for Windows' certificate import and
    // IIS. `friendlyName` names it in the Windows certificate store; it is left out unless it is a plain
    // DNS name or IP address, which needs no quoting on either host.
    std::string serverPfx(std::string_view friendlyName) const;
    // client.pfx of ca.crt and ca.key, the client certificate with its key as browsers import it, made
    // and named like server.pfx.
    std::string clientPfx(std::string_view friendlyName) const;

    // A command's name for the user: the tool and its first word ("openssl req"); for a command that
    // is not one of these, its first word.
    std::string nameOf(std::string_view command) const;

private:
    std::string tool() const;
    std::string path(std::string_view name) const;
    std::string pfxExport(std::string_view certificate, std::string_view key, std::string_view chain,
                          std::string_view friendlyName, std::string_view pfx) const;

    const platform::HostConventions& host_;
    std::string programFolder_;
};

}  // namespace pellomir::core
