#include "core/signing_script.h"

#include <gtest/gtest.h>

namespace pellomir::core {
namespace {

TEST(HostConfig, SectionCarriesTheSubjectAltNameEntry) {
    EXPECT_EQ(hostConfig("DNS:xn--g6w251d.example"),
              "[ server_request_extensions ]\nsubjectAltName = DNS:xn--g6w251d.example\n");
    EXPECT_EQ(hostConfig(""), "[ server_request_extensions ]\n") << "without an entry the section stands alone";
}

}  // namespace
}  // namespace pellomir::core
