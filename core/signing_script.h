// The two files the server branch writes beside the tool: the signing script the user runs, and the
// one-section configuration that gives the server request the site's host as subjectAltName.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "platform/dates.h"
#include "platform/host_conventions.h"

namespace pellomir::core {

// The signing script: it signs server.csr with ca.key and ca.crt into server.crt, from the first second
// of `startUtc` to the last second of `end`, both in UTC. Without an end date only the lines before the
// signing command are there.
std::string signingScript(const platform::HostConventions& host, const platform::Date& startUtc,
                          const std::optional<platform::Date>& end);

// The configuration section for the server request, LF line ends, with the host's subjectAltName entry
// ("DNS:…" or "IP:…", as the entry checks made it).
std::string hostConfig(std::string_view subjectAltName);

}  // namespace pellomir::core
