// The program as the installer laid it for the current user, in a fresh Wine prefix after a silent
// install: its folder under %LOCALAPPDATA%\Programs, its Start-menu entry, its entry under the user's
// installed programs, the version resources of what it ships, and a whole client-only job started from
// the Start-menu entry; and the installer and the uninstaller run by hand.
#include <gtest/gtest.h>
#include <windows.h>
// After windows.h, whose types they use.
#include <shlobj.h>
#include <shobjidl.h>

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "core/texts.h"
#include "platform/win32/wide_text.h"
#include "tests/windows-zip/program_windows.h"

namespace pellomir::app::win32 {
namespace {

namespace fs = std::filesystem;
using platform::win32::narrowed;
using platform::win32::widened;

const wchar_t* const kUninstallKey = L"Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Pellomir";

fs::path knownFolder(REFKNOWNFOLDERID id) {
    PWSTR path = nullptr;
    fs::path folder;
    if (SHGetKnownFolderPath(id, 0, nullptr, &path) == S_OK) {
        folder = path;
    }
    CoTaskMemFree(path);
    return folder;
}

fs::path installedFolder() {
    return knownFolder(FOLDERID_LocalAppData) / "Programs" / "Pellomir";
}

fs::path startMenuEntry() {
    return knownFolder(FOLDERID_Programs) / "Pellomir.lnk";
}

std::optional<std::wstring> registryText(HKEY root, const wchar_t* name) {
    wchar_t value[1024] = {};
    DWORD size = sizeof value;
    if (RegGetValueW(root, kUninstallKey, name, RRF_RT_REG_SZ, nullptr, value, &size) != ERROR_SUCCESS) {
        return std::nullopt;
    }
    return std::wstring(value);
}

// What a shortcut starts.
std::wstring targetOf(const fs::path& shortcut) {
    std::wstring target;
    IShellLinkW* link = nullptr;
    if (CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkW,
                         reinterpret_cast<void**>(&link)) != S_OK) {
        return target;
    }
    IPersistFile* file = nullptr;
    if (link->QueryInterface(IID_IPersistFile, reinterpret_cast<void**>(&file)) == S_OK) {
        if (file->Load(shortcut.c_str(), STGM_READ) == S_OK) {
            wchar_t path[MAX_PATH] = {};
            if (link->GetPath(path, MAX_PATH, nullptr, 0) == S_OK) {
                target = path;
            }
        }
        file->Release();
    }
    link->Release();
    return target;
}

class InstalledProgram : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(SUCCEEDED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED))); }
    void TearDown() override { CoUninitialize(); }
};

TEST_F(InstalledProgram, LiesInTheUsersFolderWithAStartMenuEntryAndAnUninstallEntry) {
    const fs::path folder = installedFolder();
    for (const wchar_t* name : {L"pellomir.exe", L"openssl.exe", L"openssl.cnf", L"ca.db.index", L"ca.db.serial",
                                L"讀我.txt", L"uninstall.exe"}) {
        EXPECT_TRUE(fs::is_regular_file(folder / name)) << narrowed(name);
    }
    EXPECT_EQ(fs::path(targetOf(startMenuEntry())), folder / "pellomir.exe");

    // The entry under the user's installed programs, and none for every user.
    const std::wstring program = (folder / "pellomir.exe").wstring();
    const std::wstring uninstaller = (folder / "uninstall.exe").wstring();
    EXPECT_EQ(registryText(HKEY_CURRENT_USER, L"DisplayName"), L"Pellomir");
    EXPECT_EQ(registryText(HKEY_CURRENT_USER, L"DisplayVersion"), widened(PELLOMIR_TEST_VERSION));
    EXPECT_EQ(registryText(HKEY_CURRENT_USER, L"Publisher"), widened(PELLOMIR_TEST_PUBLISHER));
    EXPECT_EQ(registryText(HKEY_CURRENT_USER, L"DisplayIcon"), program + L",0");
    EXPECT_EQ(registryText(HKEY_CURRENT_USER, L"UninstallString"), L"\"" + uninstaller + L"\"");
    EXPECT_EQ(registryText(HKEY_CURRENT_USER, L"QuietUninstallString"), L"\"" + uninstaller + L"\" /S");
    EXPECT_EQ(registryText(HKEY_LOCAL_MACHINE, L"DisplayName"), std::nullopt);
    // The size the list shows, in KiB: the program folder's, give or take a rounding for each file.
    DWORD estimated = 0;
    DWORD estimatedSize = sizeof estimated;
    EXPECT_EQ(RegGetValueW(HKEY_CURRENT_USER, kUninstallKey, L"EstimatedSize", RRF_RT_REG_DWORD, nullptr, &estimated,
                           &estimatedSize),
              ERROR_SUCCESS);
    std::uintmax_t bytes = 0;
    std::uintmax_t files = 0;
    for (const auto& entry : fs::recursive_directory_iterator(folder)) {
        if (entry.is_regular_file()) {
            bytes += entry.file_size();
            ++files;
        }
    }
    EXPECT_GE(estimated + files, bytes / 1024);
    EXPECT_LE(estimated, bytes / 1024 + files);
}

