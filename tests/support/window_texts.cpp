#include "tests/support/window_texts.h"

#include <algorithm>
#include <chrono>
#include <stdexcept>

#include "tests/support/fake_services.h"

namespace pellomir::testing {
namespace {

using Kind = TextKind;
using Place = TextPlace;

}  // namespace

const std::vector<WindowText>& windowTexts() {
    static const std::vector<WindowText> rows = {
        {Kind::title, "frmMain", Place::whole, "Pellomir"},
        {Kind::caption, "opt_Type(0)", Place::whole, "僅用戶端憑證"},
        {Kind::caption, "opt_Type(1)", Place::whole, "包含用戶端與伺服器憑證"},
        {Kind::caption, "chk_AutoReq", Place::whole, "自動產生請求檔"},
        {Kind::caption, "cmd_Create", Place::whole, "產生 SSL 憑證"},
        {Kind::caption, "cmd_Sign", Place::whole, "已完成簽章"},
        {Kind::caption, "cmd_Cancel", Place::whole, "關閉程式"},
        {Kind::caption, "lab_Quillmar", Place::whole, "Quillmar資訊"},
        {Kind::caption, "lab_Title(0)", Place::whole, "憑證強度："},
        {Kind::caption, "lab_Title(2)", Place::whole, "使用網址："},
        {Kind::caption, "lab_Title(3)", Place::whole, "存放位置："},
        {Kind::caption, "fae_Main", Place::whole, "伺服器憑證請求檔"},
        {Kind::caption, "lab_Title(4)", Place::whole, "到期日期："},

        {Kind::message, "missing expiry date", Place::whole, "您沒有輸入 到期日期!"},
        {Kind::message, "missing address", Place::whole, "您沒有輸入 使用網址!"},
        {Kind::message, "missing save folder", Place::whole, "您沒有輸入 存放位置!"},
        {Kind::message, "missing request", Place::whole, "您沒有輸入 伺服器憑證請求檔!"},
        {Kind::message, "key length out of range", Place::whole, "您輸入的 憑證強度 必須是 2048 到 16384 之間的數字!"},
        {Kind::message, "expiry date not a date", Place::whole, "您輸入的 到期日期 不是有效的日期!"},
        {Kind::message, "expiry date not after today", Place::whole, "您輸入的 到期日期 必須晚於今天!"},
        {Kind::message, "address without a host", Place::whole, "您輸入的 使用網址 不正確!"},
        {Kind::message, "save folder cannot be made", Place::start, "無法建立存放資料夾:"},
        {Kind::message, "pasted text not a request", Place::whole, "您貼上的 伺服器憑證請求檔 格式不正確!"},
        {Kind::message, "signing without server.crt", Place::start, "找不到 server.crt, 請先執行簽章程式:"},
        {Kind::message, "a click during a run", Place::whole, "目前有作業正在執行, 請等候完成!"},
        {Kind::message, "files not made", Place::start, "下列檔案沒有產生:"},
        {Kind::message, "no console", Place::whole,
         "找不到可用的終端機程式, 無法執行 OpenSSL! 請設定 PELLOMIR_TERMINAL。"},
        {Kind::message, "completed", Place::whole, "SSL 憑證產生完成!"},
        {Kind::message, "close question", Place::whole, "您確定要關閉嗎?"},
        {Kind::message, "signing prompt", Place::start, "簽核伺服器憑證需要您的參與, 請點選執行:", TextHost::windows},
        {Kind::message, "signing prompt in a terminal", Place::start,
         "簽核伺服器憑證需要您的參與, 請在終端機執行:", TextHost::posix},
        {Kind::message, "signing prompt's last line", Place::end, "後按『已完成簽章』來產生憑證!"},

        {Kind::status, "client key", Place::whole, "正在產生用戶端憑證 Key ..."},
        {Kind::status, "client certificate", Place::whole, "正在產生用戶端憑證 ..."},
        {Kind::status, "server key", Place::whole, "正在產生伺服器端憑證 Key ..."},
        {Kind::status, "server request", Place::whole, "正在初始化伺服器憑證請求檔 ..."},
        {Kind::status, "signing script", Place::whole, "正在產生伺服器憑證簽章指令檔 ..."},
        {Kind::status, "run the script", Place::start, "請點選執行:", TextHost::windows},
        {Kind::status, "run the script in a terminal", Place::start, "請在終端機執行: sh ", TextHost::posix},
        {Kind::status, "export", Place::start, "輸出憑證到 "},
        {Kind::status, "export's end", Place::end, " 中, 請稍後 ..."},
    };
    return rows;
}

const WindowText& windowText(std::string_view where) {
    const auto& rows = windowTexts();
    const auto found =
        std::find_if(rows.begin(), rows.end(), [where](const WindowText& row) { return row.where == where; });
    if (found == rows.end()) {
        throw std::out_of_range("no window text " + std::string(where));
    }
    return *found;
}

bool shownOn(const WindowText& row, const platform::HostConventions& host) {
    return row.host == TextHost::both ||
           (row.host == TextHost::windows) == (host.kind == platform::HostConventions::Kind::windows);
}

bool shows(std::string_view shown, const WindowText& row) {
    switch (row.place) {
        case Place::whole:
            return shown == row.text;
        case Place::start:
            return shown.size() > row.text.size() && shown.starts_with(row.text);
        case Place::end:
            return shown.size() > row.text.size() && shown.ends_with(row.text);
    }
    return false;
}

const std::vector<TextScenario>& textScenarios() {
    using SaveFolder = TextScenario::SaveFolder;
    using Commands = TextScenario::Commands;
    static const std::vector<TextScenario> scenarios = [] {
        std::vector<TextScenario> all;
        auto add = [&all](const char* where, auto change) {
            TextScenario scenario;
            scenario.where = where;
            change(scenario);
            all.push_back(scenario);
        };
        add("missing expiry date", [](TextScenario& s) { s.endDate = ""; });
        add("missing address", [](TextScenario& s) { s.address = ""; });
        add("missing save folder", [](TextScenario& s) { s.saveFolder = SaveFolder::none; });
        add("missing request", [](TextScenario& s) { s.clientAndServer = true; });
        add("key length out of range", [](TextScenario& s) { s.keyLength = "512"; });
        add("expiry date not a date", [](TextScenario& s) { s.endDate = "2029/02/30"; });
        add("expiry date not after today", [](TextScenario& s) { s.endDate = "2020/01/01"; });
        add("address without a host", [](TextScenario& s) { s.address = "http://"; });
        add("save folder cannot be made", [](TextScenario& s) { s.saveFolder = SaveFolder::underAMissingFolder; });
        add("pasted text not a request", [](TextScenario& s) {
            s.clientAndServer = true;
            s.request = "not a request";
        });
        add("signing without server.crt", [](TextScenario& s) { s.button = core::Control::cmd_Sign; });
        add("a click during a run", [](TextScenario& s) { s.signClickedDuringTheRun = true; });
        add("files not made", [](TextScenario& s) { s.commands = Commands::makeNothing; });
        add("no console", [](TextScenario& s) { s.commands = Commands::noConsole; });
        add("completed", [](TextScenario&) {});
        add("close question", [](TextScenario& s) { s.button = core::Control::cmd_Cancel; });
        for (const char* prompt : {"signing prompt", "signing prompt in a terminal", "signing prompt's last line"}) {
            add(prompt, [](TextScenario& s) {
                s.clientAndServer = true;
                s.autoRequest = true;
            });
        }
        return all;
    }();
    return scenarios;
}

void arrangeServices(FakeServices& fakes, const TextScenario& scenario, const std::string& programFolder,
                     const std::string& saveFolder, std::function<void()> clickSign) {
    fakes.clock.setLocal({{2028, 2, 29}, 9, 30, 5}, std::chrono::hours(8));
    fakes.files.addFolder(programFolder);
    fakes.files.addFolder(saveFolder);
    if (scenario.commands == TextScenario::Commands::noConsole) {
        fakes.runner.startError = platform::StartError::noConsole;
    }
    const bool makeFiles = scenario.commands == TextScenario::Commands::makeTheirFiles;
    auto clicked = std::make_shared<bool>(false);
    fakes.runner.behaviour = [&fakes, makeFiles, clickSign = std::move(clickSign), clicked, programFolder,
                              during = scenario.signClickedDuringTheRun](const FakeRunner::Call& call) {
        if (during && !*clicked) {
            *clicked = true;
            clickSign();
        }
        // The commands run in the program folder and name its files alone.
        if (const std::string out = pathAfter(call.command, "-out").value_or(""); makeFiles && !out.empty()) {
            fakes.files.addFile(fakes.files.host().join(programFolder, out),
                                "-----BEGIN CERTIFICATE-----\nmade\n-----END CERTIFICATE-----\n");
        }
        return 0;
    };
}

std::string saveFolderFor(const TextScenario& scenario, const platform::HostConventions& host,
                          const std::string& existing) {
    switch (scenario.saveFolder) {
        case TextScenario::SaveFolder::existing:
            return existing;
        case TextScenario::SaveFolder::none:
            return "";
        case TextScenario::SaveFolder::underAMissingFolder:
            return host.join(host.join(existing, "missing"), "certs");
    }
    return existing;
}

}  // namespace pellomir::testing
