// The shipped pellomir.exe, started as a user starts it and driven from outside through its windows:
// its window filled in and clicked, its consoles typed into, its message boxes read and answered.
#pragma once

#include <gtest/gtest.h>
#include <windows.h>
// After windows.h, whose types it uses.
#include <tlhelp32.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "app/win32/frm_main.h"
#include "core/window_layout.h"
#include "platform/win32/wide_text.h"
#include "tests/support/win32/scripted_console.h"

namespace pellomir::app::win32 {

// A Linux path as Wine shows it on its drive for the root.
inline std::string windowsPathOf(std::string linuxPath) {
    std::replace(linuxPath.begin(), linuxPath.end(), '/', '\\');
    return "Z:" + linuxPath;
}

// The first visible window of that class that the process shows.
inline HWND visibleWindowOf(DWORD process, const wchar_t* windowClass) {
    struct Search {
        DWORD process;
        const wchar_t* windowClass;
        HWND found = nullptr;
    } search{process, windowClass};
    EnumWindows(
        [](HWND window, LPARAM data) -> BOOL {
            auto& search = *reinterpret_cast<Search*>(data);
            DWORD owner = 0;
            GetWindowThreadProcessId(window, &owner);
            wchar_t name[64] = {};
            GetClassNameW(window, name, 64);
            if (owner == search.process && IsWindowVisible(window) && std::wstring(name) == search.windowClass) {
                search.found = window;
                return FALSE;
            }
            return TRUE;
        },
        reinterpret_cast<LPARAM>(&search));
    return search.found;
}

// The text of a message box: its last child with text that is not the OK button.
inline std::string textOf(HWND box) {
    std::string text;
    EnumChildWindows(
        box,
        [](HWND child, LPARAM text) -> BOOL {
            wchar_t shown[512] = {};
            GetWindowTextW(child, shown, 512);
            if (shown[0] != L'\0' && GetDlgCtrlID(child) != IDOK) {
                *reinterpret_cast<std::string*>(text) = platform::win32::narrowed(shown);
            }
            return TRUE;
        },
        reinterpret_cast<LPARAM>(&text));
    return text;
}

// The processes that `process` started, also after its end: while a handle to it is open, its
// identifier is not given to another process.
inline std::vector<DWORD> childrenOf(DWORD process) {
    std::vector<DWORD> children;
    if (process == 0) {
        return children;  // unknown: not the system's own processes, whose parent is 0
    }
    if (HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0); snapshot != INVALID_HANDLE_VALUE) {
        PROCESSENTRY32W entry{};
        entry.dwSize = sizeof entry;
        for (BOOL more = Process32FirstW(snapshot, &entry); more; more = Process32NextW(snapshot, &entry)) {
            if (entry.th32ParentProcessID == process && entry.th32ProcessID != process) {
                children.push_back(entry.th32ProcessID);
            }
        }
        CloseHandle(snapshot);
    }
    return children;
}

