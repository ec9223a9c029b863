/*
 * Stands in for processes, files, random bytes and host names in memory, so that a test decides
 * what each of them answers. FakeRunner records a command and hands it to the test's `behaviour`,
 * whose result becomes the exit code of a process that has already ended. FakeFileSystem keeps
 * files and folders in one map from a case-folded path to a node. Copies, writes, renames and
 * removals are also listed in operations_, while addFolder and addFile set the scene without an
 * entry there. FakeWorld joins the runner to the window's log, so commands and window changes
 * stand in one order.
 */
#include "tests/support/fake_services.h"

#include <algorithm>

#include "platform/file_pattern.h"
#include "tests/support/model_window.h"

namespace pellomir::testing {
namespace {

// Ends as soon as it starts, with the code its behaviour gave; without one, its console was closed.
class FakeProcess : public platform::RunningProcess {
public:
    explicit FakeProcess(std::optional<int> exitCode) : exitCode_(exitCode) {}

    bool hasEnded() override { return true; }
    std::optional<int> exitCode() const override { return exitCode_; }
    bool consoleClosed() const override { return !exitCode_; }
    // There is nothing to wait on, since hasEnded() is true from the start.
    platform::NativeWaitHandle endSignal() const override { return platform::kNoWaitHandle; }

private:
    std::optional<int> exitCode_;
};

}  // namespace

std::vector<std::string> FakeRunner::commands() const {
    std::vector<std::string> commands;
    for (const Call& call : calls_) {
        commands.push_back(call.command);
    }
    return commands;
}

// The call is recorded and logged before startError is looked at, so a start that fails still
// shows in calls() and in the log. `behaviour` does not run for a failed start and so makes no
// files then.
platform::StartResult FakeRunner::start(const std::string& prefix, const std::string& command) {
    calls_.push_back({prefix, command});
    if (log) {
        log->note("run:" + command);
    }
    if (startError != platform::StartError::none) {
        return {nullptr, startError, console};
    }
    // Without a `behaviour` the command ends with code 0. An empty result from `behaviour` is
    // passed on as it is, and FakeProcess reports it as a closed console.
    const std::optional<int> exitCode = behaviour ? behaviour(calls_.back()) : 0;
    return {std::make_unique<FakeProcess>(exitCode), platform::StartError::none};
}

// Folds the ASCII letters A to Z only: "C:\Certs\A.CRT" becomes "c:\certs\a.crt". The bytes of
// other UTF-8 characters lie outside that range and stay as they are. A lookup in nodes_ must use
// this key, because the path as written is kept in the node alone.
std::string FakeFileSystem::key(std::string_view path) {
    std::string folded(path);
    for (char& c : folded) {
        if (c >= 'A' && c <= 'Z') {
            c = static_cast<char>(c - 'A' + 'a');
        }
    }
    return folded;
}

// Cuts at the last separator and drops it: "C:\a\b.txt" gives "C:\a", and "C:" gives an empty
// string, which folderExists() takes for a root.
std::string FakeFileSystem::parentOf(std::string_view path) const {
    const auto last = path.rfind(host_.separator);
    return last == std::string_view::npos ? std::string() : std::string(path.substr(0, last));
}

bool FakeFileSystem::folderExists(const std::string& path) const {
    if (path.empty() || path.find(host_.separator) == std::string::npos) {
        return true;  // a root
    }
    const auto found = nodes_.find(key(path));
    return found != nodes_.end() && found->second.folder;
}

// A write needs a path not listed in `unwritable`, a parent folder that exists, and no folder of
// the same name in the way. An existing file is no obstacle here; keepCopy() and rename() check
// for one themselves.
bool FakeFileSystem::mayWrite(const std::string& path) const {
    for (const std::string& blocked : unwritable) {
        if (key(blocked) == key(path)) {
            return false;
        }
    }
    return folderExists(parentOf(path)) && !(nodes_.contains(key(path)) && nodes_.at(key(path)).folder);
}

void FakeFileSystem::addFolder(const std::string& path) {
    std::string parent = parentOf(path);
    // Climbs until it meets a folder that exists or a root. For "C:\a\b\c" in an empty file system
    // it adds "C:\a", then "C:\a\b", and stops at "C:", which has no node of its own.
    if (!parent.empty() && parent.find(host_.separator) != std::string::npos && !folderExists(parent)) {
        addFolder(parent);
    }
    nodes_[key(path)] = Node{path, true, false, {}};
}

// Makes missing parents and replaces a file of the same name. `unwritable` is not consulted, so a
// test can place a file that the program then fails to overwrite.
void FakeFileSystem::addFile(const std::string& path, const std::string& bytes) {
    const std::string parent = parentOf(path);
    if (!folderExists(parent)) {
        addFolder(parent);
    }
    nodes_[key(path)] = Node{path, false, false, bytes};
}

bool FakeFileSystem::isExecutable(const std::string& path) const {
    const auto found = nodes_.find(key(path));
    return found != nodes_.end() && found->second.executable;
}

// The second test is for roots, which exist without a node.
bool FakeFileSystem::exists(const std::string& path) const {
    return nodes_.contains(key(path)) || folderExists(path);
}

bool FakeFileSystem::fileExists(const std::string& path) const {
    const auto found = nodes_.find(key(path));
    return found != nodes_.end() && !found->second.folder;
}

std::optional<std::string> FakeFileSystem::existingFolder(const std::string& path) const {
    if (!folderExists(path)) {
        return std::nullopt;
    }
    const auto found = nodes_.find(key(path));
    if (found == nodes_.end()) {
        return path;  // a root
    }
    // The folder as given, with the last part spelt as the folder was made.
    const std::string& stored = found->second.path;
    // The 1 skips the separator: for a stored "C:\Work\Certs" the parent has 7 characters, so the
    // name starts at 8 and is "Certs". The parent keeps the caller's spelling.
    return host_.join(parentOf(path), stored.substr(parentOf(stored).size() + 1));
}

// Makes one level only: it fails when the parent is missing, or when a file or folder already has
// the name.
bool FakeFileSystem::createFolder(const std::string& path) {
    if (exists(path) || !folderExists(parentOf(path))) {
        return false;
    }
    nodes_[key(path)] = Node{path, true, false, {}};
    operations_.push_back("mkdir " + path);
    return true;
}

// Replaces a file already at `to`. The new node starts out not executable, whatever the source
// was.
bool FakeFileSystem::copyFile(const std::string& from, const std::string& to) {
    const auto source = nodes_.find(key(from));
    if (source == nodes_.end() || source->second.folder || !mayWrite(to)) {
        return false;
    }
    const std::string bytes = source->second.bytes;
    nodes_[key(to)] = Node{to, false, false, bytes};
    operations_.push_back("copy " + from + " -> " + to);
    return true;
}

// Differs from copyFile() in refusing a target that exists, so it cannot overwrite anything.
bool FakeFileSystem::keepCopy(const std::string& from, const std::string& to) {
    const auto source = nodes_.find(key(from));
    if (source == nodes_.end() || source->second.folder || nodes_.contains(key(to)) || !mayWrite(to)) {
        return false;
    }
    nodes_[key(to)] = Node{to, false, false, source->second.bytes};
    operations_.push_back("keep " + from + " -> " + to);
    return true;
}

bool FakeFileSystem::removeFile(const std::string& path) {
    const auto found = nodes_.find(key(path));
    if (found == nodes_.end() || found->second.folder) {
        return false;
    }
    nodes_.erase(found);
    operations_.push_back("remove " + path);
    return true;
}

// Looks at direct children only, not at deeper folders. The names come back as they were written,
// in the order of their folded keys, because that is how the map is sorted.
std::vector<std::string> FakeFileSystem::listFiles(const std::string& folder, std::string_view pattern) const {
    std::vector<std::string> names;
    for (const auto& [k, node] : nodes_) {
        if (node.folder || key(parentOf(node.path)) != key(folder)) {
            continue;
        }
        const std::string name = node.path.substr(parentOf(node.path).size() + 1);
        if (platform::matchesPattern(name, pattern)) {
            names.push_back(name);
        }
    }
    return names;
}

// A target that differs from the source only in case has the same key, so it counts as taken and
// the rename fails.
bool FakeFileSystem::rename(const std::string& from, const std::string& to) {
    const auto source = nodes_.find(key(from));
    if (source == nodes_.end() || nodes_.contains(key(to)) || !mayWrite(to)) {
        return false;
    }
    // The node is copied out before the erase, which destroys what `source` points to. Its bytes
    // and executable flag move along with it.
    Node node = source->second;
    node.path = to;
    nodes_.erase(source);
    nodes_[key(to)] = node;
    operations_.push_back("rename " + from + " -> " + to);
    return true;
}

// Replaces the whole node, so earlier bytes are gone and the executable flag is cleared.
bool FakeFileSystem::writeFile(const std::string& path, std::string_view bytes) {
    if (!mayWrite(path)) {
        return false;
    }
    nodes_[key(path)] = Node{path, false, false, std::string(bytes)};
    operations_.push_back("write " + path);
    return true;
}

std::optional<std::string> FakeFileSystem::readFile(const std::string& path) const {
    const auto found = nodes_.find(key(path));
    if (found == nodes_.end() || found->second.folder) {
        return std::nullopt;
    }
    return found->second.bytes;
}

bool FakeFileSystem::readInPieces(const std::string& path, std::size_t pieceSize,
                                  const std::function<bool(std::string_view)>& take) const {
    const auto found = nodes_.find(key(path));
    // A piece size of 0 would never move `at` forward, so it is refused before the loop.
    if (found == nodes_.end() || found->second.folder || pieceSize == 0) {
        return false;
    }
    const std::string_view bytes = found->second.bytes;
    // Ten bytes in pieces of 4 arrive as 4, 4 and 2, since substr() stops at the end. An empty
    // file calls `take` not once. When `take` returns false the reading stops, and the result is
    // still true.
    for (std::size_t at = 0; at < bytes.size() && take(bytes.substr(at, pieceSize)); at += pieceSize) {
    }
    return true;
}

bool FakeFileSystem::sameBytes(const std::string& path, const std::string& other) const {
    const auto bytes = readFile(path);
    // A missing first file gives false, so two files that are both missing do not count as the
    // same.
    return bytes && bytes == readFile(other);
}

bool FakeFileSystem::isUsersOwnFolder(const std::string& path) const {
    return folderExists(path) && std::none_of(foreignFolders.begin(), foreignFolders.end(),
                                              [&](const std::string& foreign) { return key(foreign) == key(path); });
}

bool FakeFileSystem::makeExecutable(const std::string& path) {
    const auto found = nodes_.find(key(path));
    if (found == nodes_.end() || found->second.folder) {
        return false;
    }
    found->second.executable = true;
    return true;
}

// `fails` comes first and uses up nothing scripted. A scripted entry is returned whole, whatever
// `count` asks for, so a test can also hand out too few or too many bytes.
std::optional<std::vector<std::uint8_t>> FakeRandomSource::bytes(std::size_t count) {
    if (fails) {
        return std::nullopt;
    }
    if (!scripted.empty()) {
        std::vector<std::uint8_t> next = std::move(scripted.front());
        scripted.pop_front();
        return next;
    }
    std::vector<std::uint8_t> counting(count);
    for (std::uint8_t& byte : counting) {
        // The count goes on between calls: 3 bytes give 1, 2, 3 and the next 2 give 4, 5. After
        // 255 it wraps to 0.
        byte = next_++;
    }
    return counting;
}

std::optional<std::string> FakeHostNameEncoder::toAscii(std::string_view host) const {
    const auto found = asciiForms.find(host);
    if (found == asciiForms.end()) {
        return std::nullopt;
    }
    return found->second;
}

std::optional<std::string> FakeHostNameEncoder::toUnicode(std::string_view asciiHost) const {
    if (const auto found = unicodeForms.find(asciiHost); found != unicodeForms.end()) {
        return found->second;
    }
    if (asciiHost.starts_with("xn--") || asciiHost.find(".xn--") != std::string_view::npos) {
        return std::nullopt;
    }
    return std::string(asciiHost);
}

// The base is built before the members, so `clock` exists when `window` takes its address. The
// runner then points into this object, which stays valid because FakeServices cannot be copied.
FakeWorld::FakeWorld(const platform::HostConventions& conventions) : FakeServices(conventions), host(conventions) {
    runner.log = &window;
}

std::optional<std::string> pathAfter(const std::string& command, std::string_view option) {
    const auto at = command.find(std::string(" ") + std::string(option) + " ");
    if (at == std::string::npos) {
        return std::nullopt;
    }
    // The match begins at the space before the option, so 2 covers both spaces: in "x -out C:\a"
    // the match is at 1 and the path starts at 1 + 4 + 2 = 7. If nothing follows, command[start]
    // is the string's closing null character and the path comes out empty.
    const std::size_t start = at + option.size() + 2;
    const char first = command[start];
    if (first == '"' || first == '\'') {
        return command.substr(start + 1, command.find(first, start + 1) - start - 1);
    }
    std::string path = command.substr(start, command.find(' ', start) - start);
    // The last piece of a Windows command wrapped in one more pair of quotes.
    if (path.ends_with('"')) {
        path.pop_back();
    }
    return path;
}

}  // namespace pellomir::testing
