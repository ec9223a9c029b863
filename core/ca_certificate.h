// What a certificate says about itself as a CA: whether it is one, until when it is valid, and which
// names it may sign for, read from its DER.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/dates.h"

namespace pellomir::core {

// A subtree of a name-constraints extension: "DNS:" and a domain, "IP:" and an address with its mask
// ("IP:10.0.0.1/255.255.255.255"), or "other" for a kind of name this program does not sign.
struct CaCertificate {
    bool isCa = false;  // basicConstraints with cA true
    platform::DateTime notAfterUtc;
    bool constrained = false;  // a name-constraints extension is there
    std::vector<std::string> permitted;
    std::vector<std::string> excluded;
};

// The facts of the first PEM certificate in `pem`; nothing when it is no well-formed X.509 certificate.
std::optional<CaCertificate> caCertificateOf(std::string_view pem);

// Whether the CA's name constraints let it sign the subjectAltName entry `entry` ("DNS:…", a wildcard
// included, or "IP:…"): a CA without constraints, or without a permitted subtree of that kind, does not,
// since it could sign any name of that kind.
bool permitsName(const CaCertificate& ca, std::string_view entry);

// The names the CA permits as a user reads them: each DNS subtree's domain and each single address,
// in their order; the subtrees that only close a kind of name (".invalid", an address's own dotted
// form as a DNS name) are left out.
std::vector<std::string> permittedNamesOf(const CaCertificate& ca);

}  // namespace pellomir::core
