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

// A message box or status line of the window; a message the program shows at its start, before its
// window; a line the signing script shows; the line a failed command's console shows.
enum class TextKind { title, caption, message, status, startup, script, console };
// Where the text stands in what is shown: alone, followed or preceded by more (a path, the names), or
// as one whole line of it.
enum class TextPlace { whole, start, end, line };

// Which hosts' windows show the text.
enum class TextHost { both, windows, posix };

struct WindowText {
    TextKind kind;
    const char* where;  // a caption's control, or what shows the message or status line
    TextPlace place;
    std::string_view text;
    TextHost host = TextHost::both;
    // A part of `text` that stands for what the window fills in (a host, an exit code): any text that
    // is not empty, the same one wherever it stands.
    std::string_view placeholder = {};
};

const std::vector<WindowText>& windowTexts();
// Whether a window on `host` shows the row's text.
bool shownOn(const WindowText& row, const platform::HostConventions& host);
const WindowText& windowText(std::string_view where);
// Whether `shown` holds the row's text where the row says it stands.
bool shows(std::string_view shown, const WindowText& row);
// The row's text with `value` in place of its placeholder.
std::string filledIn(const WindowText& row, std::string_view value);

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
    // What each command does: make the files after its "-out" and end well, end well having made
    // nothing, fail, lose its console before it ends; or no console opens at all.
    enum class Commands {
        makeTheirFiles,
        makeNothing,
        fail,
        failPkcs12,  // only the pkcs12 exports fail
        closeConsole,
        noConsole
    } commands = Commands::makeTheirFiles;
    // "已完成簽章" is clicked while the first command runs.
    bool signClickedDuringTheRun = false;
    // The working folder could not be laid when the program started.
    bool programFolderReady = true;
    // The program folder holds the files of a job whose signing script has run.
    bool signedJobInProgramFolder = false;
    // ... and its server.crt holds no certificate of the job's request under the job's CA.
    bool signedByAnotherCa = false;
    // Every question is answered 是; otherwise 否.
    bool answerYes = false;
    // The output folder holds a CA that an earlier job made for www.example.com.
    bool earlierCaInOutputFolder = false;
    // A store holds another CA under the host's name; each store holds this job's CA already.
    bool anotherCaTrusted = false;
    bool trustedAlready = false;
};

const std::vector<TextScenario>& textScenarios();
// The scenarios whose click shows the row's text; none when no click the model can make shows it.
std::vector<const TextScenario*> scenariosShowing(const WindowText& row);

// The services a scenario's run meets, today 2028/02/29: a program folder and a save folder, and
// commands that make the files after their "-out" (or nothing, or no console at all). `clickSign`
// clicks "已完成簽章" of the window under test.
void arrangeServices(FakeServices& fakes, const TextScenario& scenario, const std::string& programFolder,
                     const std::string& saveFolder, std::function<void()> clickSign);
// The save folder the scenario types: the existing one given, nothing, or one whose parent is missing.
std::string saveFolderFor(const TextScenario& scenario, const platform::HostConventions& host,
                          const std::string& existing);

}  // namespace pellomir::testing
