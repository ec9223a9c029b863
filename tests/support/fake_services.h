// Fake services for tests of core: a clock that is set and advanced by hand, a runner that records
// command lines (and can make the files a command would), an in-memory file system that can be told
// to fail, a random source that can be scripted, and the version query and shell.
#pragma once

#include <chrono>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "platform/host_conventions.h"
#include "platform/services.h"
#include "tests/support/model_window.h"

namespace pellomir::testing {

// One instant and one zone: the local and Greenwich's dates and times all follow from them, so a test
// cannot set up a local date that does not belong to its instant. Unless set, it is 2026-12-20 09:30:05
// in Taipei. The wall clock stands still; advance() moves the elapsed time of the fixed pause only.
class FakeClock : public platform::Clock {
public:
    // The clock at `local` in a zone `utcOffset` east of Greenwich (negative west of it).
    void setLocal(const platform::DateTime& local, std::chrono::minutes utcOffset) {
        reading_ = platform::readingAt(local, static_cast<int>(utcOffset.count() * 60));
    }
    void setReading(const platform::ClockReading& reading) { reading_ = reading; }

    void advance(std::chrono::milliseconds by) { now_ += by; }

    platform::ClockReading reading() const override { return reading_; }
    std::chrono::steady_clock::time_point now() const override { return now_; }

private:
    platform::ClockReading reading_ = platform::readingAt({{2026, 12, 20}, 9, 30, 5}, 8 * 3600);
    std::chrono::steady_clock::time_point now_{std::chrono::hours(1)};
};

class FakeRunner : public platform::CommandRunner {
public:
    struct Call {
        std::string prefix;
        std::string command;
    };

    // Runs when a command starts, with the call; returns the command's exit code, or nothing when the
    // user closes its console before it ends. Use it to make the files the command would make.
    std::function<std::optional<int>(const Call&)> behaviour;
    // Every start fails with this error, naming this console.
    platform::StartError startError = platform::StartError::none;
    std::string console;
    // When set, each start is noted in the window's log as "run:" and the command.
    ModelWindow* log = nullptr;

    const std::vector<Call>& calls() const { return calls_; }
    std::vector<std::string> commands() const;

    platform::StartResult start(const std::string& prefix, const std::string& command) override;

private:
    std::vector<Call> calls_;
};

// The path after `option` in a command line the runs give the runner, with the quoting of either
// host taken off; nothing when the option is not there.
std::optional<std::string> pathAfter(const std::string& command, std::string_view option);

// Files and folders in memory, named by full paths with the host's separator. Names match without
// regard to case. A path without a separator before its last part (such as "C:" or "") is a root and
// always exists.
class FakeFileSystem : public platform::FileSystem {
public:
    explicit FakeFileSystem(const platform::HostConventions& host) : host_(host) {}
    const platform::HostConventions& host() const { return host_; }

    void addFolder(const std::string& path);
    void addFile(const std::string& path, const std::string& bytes);
    // The bytes of a file, nothing when there is none.
    std::optional<std::string> contents(const std::string& path) const { return readFile(path); }
    bool isExecutable(const std::string& path) const;
    // Writes and copies to these paths fail, as on a full disk or a locked file.
    std::set<std::string> unwritable;
    // Folders that belong to another user, or that anyone may write to.
    std::set<std::string> foreignFolders;
    // Each operation that changed something, in order: "copy A -> B", "keep A -> B", "remove A",
    // "rename A -> B", "write A", "mkdir A".
    const std::vector<std::string>& operations() const { return operations_; }

    bool exists(const std::string& path) const override;
    bool fileExists(const std::string& path) const override;
    std::optional<std::string> existingFolder(const std::string& path) const override;
    bool createFolder(const std::string& path) override;
    bool copyFile(const std::string& from, const std::string& to) override;
    bool keepCopy(const std::string& from, const std::string& to) override;
    bool removeFile(const std::string& path) override;
    std::vector<std::string> listFiles(const std::string& folder, std::string_view pattern) const override;
    bool rename(const std::string& from, const std::string& to) override;
    bool writeFile(const std::string& path, std::string_view bytes) override;
    std::optional<std::string> readFile(const std::string& path) const override;
    bool readInPieces(const std::string& path, std::size_t pieceSize,
                      const std::function<bool(std::string_view)>& take) const override;
    bool sameBytes(const std::string& path, const std::string& other) const override;
    bool makeExecutable(const std::string& path) override;
    bool isUsersOwnFolder(const std::string& path) const override;

private:
    struct Node {
        std::string path;  // as first written
        bool folder = false;
        bool executable = false;
        std::string bytes;
    };
    static std::string key(std::string_view path);
    std::string parentOf(std::string_view path) const;
    bool folderExists(const std::string& path) const;
    bool mayWrite(const std::string& path) const;

