#include "core/entry_checks.h"

#include "core/texts.h"

namespace pellomir::core {
namespace {

constexpr std::string_view kEmptyDate = "____/__/__";
constexpr std::string_view kIdeographicSpace = "\u3000";

bool startsWithBlank(std::string_view text) {
    return text.starts_with(' ') || text.starts_with('\t') || text.starts_with(kIdeographicSpace);
}

bool endsWithBlank(std::string_view text) {
    return text.ends_with(' ') || text.ends_with('\t') || text.ends_with(kIdeographicSpace);
}

std::size_t blankLengthAtStart(std::string_view text) {
    return text.starts_with(kIdeographicSpace) ? 3 : 1;
}
std::size_t blankLengthAtEnd(std::string_view text) {
    return text.ends_with(kIdeographicSpace) ? 3 : 1;
}

bool fail(RunContext& run, std::string_view message, Control focus) {
    run.window().messageBox(std::string(message), kStyleWarning);
    run.window().setFocus(focus);
    return false;
}

// Address, host name, save folder and output folder: the checks both buttons share.
std::optional<CheckedEntries> checkAddressAndFolder(RunContext& run) {
    WindowOps& window = run.window();
    const auto address = window.text(Control::txt_URL);
    if (address) {
        window.setText(Control::txt_URL, trimBlanks(*address));
    }
    const auto trimmedAddress = window.text(Control::txt_URL);
    if (!trimmedAddress || trimmedAddress->empty()) {
        fail(run, texts::kMissingAddress, Control::txt_URL);
        return std::nullopt;
    }
    CheckedEntries checked;
    checked.hostName = hostNameOf(*trimmedAddress);

    const auto saveFolder = window.text(Control::txt_SavePath);
    if (saveFolder) {
        window.setText(Control::txt_SavePath, trimBlanks(*saveFolder));
    }
    const auto trimmedFolder = window.text(Control::txt_SavePath);
    if (!trimmedFolder || trimmedFolder->empty()) {
        fail(run, texts::kMissingSavePath, Control::txt_SavePath);
        return std::nullopt;
    }
    const std::string folder = withoutTrailingSeparator(*trimmedFolder, run.host().separator);
    if (folder != *trimmedFolder) {
        window.setText(Control::txt_SavePath, folder);
    }
    checked.outputFolder = run.host().join(folder, checked.hostName);
    if (!run.files().exists(checked.outputFolder)) {
        run.files().createFolder(checked.outputFolder);
    }
    return checked;
}

}  // namespace

std::string trimBlanks(std::string_view text) {
    while (startsWithBlank(text)) {
        text.remove_prefix(blankLengthAtStart(text));
    }
    while (endsWithBlank(text)) {
        text.remove_suffix(blankLengthAtEnd(text));
    }
    return std::string(text);
}

std::string hostNameOf(std::string_view address) {
    std::string host(address);
    for (char& c : host) {
        if (c >= 'A' && c <= 'Z') {
            c = static_cast<char>(c - 'A' + 'a');
        }
    }
    if (host.starts_with("http://")) {
        host.erase(0, 7);
    }
    if (host.starts_with("https://")) {
        host.erase(0, 8);
    }
    return host;
}

std::string withoutTrailingSeparator(std::string_view saveFolder, char separator) {
    if (!saveFolder.empty() && saveFolder.back() == separator) {
        saveFolder.remove_suffix(1);
    }
    return std::string(saveFolder);
}

bool isDecimalDigits(std::string_view text) {
    if (text.empty()) {
        return false;
    }
    for (char c : text) {
        if (c < '0' || c > '9') {
            return false;
        }
    }
    return true;
}

std::optional<CheckedEntries> checkEntriesForCreate(RunContext& run) {
    WindowOps& window = run.window();
    window.setStatusText("");
    const auto endDate = window.text(Control::meb_EndDate);
    if (!endDate || *endDate == kEmptyDate) {
        fail(run, texts::kMissingEndDate, Control::meb_EndDate);
        return std::nullopt;
    }
    auto checked = checkAddressAndFolder(run);
    if (!checked) {
        return std::nullopt;
    }
    if (window.isSelected(Control::opt_Type1).value_or(true)) {
        const auto request = window.text(Control::txt_SrvReq);
        const auto autoRequest = window.checkValue(Control::chk_AutoReq);
        if (!request || !autoRequest || (request->empty() && *autoRequest != kChecked)) {
            fail(run, texts::kMissingRequest, Control::txt_SrvReq);
            return std::nullopt;
        }
    }
    // Typed text must never reach a command line.
    const auto keyLength = window.text(Control::cmb_MaxLen);
    if (!keyLength || !isDecimalDigits(*keyLength)) {
        fail(run, texts::kKeyLengthNotNumber, Control::cmb_MaxLen);
        return std::nullopt;
    }
    return checked;
}

std::optional<CheckedEntries> checkEntriesForSign(RunContext& run) {
    return checkAddressAndFolder(run);
}

}  // namespace pellomir::core
