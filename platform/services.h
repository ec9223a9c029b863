// The services that the runs need from the host. Every operation reports failure by value; none throws.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/dates.h"

namespace pellomir::platform {

// Something a wait can sleep on besides window events: a file descriptor on POSIX, a HANDLE on Win32.
using NativeWaitHandle = std::intptr_t;
inline constexpr NativeWaitHandle kNoWaitHandle = -1;

// The window's event processing, as the waits use it.
class EventPump {
public:
    virtual ~EventPump() = default;
    // Handles every window event that is waiting (a click may run a whole handler), then returns.
    virtual void processPendingEvents() = 0;
    // Sleeps until a window event is waiting, `wake` is signalled (readable), or `limit` has passed.
    // With no limit there is no timer: nothing wakes the sleep but an event or `wake`. A wake handle
    // stays signalled until its cause is dealt with, so a signal that came before the sleep ends it.
    virtual void waitForEvents(std::optional<std::chrono::milliseconds> limit, NativeWaitHandle wake) = 0;
    // True once the window has been closed: a waiting run must stop using it.
    virtual bool windowGone() const = 0;
};

class Clock {
public:
    virtual ~Clock() = default;
    // The current instant and the local zone's offset at it, read together. A step that needs both the
    // local and Greenwich's date derives them from one reading (localDateOf, utcDateOf).
    virtual ClockReading reading() const = 0;
    virtual std::chrono::steady_clock::time_point now() const = 0;  // monotonic, for the fixed pause
};

// File names are matched without regard to case: where a path's exact last component is missing,
// a file of that name in another case is used instead.
class FileSystem {
public:
    virtual ~FileSystem() = default;
    virtual bool exists(const std::string& path) const = 0;      // anything of that name, folders included
    virtual bool fileExists(const std::string& path) const = 0;  // a file; a folder does not count
    // The path of the folder of that name as it is spelt on disk, its last part found in any case;
    // nothing when no folder of that name exists.
    virtual std::optional<std::string> existingFolder(const std::string& path) const = 0;
    virtual bool createFolder(const std::string& path) = 0;  // one level; the parent must exist
    // Replaces `to` whole: `to` holds its earlier file or the complete copy at every moment, also when
    // the program is killed during the copy or the disk fills up.
    virtual bool copyFile(const std::string& from, const std::string& to) = 0;
    // Puts the bytes of `from` at `to` too, leaving `from` as it is (a second name for the same file
    // where the file system has them); fails when `to` exists.
    virtual bool keepCopy(const std::string& from, const std::string& to) = 0;
    virtual bool removeFile(const std::string& path) = 0;
    // Names (not paths) of the files in `folder` that match `pattern` ('*' any run, '?' one character).
    virtual std::vector<std::string> listFiles(const std::string& folder, std::string_view pattern) const = 0;
    virtual bool rename(const std::string& from, const std::string& to) = 0;      // fails when `to` exists
    virtual bool writeFile(const std::string& path, std::string_view bytes) = 0;  // replaces the file whole
    // A script for the host's command interpreter, given as UTF-8, in the code page the interpreter
    // reads scripts in: as it is on POSIX; on Windows cmd.exe reads a batch file in its console's
    // code page, the OEM one when the user starts it, and a character it lacks becomes '?'.
    virtual bool writeScript(const std::string& path, std::string_view utf8) { return writeFile(path, utf8); }
    virtual std::optional<std::string> readFile(const std::string& path) const = 0;
    // Hands the file's bytes to `take` from its start, in pieces of at most `pieceSize` bytes (an empty
    // file gives none), so that a file of any size is read in little memory; stops early, still
    // succeeding, once `take` returns false. False when the file cannot be opened or a read fails.
    virtual bool readInPieces(const std::string& path, std::size_t pieceSize,
                              const std::function<bool(std::string_view)>& take) const = 0;
    // True when both are files holding the same bytes, read side by side in pieces.
    virtual bool sameBytes(const std::string& path, const std::string& other) const = 0;
    virtual bool makeExecutable(const std::string& path) = 0;
    // Whether an existing folder is the user's own, fit to hold keys: its owner is the user who runs the
    // program, and no one else may put or replace files in it (a folder that everyone may write to
    // counts only with the sticky bit, which keeps each user to their own files).
    virtual bool isUsersOwnFolder(const std::string& path) const = 0;
};

enum class StartError {
    none,
    noConsole,    // no terminal (console window) could be found to show the command in
    cannotStart,  // the interpreter or the console could not be started, or ended before the command ran
};

class RunningProcess {
public:
    virtual ~RunningProcess() = default;
    // True once the command has ended (after a failure: once its console is closed), whatever its code.
    virtual bool hasEnded() = 0;
    // The command's exit code (128 + signal for a command ended by a signal), once it is known.
    virtual std::optional<int> exitCode() const = 0;
    // True when it ended without the command ever starting: the console could not run it.
    virtual bool neverStarted() const { return false; }
    // True when the command's console was closed while the command ran: the command never came to an
    // end of its own, and its exit code, if any, is not one it chose.
    virtual bool consoleClosed() const { return false; }
    // Signalled when hasEnded() has something new to find, so that a wait can sleep on it;
    // kNoWaitHandle when there is none.
    virtual NativeWaitHandle endSignal() const = 0;
};

struct StartResult {
    StartResult(std::unique_ptr<RunningProcess> started, StartError startError, std::string consoleCommand = {})
        : process(std::move(started)), error(startError), console(std::move(consoleCommand)) {}

