#include "tests/support/win32/scripted_console.h"

// windows.h first: the other system headers build on it.
#include <windows.h>

#include <tlhelp32.h>

#include <algorithm>
#include <memory>
#include <optional>
#include <sstream>

#include "platform/win32/wide_text.h"
#include "tests/support/console_rules.h"

namespace pellomir::platform::testing {
using win32::narrowed;
using win32::widened;

namespace {

// An answer is typed once the console has not changed for this long, so that the command has reached
// its read (and, for a pass phrase, switched echo off).
constexpr std::chrono::milliseconds kQuietBeforeAnswer{150};
constexpr std::chrono::milliseconds kLookInterval{30};
// A console whose text has not changed for this long waits for something no rule answers.
constexpr std::chrono::seconds kHungAfter{60};
constexpr UINT kHungCommandCode = 124;
// Enough rows that nothing a command here writes scrolls off: offsets into the text stay put.
constexpr SHORT kRows = 3000;

// The children of `parent` that still run: the command's interpreter and the console's holder, both
// in the command's console.
std::vector<DWORD> runningChildren(DWORD parent) {
    std::vector<DWORD> children;
    HANDLE snapshot = ::CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
    if (snapshot == INVALID_HANDLE_VALUE) {
        return children;
    }
    PROCESSENTRY32W entry{};
    entry.dwSize = sizeof entry;
    for (BOOL more = ::Process32FirstW(snapshot, &entry); more; more = ::Process32NextW(snapshot, &entry)) {
        if (entry.th32ParentProcessID == parent) {
            children.push_back(entry.th32ProcessID);
        }
    }
    ::CloseHandle(snapshot);
    return children;
}

// Ends a command that waits for what no rule answers, so that a test fails instead of hanging.
void endChildren(DWORD parent) {
    for (DWORD id : runningChildren(parent)) {
        if (HANDLE process = ::OpenProcess(PROCESS_TERMINATE, FALSE, id)) {
            ::TerminateProcess(process, kHungCommandCode);
            ::CloseHandle(process);
        }
    }
}

// Attached to a process's console for the lifetime of this object.
class Attached {
public:
    explicit Attached(DWORD processId) {
        ::FreeConsole();
        attached_ = ::AttachConsole(processId);
        if (attached_) {
            // The standard handles may be pipes: the console's own buffers are opened by name.
            output_ = ::CreateFileW(L"CONOUT$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                    nullptr, OPEN_EXISTING, 0, nullptr);
            input_ = ::CreateFileW(L"CONIN$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                   OPEN_EXISTING, 0, nullptr);
        }
    }
    ~Attached() {
        if (output_ != INVALID_HANDLE_VALUE) {
            ::CloseHandle(output_);
        }
        if (input_ != INVALID_HANDLE_VALUE) {
            ::CloseHandle(input_);
        }
        if (attached_) {
            ::FreeConsole();
        }
    }
    Attached(const Attached&) = delete;
    Attached& operator=(const Attached&) = delete;

    bool ok() const { return attached_ && output_ != INVALID_HANDLE_VALUE && input_ != INVALID_HANDLE_VALUE; }

    void makeTall() {
        CONSOLE_SCREEN_BUFFER_INFO info{};
        if (::GetConsoleScreenBufferInfo(output_, &info) && info.dwSize.Y < kRows) {
            ::SetConsoleScreenBufferSize(output_, COORD{info.dwSize.X, kRows});
        }
    }

    // The console's text up to the cursor's row, and the cursor's offset in it.
    std::optional<std::pair<std::string, std::size_t>> screen() const {
        CONSOLE_SCREEN_BUFFER_INFO info{};
        if (!::GetConsoleScreenBufferInfo(output_, &info)) {
            return std::nullopt;
        }
        std::string text;
        std::size_t cursor = 0;
        std::wstring row(static_cast<std::size_t>(info.dwSize.X), L' ');
        for (SHORT y = 0; y <= info.dwCursorPosition.Y; ++y) {
            DWORD read = 0;
            if (!::ReadConsoleOutputCharacterW(output_, row.data(), static_cast<DWORD>(row.size()), COORD{0, y},
                                               &read)) {
                return std::nullopt;
            }
            std::wstring line(row.data(), read);
            if (y == info.dwCursorPosition.Y) {
                line.resize(std::min<std::size_t>(line.size(), static_cast<std::size_t>(info.dwCursorPosition.X)));
                text += narrowed(line);
                cursor = text.size();
            } else {
                // A full row goes on in the next one: a long prompt stays one piece of text.
                const bool wrapped = !line.empty() && line.back() != L' ';
                line.erase(line.find_last_not_of(L' ') + 1);
                text += narrowed(line) + (wrapped ? "" : "\n");
            }
        }
        return std::make_pair(text, cursor);
    }

    bool type(const std::wstring& keys) const {
        std::vector<INPUT_RECORD> records;
        for (wchar_t key : keys) {
            for (BOOL down : {TRUE, FALSE}) {
                INPUT_RECORD record{};
                record.EventType = KEY_EVENT;
                record.Event.KeyEvent.bKeyDown = down;
                record.Event.KeyEvent.wRepeatCount = 1;
                record.Event.KeyEvent.wVirtualKeyCode = key == L'\r' ? VK_RETURN : 0;
                record.Event.KeyEvent.uChar.UnicodeChar = key;
                records.push_back(record);
            }
        }
        DWORD written = 0;
        return ::WriteConsoleInputW(input_, records.data(), static_cast<DWORD>(records.size()), &written) &&
               written == records.size();
    }

private:
    bool attached_ = false;
    HANDLE output_ = INVALID_HANDLE_VALUE;
    HANDLE input_ = INVALID_HANDLE_VALUE;
};

// Attached to the console of a running child of `parent`: the command's or the holder's, whichever
// the system lets this process attach to (under Wine the holder, which waits suspended, has none yet).
std::unique_ptr<Attached> attachedToAChildOf(DWORD parent, int* unattachable = nullptr) {
    const std::vector<DWORD> children = runningChildren(parent);
    for (DWORD child : children) {
        auto attached = std::make_unique<Attached>(child);
        if (attached->ok()) {
            return attached;
        }
    }
    if (unattachable != nullptr && !children.empty()) {
        ++*unattachable;
    }
    return nullptr;
}

}  // namespace

std::vector<ConsoleRule> consoleRules(const std::string& script) {
    std::vector<ConsoleRule> rules;
    std::istringstream lines(script);
    std::string line;
    while (std::getline(lines, line)) {
        const auto arrow = line.find("=>");
        if (trimmedRuleText(line).empty() || trimmedRuleText(line)[0] == '#' || arrow == std::string::npos) {
            continue;
        }
        rules.push_back({trimmedRuleText(line.substr(0, arrow)), trimmedRuleText(line.substr(arrow + 2))});
    }
    return rules;
}

std::vector<ConsoleRule> anyKeyRules() {
    return {{"Press any key", ""}, {"任意鍵", ""}};
}

void ScriptedConsole::processPendingEvents() {
    ++passes_;
    const DWORD parent = parent_ != 0 ? parent_ : ::GetCurrentProcessId();
    const std::unique_ptr<Attached> attachedTo = attachedToAChildOf(parent, &unattachable_);
    if (!attachedTo) {
        return;
    }
    Attached& attached = *attachedTo;
    // The command and the console's holder are both children: the console is known by its window.
    const auto [entry, isNew] = consoles_.try_emplace(reinterpret_cast<std::uintptr_t>(::GetConsoleWindow()));
    Console& console = entry->second;
    if (isNew) {
        order_.push_back(entry->first);
        attached.makeTall();
        console.quietSince = std::chrono::steady_clock::now();
    }
    const auto seen = attached.screen();
    if (!seen) {
        return;
    }
    console.transcript = seen->first;
    if (std::chrono::steady_clock::now() - console.quietSince > kHungAfter) {
        console.endedUnanswered = true;
        endChildren(parent);
        return;
    }
    const ConsoleRule* due = dueRule(console, seen->first, seen->second);
    if (due != nullptr && attached.type(widened(due->answer) + L"\r")) {
        console.answeredUpTo = seen->second;
        console.lastLook.clear();
        console.quietSince = std::chrono::steady_clock::now();
        answered_.push_back(due->prompt);
    }
}

const ConsoleRule* ScriptedConsole::dueRule(Console& console, const std::string& text, std::size_t cursor) const {
    if (console.answeredUpTo > cursor) {
        // Less text than before: a new console that got an ended one's window handle.
        console.answeredUpTo = 0;
    }
    const std::string since = text.substr(console.answeredUpTo, cursor - console.answeredUpTo);
    const auto now = std::chrono::steady_clock::now();
    if (since != console.lastLook) {
        console.lastLook = since;
        console.quietSince = now;
        return nullptr;
    }
    if (now - console.quietSince < kQuietBeforeAnswer) {
        return nullptr;
    }
    return firstPromptedRule(rules_, since);
}

// The console is looked at between sleeps, so no sleep lasts longer than one look's interval.
void ScriptedConsole::waitForEvents(std::optional<std::chrono::milliseconds> limit, NativeWaitHandle wake) {
    const DWORD sleep = static_cast<DWORD>(std::min(limit.value_or(kLookInterval), kLookInterval).count());
    if (wake == kNoWaitHandle) {
        ::Sleep(sleep);
        return;
    }
    ::WaitForSingleObject(reinterpret_cast<HANDLE>(wake), sleep);
}

std::string ScriptedConsole::transcript() const {
    if (order_.empty()) {
        return "[no console of the program was seen in " + std::to_string(passes_) + " looks; in " +
               std::to_string(unattachable_) + " of them it had children, none with a console to attach to]\n";
    }
    std::string all;
    for (std::uintptr_t id : order_) {
        const Console& console = consoles_.at(id);
        all += console.transcript;
        all += console.endedUnanswered ? "\n[nothing answered this: the command was ended]\n" : "\n";
    }
    return all;
}

void* ScriptedConsole::consoleWindow() {
    const std::unique_ptr<Attached> attached = attachedToAChildOf(::GetCurrentProcessId());
    return attached ? ::GetConsoleWindow() : nullptr;
}

}  // namespace pellomir::platform::testing
