#include "platform/posix/posix_shell.h"

#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <thread>

#include <gtest/gtest.h>

#include "tests/support/system_test_support.h"

namespace pellomir::platform::posix {
namespace {

using testing::readText;
using testing::ScopedEnvironment;
using testing::TempFolder;

// Processes whose parent is this one, by command name.
int childrenNamed(const std::string& name) {
    int count = 0;
    for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
        const std::string stat = readText(entry.path().string() + "/stat");
        const auto open = stat.find('(');
        const auto close = stat.rfind(')');
        if (open == std::string::npos || close == std::string::npos) {
            continue;
        }
        int parent = 0;
        char state = 0;
        if (std::sscanf(stat.c_str() + close + 1, " %c %d", &state, &parent) == 2 && parent == ::getpid() &&
            stat.substr(open + 1, close - open - 1) == name) {
            ++count;
        }
    }
    return count;
}

TEST(PosixShell, HandsTheAddressToXdgOpenAsOneArgumentAndLeavesNoChildBehind) {
    TempFolder bin;
    // An xdg-open that notes its arguments, one a line.
    testing::writeText(bin.file("xdg-open"),
                       "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done > \"$0.args\"\n");
    std::filesystem::permissions(bin.file("xdg-open"), std::filesystem::perms(0755));
    ScopedEnvironment path{"PATH", bin.path() + ":/usr/bin:/bin"};

    const std::string address = "https://quillmar.example/a b?x=1&y=$HOME;`id`";
    PosixShell shell;
    EXPECT_TRUE(shell.openUrl(address));

    const std::string noted = bin.file("xdg-open.args");
    for (int tries = 0; tries < 500 && readText(noted).empty(); ++tries) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    EXPECT_EQ(readText(noted), address + "\n");
    // The opener runs detached: no child of this process is left from it, running or unreaped.
    EXPECT_EQ(childrenNamed("sh") + childrenNamed("xdg-open"), 0);
}

}  // namespace
}  // namespace pellomir::platform::posix