    std::unique_ptr<RunningProcess> process;  // null when the start failed
    StartError error = StartError::none;
    // The console command that was tried, for telling the user which one failed.
    std::string console;
};

// Starts `prefix`, one blank and `command` in a visible console window that the user types into.
class CommandRunner {
public:
    virtual ~CommandRunner() = default;
    virtual StartResult start(const std::string& prefix, const std::string& command) = 0;
};

// The Windows version record as far as the Windows name needs it.
struct VersionRecord {
    std::uint32_t platformId = 0;
    std::uint32_t majorVersion = 0;
    std::uint32_t minorVersion = 0;
    std::string csdVersion;  // service-pack text
};

class VersionQuery {
public:
    virtual ~VersionQuery() = default;
    // Nothing where there is no Windows to ask, or the query failed.
    virtual std::optional<VersionRecord> windowsVersion() const = 0;
};

class Shell {
public:
    virtual ~Shell() = default;
    // Opens a web page address in the user's browser.
    virtual bool openUrl(const std::string& address) = 0;
};

// Random bytes from the operating system's own source, for certificate serial numbers.
class RandomSource {
public:
    virtual ~RandomSource() = default;
    // `count` bytes, or nothing when the source failed.
    virtual std::optional<std::vector<std::uint8_t>> bytes(std::size_t count) = 0;
};

// International host names in their ASCII (punycode) form, as certificates carry them, and back.
class HostNameEncoder {
public:
    virtual ~HostNameEncoder() = default;
    // The ASCII form of a UTF-8 host name; nothing when it is no valid international name.
    virtual std::optional<std::string> toAscii(std::string_view host) const = 0;
    // The UTF-8 form of an ASCII host name, its "xn--" labels decoded; nothing when one cannot be.
    virtual std::optional<std::string> toUnicode(std::string_view asciiHost) const = 0;
};

// How adding a CA certificate to one of the user's trust stores went.
struct TrustOutcome {
    enum class Store {
        windowsUserRoot,  // the current user's Trusted Root Certification Authorities
        nssDatabase,      // ~/.pki/nssdb (Chromium and most desktop programs), and the snap Chromium's
        firefoxProfile,   // the database of one Firefox profile
    };
    enum class Result {
        added,           // and every other certificate of its name is gone
        alreadyTrusted,  // this very certificate was there under its name, alone, and was left as it was
        refused,         // the user said no to the system's own confirmation
        toolMissing,     // the program that writes the store is not installed
        failed,
    };
    Store store;
    std::string location;  // the store's folder; empty for the Windows store
    Result result;
    std::string detail;  // for a failure: what the system or the tool said
};

// The user's own stores of trusted certificate authorities, which the browsers read. Nothing here needs
// an administrator. A store holds at most one certificate under a name: trusting a CA replaces every
// other one of its name.
class TrustStore {
public:
    virtual ~TrustStore() = default;
    // Whether one of the stores holds a certificate other than the one in the PEM file `certificateFile`
    // under `nickname`, which trusting it would replace.
    virtual bool holdsAnotherUnder(const std::string& certificateFile, const std::string& nickname) = 0;
    // Puts the CA certificate in the PEM file `certificateFile` into each of the user's stores as the one
    // certificate named `nickname` there, and says how it went in each.
    virtual std::vector<TrustOutcome> trustCertificateAuthority(const std::string& certificateFile,
                                                                const std::string& nickname) = 0;
};

struct Services {
    FileSystem& files;
    Clock& clock;
    CommandRunner& runner;
    VersionQuery& version;
    Shell& shell;
    RandomSource& random;
    HostNameEncoder& hostNames;
    TrustStore& trust;
};

}  // namespace pellomir::platform