// Ends a process and every process it started, children first, so that a failed test leaves no
// console behind that holds the program folder's working files open for the next try. Each is held
// open before its children are listed, so that they are its own and not a later process's.
inline void endProcessTree(DWORD process) {
    HANDLE handle = OpenProcess(PROCESS_TERMINATE | SYNCHRONIZE, FALSE, process);
    if (handle == nullptr) {
        return;
    }
    for (DWORD child : childrenOf(process)) {
        endProcessTree(child);
    }
    if (WaitForSingleObject(handle, 0) != WAIT_OBJECT_0) {
        TerminateProcess(handle, 1);
        WaitForSingleObject(handle, 5'000);
    }
    CloseHandle(handle);
}

// A started program, ended at the end of the scope unless it ended by itself, and the consoles it
// left (a job's command still waiting for a pass phrase outlives the window) ended either way.
struct Started {
    PROCESS_INFORMATION process{};
    Started() = default;
    Started(const Started&) = delete;
    Started& operator=(const Started&) = delete;
    ~Started() {
        if (process.hProcess != nullptr) {
            if (WaitForSingleObject(process.hProcess, 0) != WAIT_OBJECT_0) {
                endProcessTree(process.dwProcessId);
            } else {
                for (DWORD child : childrenOf(process.dwProcessId)) {
                    endProcessTree(child);
                }
            }
            CloseHandle(process.hThread);
            CloseHandle(process.hProcess);
        }
    }
};

inline void start(const std::filesystem::path& program, Started& started) {
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    std::wstring commandLine = L"\"" + program.wstring() + L"\"";
    ASSERT_TRUE(CreateProcessW(nullptr, commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup,
                               &started.process));
    WaitForInputIdle(started.process.hProcess, 20'000);
}

// The first visible window of that class the process shows, within a minute.
inline HWND awaitWindowOf(const Started& started, const wchar_t* windowClass) {
    HWND found = nullptr;
    for (int tries = 0; tries < 1200 && found == nullptr; ++tries) {
        found = visibleWindowOf(started.process.dwProcessId, windowClass);
        if (found == nullptr && WaitForSingleObject(started.process.hProcess, 50) == WAIT_OBJECT_0) {
            break;
        }
    }
    return found;
}

// What a client-only job showed: the message at its end, the question after it, and the consoles.
struct ClientOnlyJob {
    std::string told;
    std::string asked;
    std::string transcript;
};

// A client-only job for www.pellomir.test into `saveFolder` in the window of `process`, with
// `passPhrase` typed at every pass-phrase prompt of its consoles; the completion's message is answered
// OK and the question whether to trust the CA No, and the boxes are gone at the end.
inline ClientOnlyJob runClientOnlyJob(DWORD process, HWND window, const std::filesystem::path& saveFolder,
                                      const std::string& passPhrase) {
    auto item = [&](core::Control control) {
        return GetDlgItem(
            window, frmMain::controlId(static_cast<std::size_t>(&core::layoutOf(control) - core::kControls.data())));
    };
    SendMessageW(item(core::Control::cmb_MaxLen), WM_SETTEXT, 0, reinterpret_cast<LPARAM>(L"2048"));
    SendMessageW(item(core::Control::txt_URL), WM_SETTEXT, 0, reinterpret_cast<LPARAM>(L"www.pellomir.test"));
    SendMessageW(item(core::Control::txt_SavePath), WM_SETTEXT, 0, reinterpret_cast<LPARAM>(saveFolder.c_str()));
    PostMessageW(item(core::Control::cmd_Create), BM_CLICK, 0, 0);

    // The person at the program's consoles, until the program tells the job is done.
    platform::testing::ScriptedConsole console(platform::testing::consoleRules("pass phrase => " + passPhrase +
                                                                               "\n"
                                                                               "Country Name => TW\n"
                                                                               "State or Province Name => \n"
                                                                               "Locality Name => \n"
                                                                               "Organization Name => Pellomir Test\n"
                                                                               "Organizational Unit Name => \n"
                                                                               "Common Name => www.pellomir.test\n"
                                                                               "Email Address => \n"
                                                                               "Export Password => export pfx\n"
                                                                               "Press any key => \n"));
    console.watchCommandsOf(process);
    ClientOnlyJob job;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(3);
    while (job.told.empty() && std::chrono::steady_clock::now() < deadline) {
        console.processPendingEvents();
        if (HWND box = visibleWindowOf(process, L"#32770")) {
            job.told = textOf(box);
            PostMessageW(box, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), 0);
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    // Then the question whether to trust the CA, default No; No leaves the user's root store as it was.
    while (job.asked.empty() && std::chrono::steady_clock::now() < deadline) {
        console.processPendingEvents();
        if (HWND box = visibleWindowOf(process, L"#32770")) {
            job.asked = textOf(box);
            if (job.asked == job.told) {
                job.asked.clear();  // the completion's box, not yet gone
            } else {
                PostMessageW(box, WM_COMMAND, MAKEWPARAM(IDNO, BN_CLICKED), 0);
            }
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    while (visibleWindowOf(process, L"#32770") != nullptr && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    job.transcript = console.transcript();
    return job;
}

}  // namespace pellomir::app::win32
