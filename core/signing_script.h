// What a job writes beside the tool: the signing script the user runs, the serial it signs with, and
// the job's configuration that names the site in the server request and certificate and binds the CA
// to those names.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/dates.h"
#include "platform/host_conventions.h"

namespace pellomir::core {

// The signing script: from its own folder it signs server.csr with ca.key and ca.crt into server.crt,
// from the first second of `startUtc` to the last second of `end`, both in UTC, with a fresh random
// serial at each run. When one of those three files is missing or empty it runs nothing; when that or
// the signing fails its window stays open with the reason until a key is pressed. Without an end date
// only the lines before the checks are there.
std::string signingScript(const platform::HostConventions& host, const platform::Date& startUtc,
                          const std::optional<platform::Date>& end);

// How the user runs the script: on Windows it is double-clicked, so its path; elsewhere the command to
// type in a terminal.
std::string scriptCommand(const platform::HostConventions& host, const std::string& scriptPath);

// How the user is asked to run the script: the status line and the message box.
struct SigningPrompt {
    std::string status;
    std::string message;
};
SigningPrompt signingPrompt(const platform::HostConventions& host, const std::string& scriptPath);

// Random bytes for one serial: 128 bits, twice what strict clients ask for.
inline constexpr std::size_t kSerialBytes = 16;
// The serial file's text for `random`: upper-case hex and a line feed. The top bit is cleared so that
// the serial stays a positive number, and an all-zero draw becomes 1, since a serial is never zero.
// Nothing for fewer than 8 bytes (64 bits).
std::optional<std::string> serialFileText(std::vector<std::uint8_t> random);

// Which request command reads the host configuration next: the CA's self-signed certificate or the
// server request.
enum class RequestFor { ca, server };

// The Common Name that Enter gives a request for the host of `subjectAltName`: the server's is its host,
// the CA's a name of its own, so that the server certificate's issuer differs from its subject.
std::string defaultCommonName(std::string_view subjectAltName, RequestFor request);
// The longest Common Name openssl.cnf takes (commonName_max).
inline constexpr std::size_t kCommonNameLimit = 64;

// The permitted subtree of a name-constraints extension that covers the subjectAltName entry `name`
// and no other name: a DNS name with its subdomains (a wildcard's base name, which it covers), an
// address as its single address. Nothing for an entry of another kind.
std::optional<std::string> permittedSubtreeOf(std::string_view name);

// The job's own part of the configuration, LF line ends: the subjectAltName entries ("DNS:…" or
// "IP:…", as the entry checks made them) for the server request that the job makes, and for the server
// certificate that the signing makes, whichever request it signs; the CA's name constraints, which let
// it sign for these names alone; the Common Name offered at Enter (none when empty, or longer than
// openssl.cnf takes, which would refuse it at every Enter); and, for names that are addresses alone,
// the signing's policy that leaves the request's Common Name out of the certificate.
std::string hostConfig(const std::vector<std::string>& subjectAltNames, std::string_view commonName = {});

}  // namespace pellomir::core