// One string of a file's version resource, in Traditional Chinese (Taiwan) and Unicode.
std::string versionText(const std::vector<BYTE>& resource, const wchar_t* name) {
    void* value = nullptr;
    UINT length = 0;
    const std::wstring path = std::wstring(L"\\StringFileInfo\\040404B0\\") + name;
    if (!VerQueryValueW(resource.data(), path.c_str(), &value, &length) || length == 0) {
        return {};
    }
    return narrowed(static_cast<const wchar_t*>(value));
}

TEST_F(InstalledProgram, ItsProgramsCarryTheProductsVersion) {
    struct Case {
        const wchar_t* file;
        const char* description;
    };
    for (const Case& c : {Case{L"pellomir.exe", "Pellomir SSL 憑證產生工具"},
                          Case{L"openssl.exe", "OpenSSL 命令列工具 (Pellomir 隨附)"}}) {
        SCOPED_TRACE(narrowed(c.file));
        const std::wstring path = (installedFolder() / c.file).wstring();
        std::vector<BYTE> resource(GetFileVersionInfoSizeW(path.c_str(), nullptr));
        ASSERT_FALSE(resource.empty()) << "no version resource";
        ASSERT_TRUE(GetFileVersionInfoW(path.c_str(), 0, static_cast<DWORD>(resource.size()), resource.data()));
        EXPECT_EQ(versionText(resource, L"ProductName"), "Pellomir");
        EXPECT_EQ(versionText(resource, L"ProductVersion"), PELLOMIR_TEST_VERSION);
        EXPECT_EQ(versionText(resource, L"FileDescription"), c.description);
        EXPECT_EQ(versionText(resource, L"CompanyName"), PELLOMIR_TEST_PUBLISHER);
        EXPECT_EQ(versionText(resource, L"OriginalFilename"), narrowed(c.file));
        EXPECT_FALSE(versionText(resource, L"FileVersion").empty());
        VS_FIXEDFILEINFO* fixed = nullptr;
        UINT length = 0;
        ASSERT_TRUE(VerQueryValueW(resource.data(), L"\\", reinterpret_cast<void**>(&fixed), &length));
        const std::string numbers = std::to_string(HIWORD(fixed->dwProductVersionMS)) + "." +
                                    std::to_string(LOWORD(fixed->dwProductVersionMS)) + "." +
                                    std::to_string(HIWORD(fixed->dwProductVersionLS));
        EXPECT_EQ(numbers, PELLOMIR_TEST_VERSION);
    }
}

