// The texts the window shows, written out as the product's design writes them, character for
// character, and held against what the model window and both real windows show. They are literals
// on purpose: a test that compared with the constants the window is filled from would pass a typo.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "core/window_ops.h"
#include "platform/host_conventions.h"

namespace pellomir::testing {

struct FakeServices;

enum class TextKind { title, caption, message, status };
// Where the text stands in what the window shows: alone, or followed or preceded by a path.
enum class TextPlace { whole, start, end };

struct WindowText {
    TextKind kind;
    const char* where;  // a caption's control, or what shows the message or status line
    TextPlace place;
    std::string_view text;
};

const std::vector<WindowText>& windowTexts();
const WindowText& windowText(std::string_view where);
// Whether `shown` holds the row's text where the row says it stands.
bool shows(std::string_view shown, const WindowText& row);

// A click that shows one of the messages: the entries as the user left them and what the commands do.
struct TextScenario {
    const char* where;  // the row of windowTexts() it shows
    core::Control button = core::Control::cmd_Create;
    std::string keyLength = "2048";
    std::string endDate = "2029/02/28";
    std::string address = "www.example.com";
    enum class SaveFolder { existing, none, underAMissingFolder } saveFolder = SaveFolder::existing;
    bool clientAndServer = false;
    bool autoRequest = false;
    std::string request;
    enum class Commands { makeTheirFiles, makeNothing, noConsole } commands = Commands::makeTheirFiles;
    // "已完成簽章" is clicked while the first command runs.
    bool signClickedDuringTheRun = false;
};

const std::vector<TextScenario>& textScenarios();

// The services a scenario's run meets, today 2028/02/29: a program folder and a save folder, and
// commands that make the files after their "-out" (or nothing, or no console at all). `clickSign`
// clicks "已完成簽章" of the window under test.
void arrangeServices(FakeServices& fakes, const TextScenario& scenario, const std::string& programFolder,
                     const std::string& saveFolder, std::function<void()> clickSign);
// The save folder the scenario types: the existing one given, nothing, or one whose parent is missing.
std::string saveFolderFor(const TextScenario& scenario, const platform::HostConventions& host,
                          const std::string& existing);

}  // namespace pellomir::testing
