// The public suffixes of the Public Suffix List ("com", "com.tw", "github.io"): names under which
// anyone may register a name of their own.
#pragma once

#include <string_view>

namespace pellomir::core {

// Whether `name` (lower case, international labels in their Unicode form) is a public suffix: a rule of
// the list names it, or a wildcard rule its parent, and no exception rule names it. A name of one label
// is one too, as the list's default rule has it.
bool isPublicSuffix(std::string_view name);

// Whether a rule of the list itself makes `name` a public suffix ("com", "com.tw", "github.io"): as
// isPublicSuffix, without the default rule, so that a single-label intranet name ("nas") is none.
bool isListedPublicSuffix(std::string_view name);

}  // namespace pellomir::core