TEST_F(InstalledProgram, ItsStartMenuEntryStartsItAndAClientOnlyJobRunsFromItsFolder) {
    ASSERT_GT(reinterpret_cast<INT_PTR>(
                  ShellExecuteW(nullptr, L"open", startMenuEntry().c_str(), nullptr, nullptr, SW_SHOWNORMAL)),
              32);
    HWND window = nullptr;
    for (int tries = 0; tries < 1200 && window == nullptr; ++tries) {
        window = FindWindowW(L"PellomirMain", nullptr);
        Sleep(50);
    }
    ASSERT_NE(window, nullptr) << "the Start-menu entry started no window";
    DWORD processId = 0;
    GetWindowThreadProcessId(window, &processId);
    Started started;
    started.process.dwProcessId = processId;
    started.process.hProcess =
        OpenProcess(SYNCHRONIZE | PROCESS_QUERY_LIMITED_INFORMATION | PROCESS_TERMINATE, FALSE, processId);
    ASSERT_NE(started.process.hProcess, nullptr);
    wchar_t image[MAX_PATH] = {};
    DWORD imageLength = MAX_PATH;
    ASSERT_TRUE(QueryFullProcessImageNameW(started.process.hProcess, 0, image, &imageLength));
    EXPECT_TRUE(fs::equivalent(fs::path(image), installedFolder() / "pellomir.exe")) << narrowed(image);

    const fs::path saveFolder = knownFolder(FOLDERID_Documents) / L"憑證";
    fs::create_directories(saveFolder);
    const ClientOnlyJob job = runClientOnlyJob(processId, window, saveFolder, PELLOMIR_TEST_CHINESE_PASS_PHRASE);
    EXPECT_EQ(job.told, core::texts::kCompleted) << job.transcript;
    EXPECT_TRUE(job.asked.starts_with(core::texts::kTrustQuestionBefore)) << job.asked;
    for (const char* name : {"client.key", "client.crt", "client.cer"}) {
        const fs::path file = saveFolder / "www.pellomir.test" / name;
        EXPECT_GT(fs::exists(file) ? fs::file_size(file) : 0, 0u) << name;
    }
    // The job worked in the installed folder, and left nothing of its own there.
    EXPECT_TRUE(fs::exists(installedFolder() / ".pellomir.lock"));
    EXPECT_FALSE(fs::exists(installedFolder() / "ca.key"));

    PostMessageW(window, WM_CLOSE, 0, 0);
    EXPECT_EQ(WaitForSingleObject(started.process.hProcess, 20'000), WAIT_OBJECT_0);
}

// Every visible top-level dialog of this session: the uninstaller's window and its message boxes.
std::vector<HWND> visibleDialogs() {
    std::vector<HWND> dialogs;
    EnumWindows(
        [](HWND window, LPARAM data) -> BOOL {
            wchar_t name[64] = {};
            GetClassNameW(window, name, 64);
            if (IsWindowVisible(window) && std::wstring(name) == L"#32770") {
                reinterpret_cast<std::vector<HWND>*>(data)->push_back(window);
            }
            return TRUE;
        },
        reinterpret_cast<LPARAM>(&dialogs));
    return dialogs;
}

// Runs a command line and waits for its end; its exit code.
DWORD runAndWait(std::wstring commandLine) {
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process{};
    if (!CreateProcessW(nullptr, commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup,
                        &process)) {
        return ~DWORD{0};
    }
    WaitForSingleObject(process.hProcess, 120'000);
    DWORD exitCode = ~DWORD{0};
    GetExitCodeProcess(process.hProcess, &exitCode);
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    return exitCode;
}

// The text of a window's child, by its control identifier.
std::wstring textOfItem(HWND window, int id) {
    wchar_t text[512] = {};
    GetDlgItemTextW(window, id, text, 512);
    return text;
}

// Run by hand, as most users run it, after the silent uninstall: its folder page proposes the user's own
// programs folder, its first button installs there, and once done the same button closes it; the
// program is then installed with its Start-menu entry and its uninstall entry.
TEST_F(InstalledProgram, ItsInstallerRunByHandProposesTheUsersFolderAndInstalls) {
    const fs::path folder = installedFolder();
    ASSERT_FALSE(fs::exists(folder / "pellomir.exe")) << "the silent uninstall came first";
    Started installer;
    start(fs::path(widened(windowsPathOf(PELLOMIR_TEST_INSTALLER))), installer);
    // The installer's window holds its current page, a dialog of its own; the folder page has the
    // folder's entry (NSIS's 1019), and the window's first button (1) goes on, then closes.
    constexpr int kFolderEntry = 1019;
    std::wstring proposed;
    std::wstring installLabel;
    std::wstring closeLabel;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(2);
    while (closeLabel.empty() && std::chrono::steady_clock::now() < deadline &&
           WaitForSingleObject(installer.process.hProcess, 100) == WAIT_TIMEOUT) {
        HWND window = visibleWindowOf(installer.process.dwProcessId, L"#32770");
        HWND page = window != nullptr ? FindWindowExW(window, nullptr, L"#32770", nullptr) : nullptr;
        HWND next = window != nullptr ? GetDlgItem(window, IDOK) : nullptr;
        if (page == nullptr || next == nullptr || !IsWindowEnabled(next)) {
            continue;
        }
        if (installLabel.empty() && GetDlgItem(page, kFolderEntry) != nullptr) {
            proposed = textOfItem(page, kFolderEntry);
            installLabel = textOfItem(window, IDOK);
            PostMessageW(next, BM_CLICK, 0, 0);
        } else if (!installLabel.empty() && GetDlgItem(page, kFolderEntry) == nullptr &&
                   fs::exists(folder / "uninstall.exe")) {
            closeLabel = textOfItem(window, IDOK);
            PostMessageW(next, BM_CLICK, 0, 0);
        }
    }
    EXPECT_TRUE(fs::equivalent(fs::path(proposed), folder)) << narrowed(proposed);
    EXPECT_EQ(narrowed(installLabel), "安裝(&I)");
    EXPECT_EQ(narrowed(closeLabel), "關閉(&C)");
    ASSERT_EQ(WaitForSingleObject(installer.process.hProcess, 20'000), WAIT_OBJECT_0) << "the installer did not close";
    DWORD exitCode = 1;
    GetExitCodeProcess(installer.process.hProcess, &exitCode);
    EXPECT_EQ(exitCode, 0u);
    for (const wchar_t* name : {L"pellomir.exe", L"openssl.exe", L"openssl.cnf", L"uninstall.exe"}) {
        EXPECT_TRUE(fs::is_regular_file(folder / name)) << narrowed(name);
    }
    EXPECT_EQ(fs::path(targetOf(startMenuEntry())), folder / "pellomir.exe");
    EXPECT_EQ(registryText(HKEY_CURRENT_USER, L"DisplayName"), L"Pellomir");
}

// Run by hand after a silent install over what the jobs made, the uninstaller asks first, removes the
// program and says which folder still holds the rest.
TEST_F(InstalledProgram, ItsUninstallerRunByHandSaysWhatItLeaves) {
    ASSERT_EQ(runAndWait(L"\"" + widened(windowsPathOf(PELLOMIR_TEST_INSTALLER)) + L"\" /S"), 0u);
    const fs::path folder = installedFolder();
    ASSERT_TRUE(fs::exists(folder / "uninstall.exe"));
    ASSERT_TRUE(fs::exists(folder / "kept-20270101-093005")) << "what the jobs made is there";

    ASSERT_GT(reinterpret_cast<INT_PTR>(
                  ShellExecuteW(nullptr, L"open", (folder / "uninstall.exe").c_str(), nullptr, nullptr, SW_SHOWNORMAL)),
              32);
    // Its window: the question first (its first button goes on), then, once done, a message box over
    // it, and its first button closes it.
    const std::string left = "已移除 Pellomir 的程式檔。";
    std::string told;
    bool confirmed = false;
    bool closed = false;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(2);
    while (!closed && std::chrono::steady_clock::now() < deadline) {
        for (HWND dialog : visibleDialogs()) {
            const std::string text = textOf(dialog);
            if (text.starts_with(left)) {
                told = text;
                PostMessageW(dialog, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), 0);
            } else if (HWND button = GetDlgItem(dialog, 1); button != nullptr && IsWindowEnabled(button)) {
                if (!confirmed || !told.empty()) {
                    closed = confirmed;
                    confirmed = true;
                    PostMessageW(button, BM_CLICK, 0, 0);
                }
            }
        }
        Sleep(100);
    }
    EXPECT_TRUE(closed) << "the uninstaller did not finish";
    EXPECT_NE(told.find(narrowed(folder.wstring())), std::string::npos) << told;
    for (const wchar_t* name : {L"pellomir.exe", L"openssl.exe", L"uninstall.exe"}) {
        EXPECT_FALSE(fs::exists(folder / name)) << narrowed(name);
    }
    EXPECT_TRUE(fs::exists(folder / "kept-20270101-093005" / "ca.key"));
    EXPECT_FALSE(fs::exists(startMenuEntry()));
    EXPECT_EQ(registryText(HKEY_CURRENT_USER, L"DisplayName"), std::nullopt);
}

}  // namespace
}  // namespace pellomir::app::win32