    const platform::HostConventions& host_;
    std::map<std::string, Node> nodes_;
    std::vector<std::string> operations_;
};

class FakeVersionQuery : public platform::VersionQuery {
public:
    std::optional<platform::VersionRecord> record;
    std::optional<platform::VersionRecord> windowsVersion() const override { return record; }
};

class FakeShell : public platform::Shell {
public:
    std::vector<std::string> opened;
    bool succeeds = true;
    bool openUrl(const std::string& address) override {
        opened.push_back(address);
        return succeeds;
    }
};

// Gives the bytes scripted for the next calls, in order; after them, bytes that count on from 0x01
// over every call. Fails, giving nothing, while `fails` is set.
class FakeRandomSource : public platform::RandomSource {
public:
    std::deque<std::vector<std::uint8_t>> scripted;
    bool fails = false;

    std::optional<std::vector<std::uint8_t>> bytes(std::size_t count) override;

private:
    std::uint8_t next_ = 1;
};

// The ASCII forms of the international names it was taught; it refuses every other name.
class FakeHostNameEncoder : public platform::HostNameEncoder {
public:
    std::map<std::string, std::string, std::less<>> asciiForms{{"測試.example", "xn--g6w251d.example"},
                                                               {"例子.tw", "xn--fsqu00a.tw"}};
    // Names that hold no "xn--" label come back as they are.
    std::map<std::string, std::string, std::less<>> unicodeForms{{"xn--g6w251d.example", "測試.example"},
                                                                 {"xn--fsqu00a.tw", "例子.tw"}};
    std::optional<std::string> toAscii(std::string_view host) const override;
    std::optional<std::string> toUnicode(std::string_view asciiHost) const override;
};

// Records what it was asked to trust and answers with the outcomes it was given.
class FakeTrustStore : public platform::TrustStore {
public:
    struct Call {
        std::string certificateFile;
        std::string nickname;
    };
    std::vector<platform::TrustOutcome> outcomes{{platform::TrustOutcome::Store::nssDatabase,
                                                  "/home/user/.pki/nssdb",
                                                  platform::TrustOutcome::Result::added,
                                                  {}}};
    // Runs at each call, before the outcomes are given: to look at the files as they stand then.
    std::function<void(const Call&)> onCall;
    std::vector<Call> calls;
    // What holdsAnotherUnder answers, and what it was asked.
    bool another = false;
    std::vector<Call> looks;

    bool holdsAnotherUnder(const std::string& certificateFile, const std::string& nickname) override {
        looks.push_back({certificateFile, nickname});
        return another;
    }

    std::vector<platform::TrustOutcome> trustCertificateAuthority(const std::string& certificateFile,
                                                                  const std::string& nickname) override {
        calls.push_back({certificateFile, nickname});
        if (onCall) {
            onCall(calls.back());
        }
        return outcomes;
    }
};

// A runner whose commands run until they are released, so that a test can act while a run waits.
class HeldRunner : public platform::CommandRunner {
public:
    bool released = false;
    std::vector<std::string> commands;

    platform::StartResult start(const std::string&, const std::string& command) override {
        commands.push_back(command);
        return {std::make_unique<Held>(released), platform::StartError::none};
    }

private:
    class Held : public platform::RunningProcess {
    public:
        explicit Held(const bool& released) : released_(released) {}
        bool hasEnded() override { return released_; }
        std::optional<int> exitCode() const override { return released_ ? std::optional<int>(0) : std::nullopt; }
        platform::NativeWaitHandle endSignal() const override { return platform::kNoWaitHandle; }

    private:
        const bool& released_;
    };
};

// Today fixed, elapsed time real: the fixed pauses of a run pass in a real window as they would.
class RealTimeClock : public FakeClock {
public:
    std::chrono::steady_clock::time_point now() const override { return std::chrono::steady_clock::now(); }
};

// Today fixed, and every look at the clock a second later than the one before: the fixed pauses of a
// run in a real window end at once.
class HurryingClock : public FakeClock {
public:
    std::chrono::steady_clock::time_point now() const override { return now_ += std::chrono::seconds(1); }

private:
    mutable std::chrono::steady_clock::time_point now_{};
};

// Every service faked, and the services over them; the file system follows the host's conventions.
struct FakeServices {
    explicit FakeServices(const platform::HostConventions& host) : files(host) {}
    // `services` refers to the fakes of this very object.
    FakeServices(const FakeServices&) = delete;
    FakeServices& operator=(const FakeServices&) = delete;

    FakeClock clock;
    FakeRunner runner;
    FakeFileSystem files;
    FakeVersionQuery version;
    FakeShell shell;
    FakeRandomSource random;
    FakeHostNameEncoder hostNames;
    FakeTrustStore trust;
    platform::Services services{files, clock, runner, version, shell, random, hostNames, trust};
};

// Everything a core test needs, wired together: the model window over the fake clock, the fake runner
// noting its commands in the window's log, and the services bundle.
struct FakeWorld : FakeServices {
    explicit FakeWorld(const platform::HostConventions& host = platform::HostConventions::windows());

    const platform::HostConventions& host;
    ModelWindow window{&clock};
};

}  // namespace pellomir::testing
