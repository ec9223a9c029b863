// What a pasted certificate request asks to be named: the DNS names and IP addresses of its
// subjectAltName extension, read from the request's DER.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace pellomir::core {

// The subjectAltName entries that the PEM certificate request `pem` asks for, in its order: "DNS:" and
// the name as the request spells it, "IP:" and the address (dotted IPv4, IPv6 in its shortest form);
// the other kinds of name are left out. An empty list for a request without a subjectAltName. Nothing
// when the text is no PEM block of a well-formed DER PKCS#10 request.
std::optional<std::vector<std::string>> requestedNamesOf(std::string_view pem);

// The 4 or 16 bytes of an IPv4 or IPv6 address text; nothing for any other text.
std::optional<std::vector<std::uint8_t>> ipAddressBytes(std::string_view text);
// The text of a 4 or 16 byte address: dotted IPv4, or IPv6 in lower case with the longest run of two or
// more zero groups left out.
std::string ipAddressText(const std::vector<std::uint8_t>& bytes);

}  // namespace pellomir::core
