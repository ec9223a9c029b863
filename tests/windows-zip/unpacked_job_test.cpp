// The program from the unpacked zip, in its folder named in Chinese with a blank, runs a client-only
// job: its window filled in and clicked from outside, as a user would, its consoles typed into, the
// pass phrase in Chinese.
#include <gtest/gtest.h>
#include <windows.h>
// After windows.h, whose types it uses.
#include <wincrypt.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "core/texts.h"
#include "platform/win32/wide_text.h"
#include "tests/support/system_test_support.h"
#include "tests/support/window_texts.h"
#include "tests/windows-zip/program_windows.h"

namespace pellomir::app::win32 {
namespace {

namespace fs = std::filesystem;
using platform::win32::widened;

// The names of the certificates in the current user's root store, as its registry key holds them.
std::vector<std::wstring> rootCertificateKeys() {
    std::vector<std::wstring> names;
    HKEY key = nullptr;
    // A key that cannot be opened, as when it does not exist, gives an empty list, the same as a
    // store without certificates.
    if (RegOpenKeyExW(HKEY_CURRENT_USER, L"Software\\Microsoft\\SystemCertificates\\Root\\Certificates", 0, KEY_READ,
                      &key) != ERROR_SUCCESS) {
        return names;
    }
    wchar_t name[256];
    for (DWORD index = 0;; ++index) {
        // The call replaces `length` with the length of the name it read, so it is set back to the
        // buffer's full size each time; otherwise a longer name after a shorter one would fail and
        // end the loop early.
        DWORD length = 256;
        if (RegEnumKeyExW(key, index, name, &length, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS) {
            break;
        }
        // On return `length` leaves out the terminating null, so the string holds the name alone.
        names.emplace_back(name, length);
    }
    RegCloseKey(key);
    return names;
}

TEST(UnpackedZip, RunsAClientOnlyJobInItsChineseNamedFolder) {
    const fs::path folder(widened(windowsPathOf(PELLOMIR_TEST_UNPACKED_FOLDER)));
    const fs::path program = folder / "pellomir";
    const fs::path saveFolder = folder / L"憑證";
    fs::create_directories(saveFolder);
    const fs::path out = saveFolder / "www.pellomir.test";

    Started started;
    start(program / "pellomir.exe", started);
    const HWND window = awaitWindowOf(started, L"PellomirMain");
    ASSERT_NE(window, nullptr) << "the window did not appear";
    const ClientOnlyJob job =
        runClientOnlyJob(started.process.dwProcessId, window, saveFolder, PELLOMIR_TEST_CHINESE_PASS_PHRASE);
    EXPECT_EQ(job.told, core::texts::kCompleted) << job.transcript;
    EXPECT_TRUE(job.asked.starts_with(core::texts::kTrustQuestionBefore)) << job.asked;
    // The pass phrase, typed in Chinese at each of its prompts, was never shown.
    EXPECT_EQ(job.transcript.find(PELLOMIR_TEST_CHINESE_PASS_PHRASE), std::string::npos) << job.transcript;
    // Other tests may add and remove their own roots meanwhile: the store is looked at for this job's CA.
    const std::string pem = platform::testing::readText(platform::testing::utf8Of(out / "client.crt"));
    DWORD size = 0;
    ASSERT_TRUE(CryptStringToBinaryA(pem.data(), static_cast<DWORD>(pem.size()), CRYPT_STRING_BASE64HEADER, nullptr,
                                     &size, nullptr, nullptr));
    std::vector<BYTE> der(size);
    CryptStringToBinaryA(pem.data(), static_cast<DWORD>(pem.size()), CRYPT_STRING_BASE64HEADER, der.data(), &size,
                         nullptr, nullptr);
    BYTE thumbprint[20];
    DWORD thumbprintSize = sizeof thumbprint;
    ASSERT_TRUE(CryptHashCertificate(0, CALG_SHA1, 0, der.data(), size, thumbprint, &thumbprintSize));
    std::wstring name;
    for (const BYTE byte : thumbprint) {
        wchar_t digits[3];
        swprintf(digits, 3, L"%02X", byte);
        name += digits;
    }
    const std::vector<std::wstring> keys = rootCertificateKeys();
    EXPECT_EQ(std::find(keys.begin(), keys.end(), name), keys.end()) << "No puts the CA into no store";
    for (const char* name : {"client.key", "client.crt", "client.cer"}) {
        EXPECT_GT(fs::exists(out / name) ? fs::file_size(out / name) : 0, 0u) << name;
    }
    EXPECT_FALSE(fs::exists(program / "ca.key"));
    EXPECT_FALSE(fs::exists(program / "ca.crt"));

    // Closing the window ends the program.
    PostMessageW(window, WM_CLOSE, 0, 0);
    EXPECT_EQ(WaitForSingleObject(started.process.hProcess, 20'000), WAIT_OBJECT_0);
    DWORD exitCode = 1;
    GetExitCodeProcess(started.process.hProcess, &exitCode);
    EXPECT_EQ(exitCode, 0u);
}

// Every file of a folder and its size.
std::map<std::wstring, std::uintmax_t> filesOf(const fs::path& folder) {
    std::map<std::wstring, std::uintmax_t> files;
    for (const auto& entry : fs::directory_iterator(folder)) {
        // Folders are listed with size 0 and their contents are not looked into. The map orders by
        // name, so two listings compare equal whatever order the iterator gave.
        files[entry.path().filename().wstring()] = entry.is_regular_file() ? entry.file_size() : 0;
    }
    return files;
}

// What a program that shows a message instead of its window says, and how it ends once the message is
// answered; nothing when no message came or the program did not end.
struct ToldAndEnded {
    std::string told;
    DWORD exitCode = 0;
};
std::optional<ToldAndEnded> messageInsteadOfTheWindow(const fs::path& program) {
    Started started;
    start(program, started);
    const HWND box = awaitWindowOf(started, L"#32770");
    if (box == nullptr) {
        ADD_FAILURE() << "the program showed no message";
        return std::nullopt;
    }
    EXPECT_EQ(visibleWindowOf(started.process.dwProcessId, L"PellomirMain"), nullptr);
    ToldAndEnded result;
    result.told = textOf(box);
    PostMessageW(box, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), 0);
    if (WaitForSingleObject(started.process.hProcess, 20'000) != WAIT_OBJECT_0) {
        ADD_FAILURE() << "it did not end";
        return std::nullopt;
    }
    GetExitCodeProcess(started.process.hProcess, &result.exitCode);
    return result;
}

TEST(UnpackedZip, ASecondProgramInTheSameFolderSaysSoAndEnds) {
    const fs::path unpacked = fs::path(widened(windowsPathOf(PELLOMIR_TEST_UNPACKED_FOLDER))) / "pellomir";
    const fs::path program = fs::path(widened(windowsPathOf(PELLOMIR_TEST_UNPACKED_FOLDER))) / L"第二次 啟動";
    fs::remove_all(program);
    fs::copy(unpacked, program, fs::copy_options::recursive);

    Started first;
    start(program / "pellomir.exe", first);
    ASSERT_NE(awaitWindowOf(first, L"PellomirMain"), nullptr) << "the first program's window did not appear";
    const auto filesBefore = filesOf(program);

    const auto second = messageInsteadOfTheWindow(program / "pellomir.exe");
    ASSERT_TRUE(second);
    EXPECT_TRUE(testing::shows(second->told, testing::windowText("already running"))) << second->told;
    EXPECT_EQ(second->exitCode, 1u);
    EXPECT_EQ(filesOf(program), filesBefore) << "the second program touched the folder";
    EXPECT_EQ(WaitForSingleObject(first.process.hProcess, 0), static_cast<DWORD>(WAIT_TIMEOUT))
        << "the first program ended";

    // A program that ends without closing anything, as a crash does, leaves the folder to the next.
    TerminateProcess(first.process.hProcess, 9);
    WaitForSingleObject(first.process.hProcess, 20'000);
    Started third;
    start(program / "pellomir.exe", third);
    const HWND window = awaitWindowOf(third, L"PellomirMain");
    EXPECT_NE(window, nullptr) << "the folder is still held after its program was killed";
    if (window != nullptr) {
        PostMessageW(window, WM_CLOSE, 0, 0);
        EXPECT_EQ(WaitForSingleObject(third.process.hProcess, 20'000), WAIT_OBJECT_0);
    }
}

// A folder of the lock file's name, as a restore or a sync client may leave, holds no lock: the program
// says so, naming it, and ends before it touches anything.
TEST(UnpackedZip, ALockFileThatIsAFolderStopsTheProgram) {
    const fs::path unpacked = fs::path(widened(windowsPathOf(PELLOMIR_TEST_UNPACKED_FOLDER))) / "pellomir";
    const fs::path program = fs::path(widened(windowsPathOf(PELLOMIR_TEST_UNPACKED_FOLDER))) / L"鎖 資料夾";
    fs::remove_all(program);
    fs::copy(unpacked, program, fs::copy_options::recursive);
    // The unpacked program has run there before and left its lock file.
    fs::remove(program / ".pellomir.lock");
    fs::create_directory(program / ".pellomir.lock");
    const auto filesBefore = filesOf(program);

    const auto started = messageInsteadOfTheWindow(program / "pellomir.exe");
    ASSERT_TRUE(started);
    EXPECT_TRUE(testing::shows(started->told, testing::windowText("lock file not a file"))) << started->told;
    const std::string lockFile = windowsPathOf(PELLOMIR_TEST_UNPACKED_FOLDER) + "\\鎖 資料夾\\.pellomir.lock";
    EXPECT_EQ(started->told, std::string(core::texts::kCannotLockFolder) + lockFile);
    EXPECT_EQ(started->exitCode, 1u);
    EXPECT_EQ(filesOf(program), filesBefore) << "the program touched the folder";
}

}  // namespace
}  // namespace pellomir::app::win32
