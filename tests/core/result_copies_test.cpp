#include "core/result_copies.h"

// Kills a process that copies: POSIX processes.
#ifndef _WIN32

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <optional>
#include <random>
#include <string>
#include <thread>

#include "tests/support/fake_services.h"
#include "tests/support/native_services.h"
#include "tests/support/system_test_support.h"

namespace pellomir::core {
namespace {

namespace fs = std::filesystem;
using platform::HostConventions;
using platform::testing::utf8Of;
using testing::FakeWorld;

std::string bytesOf(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void writeBytes(const fs::path& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// The size of the largest file below `folder`: how far a copy into it has come, whatever names it writes.
std::uintmax_t largestFileIn(const fs::path& folder) {
    std::uintmax_t largest = 0;
    std::error_code error;
    for (auto entry = fs::recursive_directory_iterator(folder, error); !error && entry != fs::end(entry);
         entry.increment(error)) {
        std::error_code sizeError;
        const std::uintmax_t size = entry->is_regular_file(sizeError) ? entry->file_size(sizeError) : 0;
        if (!sizeError) {
            largest = std::max(largest, size);
        }
    }
    return largest;
}

// A completion killed while it copies a large server.crt over an earlier one, at a random point of the
// copy: under the result's name lies the earlier file or the whole new one, never a part, and the
// earlier one is never lost.
TEST(ResultCopies, AKilledCopyLeavesTheEarlierFileOrTheWholeNewOne) {
    platform::testing::TempFolder root;
    const fs::path programFolder = fs::path(root.path()) / "program";
    fs::create_directories(programFolder);
    std::string made(256u << 20, '\0');
    for (std::size_t i = 0; i < made.size(); ++i) {
        made[i] = static_cast<char>('A' + (i / 4093) % 26);
    }
    writeBytes(programFolder / "server.crt", made);
    const std::string earlier(3u << 20, 'e');

    std::random_device seed;
    std::mt19937_64 random(seed());
    std::uniform_int_distribution<std::uintmax_t> cutAt(earlier.size() + 1, made.size());
    for (int round = 0; round < 5; ++round) {
        const std::uintmax_t cut = cutAt(random);
        SCOPED_TRACE("round " + std::to_string(round) + ", killed once " + std::to_string(cut) + " bytes were written");
        const fs::path outputFolder = fs::path(root.path()) / ("out" + std::to_string(round));
        fs::create_directories(outputFolder);
        writeBytes(outputFolder / "server.crt", earlier);

        const pid_t child = ::fork();
        if (child == 0) {
            FakeWorld world(HostConventions::posix());
            platform::NativeFileSystem disk;
            platform::Services services{disk,        world.clock,  world.runner,   world.version,
                                        world.shell, world.random, world.hostNames, world.trust};
            RunContext run({world.window, services, world.host, utf8Of(programFolder)});
            ResultCopies copies(run, utf8Of(outputFolder));
            ::_exit(copies.copy("server.crt", "server.crt") ? 0 : 1);
        }
        // Until the copy has written that much, or has ended.
        int status = 0;
        bool ended = false;
        for (;;) {
            ended = ::waitpid(child, &status, WNOHANG) == child;
            if (ended || largestFileIn(outputFolder) >= cut) {
                break;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        if (!ended) {
            ::kill(child, SIGKILL);
            ::waitpid(child, &status, 0);
        }

        const std::string result = bytesOf(outputFolder / "server.crt");
        const bool old = result == earlier;
        EXPECT_TRUE(old || result == made) << "a result of " << result.size() << " bytes";
        std::optional<std::string> kept;
        for (const auto& entry : fs::directory_iterator(outputFolder)) {
            if (entry.is_directory() && entry.path().filename().string().starts_with("previous-") &&
                fs::exists(entry.path() / "server.crt")) {
                kept = bytesOf(entry.path() / "server.crt");
            }
        }
        if (kept) {
            EXPECT_EQ(*kept, earlier) << "previous- holds something else than the earlier result";
        }
        EXPECT_TRUE(old || kept) << "the earlier result is lost";
        if (ended && WIFEXITED(status)) {
            EXPECT_EQ(WEXITSTATUS(status), 0);
            EXPECT_EQ(result, made) << "a copy that ended well left the earlier file";
        }
        fs::remove_all(outputFolder);
    }
}

}  // namespace
}  // namespace pellomir::core

#endif
