// The host of a site address, as the output folder and the server request name it.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "platform/services.h"

namespace pellomir::core {

struct SiteHost {
    // The last part of the output folder: the host in lower case, an international name in its Unicode
    // form, made from the ASCII form so that every spelling of one site gives the same folder; the
    // characters that file systems refuse are written otherwise.
    std::string folderName;
    // The subjectAltName entry of the server request: "DNS:" and the ASCII form, or "IP:" and the address.
    std::string subjectAltName;
};

// The text with its ASCII capitals in lower case; other characters stay as they are.
std::string lowerCaseAscii(std::string_view text);

// Labels of ASCII letters, digits and '-', none empty and none beginning or ending with '-', separated
// by single dots.
bool isAsciiHostName(std::string_view name);

// An ASCII host name with its "xn--" labels decoded; the name itself when they cannot be decoded.
std::string unicodeFormOf(std::string_view asciiName, const platform::HostNameEncoder& encoder);

// Whether a DNS name in its ASCII form is wider than a site: a public suffix that a rule of the list
// names ("com", "com.tw", "github.io"), or a wildcard over any public suffix ("*.com", "*.localhost").
// Either would name every site under it, and bind the job's CA to all of them. A single-label intranet
// name ("nas", "localhost") is a site.
bool isWiderThanASite(std::string_view asciiName, const platform::HostNameEncoder& encoder);

// The host of an address: after the scheme, up to the first '/', '?' or '#', without "user@" and
// ":port"; an IPv6 address stands in brackets. Nothing when that host is empty or no well-formed
// name or address, when an international name has no ASCII form, or when it is wider than a site.
std::optional<SiteHost> siteHostOf(std::string_view address, const platform::HostNameEncoder& encoder);

// The host of a subjectAltName entry ("DNS:" or "IP:" and the host), in its ASCII form.
std::string_view hostOfEntry(std::string_view subjectAltName);

}  // namespace pellomir::core
