#include "core/entry_checks.h"

#include <algorithm>
#include <span>
#include <vector>

#include "core/certificate_request.h"
#include "core/site_address.h"
#include "core/texts.h"

namespace pellomir::core {
namespace {

constexpr std::string_view kEmptyDate = "____/__/__";
constexpr std::string_view kIdeographicSpace = "\u3000";
constexpr int kFewestKeyBits = 2048;
constexpr int kMostKeyBits = 16384;  // openssl's own limit
// Apple's platforms refuse a TLS server certificate valid for longer, even under a CA the user added.
constexpr long kMostDaysAppleAccepts = 825;
constexpr std::string_view kRequestLabels[] = {"CERTIFICATE REQUEST", "NEW CERTIFICATE REQUEST"};
// The names a question lists at most; it says how many more there are.
constexpr std::size_t kMostNamesListed = 20;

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

bool isDigit(char c) {
    return c >= '0' && c <= '9';
}

bool isBase64Letter(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || isDigit(c) || c == '+' || c == '/';
}

// The lines of a text, cut at CR LF, LF or a lone CR, without the spaces and tabs they end in.
std::vector<std::string_view> linesOf(std::string_view text) {
    std::vector<std::string_view> lines;
    std::size_t start = 0;
    while (true) {
        const auto end = text.find_first_of("\r\n", start);
        std::string_view line = text.substr(start, end == std::string_view::npos ? end : end - start);
        while (line.ends_with(' ') || line.ends_with('\t')) {
            line.remove_suffix(1);
        }
        lines.push_back(line);
        if (end == std::string_view::npos) {
            return lines;
        }
        start = end + (text.substr(end, 2) == "\r\n" ? 2 : 1);
    }
}

// Base64 in whole groups of four, '=' only at the very end; no empty line, which would end the block
// for openssl.
bool isBase64(std::span<const std::string_view> lines) {
    std::size_t letters = 0;
    std::size_t padding = 0;
    for (std::string_view line : lines) {
        if (line.empty()) {
            return false;
        }
        for (char c : line) {
            if (c == '=') {
                ++padding;
            } else if (padding > 0 || !isBase64Letter(c)) {
                return false;
            }
            ++letters;
        }
    }
    return letters > 0 && letters % 4 == 0 && padding <= 2;
}

bool fail(RunContext& run, std::string_view message, Control focus) {
    run.window().messageBox(std::string(message), kStyleWarning);
    run.window().setFocus(focus);
    return false;
}

// The text of an entry with its blanks trimmed and written back; nothing when it cannot be read.
std::optional<std::string> trimmedEntry(WindowOps& window, Control entry) {
    if (const auto text = window.text(entry)) {
        window.setText(entry, trimBlanks(*text));
    }
    return window.text(entry);
}

// Address, host and save folder: the checks both buttons share. The output folder is not made yet.
std::optional<CheckedEntries> checkAddressAndSaveFolder(RunContext& run) {
    WindowOps& window = run.window();
    const auto address = trimmedEntry(window, Control::txt_URL);
    if (!address || address->empty()) {
        fail(run, texts::kMissingAddress, Control::txt_URL);
        return std::nullopt;
    }
    const auto host = siteHostOf(*address, run.services().hostNames);
    if (!host) {
        fail(run, texts::kAddressInvalid, Control::txt_URL);
        return std::nullopt;
    }

    const auto saveFolder = trimmedEntry(window, Control::txt_SavePath);
    if (!saveFolder || saveFolder->empty()) {
        fail(run, texts::kMissingSavePath, Control::txt_SavePath);
        return std::nullopt;
    }
    const std::string folder = withoutTrailingSeparator(*saveFolder, run.host().separator);
    if (folder != *saveFolder) {
        window.setText(Control::txt_SavePath, folder);
    }
    return CheckedEntries{.outputFolder = run.host().join(folder, host->folderName),
                          .subjectAltName = host->subjectAltName,
                          .certificateNames = {host->subjectAltName}};
}

// The last check: a refused entry must leave no new folder behind. A folder that is there in another
// case is used under its own name, so that every copy finds it. The keys go only into a folder of the
// user's own: in one that another user owns, or that anyone may write to, others could take or replace
// them.
bool makeOutputFolder(RunContext& run, CheckedEntries& checked) {
    if (const auto existing = run.files().existingFolder(checked.outputFolder)) {
        checked.outputFolder = *existing;
        if (run.files().isUsersOwnFolder(*existing)) {
            return true;
        }
    } else if (run.files().createFolder(checked.outputFolder)) {
        return true;
    }
    return fail(run, std::string(texts::kCannotMakeFolder) + "\r\n" + checked.outputFolder, Control::txt_SavePath);
}

// The expiry date, after local today. For a server certificate also within Apple's limit, or the
// user goes on knowing.
std::optional<platform::Date> checkEndDate(RunContext& run, bool serverCertificate) {
    const auto text = run.window().text(Control::meb_EndDate);
    if (!text || *text == kEmptyDate) {
        fail(run, texts::kMissingEndDate, Control::meb_EndDate);
        return std::nullopt;
    }
    const auto date = platform::parseSlashed(*text);
    if (!date) {
        fail(run, texts::kEndDateInvalid, Control::meb_EndDate);
        return std::nullopt;
    }
    // Both dates of one reading: the local one for "after today", Greenwich's for the signed validity.
    const platform::ClockReading now = run.clock().reading();
    if (platform::daysBetween(platform::localDateOf(now), *date) <= 0) {
        fail(run, texts::kEndDateNotAfterToday, Control::meb_EndDate);
        return std::nullopt;
    }
    // The signed certificate runs from 00:00:00Z on today's date at Greenwich to 23:59:59Z on the
    // expiry date: a day less than the full days between them would be over the limit already.
    const long daysSigned = platform::daysBetween(platform::utcDateOf(now), *date);
    if (serverCertificate && daysSigned >= kMostDaysAppleAccepts &&
        run.window().messageBox(std::string(texts::kEndDateBeyondAppleLimit), kStyleQuestionYesNoDefaultNo) !=
            kButtonYes) {
        run.window().setFocus(Control::meb_EndDate);
        return std::nullopt;
    }
    return date;
}

// A requested name as the certificate will carry it: a DNS name in lower case, an IP address as it was
// read.
std::string certificateName(std::string_view entry) {
    constexpr std::string_view kDns = "DNS:";
    return entry.starts_with(kDns) ? std::string(kDns) + lowerCaseAscii(entry.substr(kDns.size())) : std::string(entry);
}

// A name as the user reads and types it, without "DNS:" or "IP:": an international name in its Unicode
// form, as the certificate's ASCII form would hide it.
std::string shownName(std::string_view entry, const platform::HostNameEncoder& encoder) {
    constexpr std::string_view kDns = "DNS:";
    constexpr std::string_view kWildcard = "*.";
    if (!entry.starts_with(kDns)) {
        return std::string(hostOfEntry(entry));
    }
    std::string_view name = entry.substr(kDns.size());
    const bool wildcard = name.starts_with(kWildcard);
    name.remove_prefix(wildcard ? kWildcard.size() : 0);
    return std::string(wildcard ? kWildcard : "") + unicodeFormOf(name, encoder);
}

// The names a pasted request asks for, each once; the host when it asks for none.
bool readRequestedNames(RunContext& run, std::string_view request, CheckedEntries& checked) {
    const auto requested = requestedNamesOf(request);
    if (!requested) {
        return fail(run, texts::kRequestMalformed, Control::txt_SrvReq);
    }
    std::vector<std::string> names;
    for (const std::string& entry : *requested) {
        const std::string name = certificateName(entry);
        if (std::find(names.begin(), names.end(), name) == names.end()) {
            names.push_back(name);
        }
    }
    if (!names.empty()) {
        checked.certificateNames = names;
    }
    return true;
}

// Only for a server certificate: a request to paste unless one is generated. The box, the text
// checked and the names it asks for go into the reading.
bool checkRequest(RunContext& run, CheckedEntries& checked) {
    if (!checked.serverCertificate) {
        return true;
    }
    WindowOps& window = run.window();
    const auto request = window.text(Control::txt_SrvReq);
    const auto autoRequest = window.checkValue(Control::chk_AutoReq);
    if (!request || !autoRequest || (request->empty() && *autoRequest != kChecked)) {
        return fail(run, texts::kMissingRequest, Control::txt_SrvReq);
    }
    checked.generatedRequest = *autoRequest == kChecked;
    if (checked.generatedRequest) {
        return true;
    }
    if (!isCertificateRequest(*request)) {
        return fail(run, texts::kRequestMalformed, Control::txt_SrvReq);
    }
    checked.pastedRequest = *request;
    return readRequestedNames(run, *request, checked);
}

// An address is the same name however it is written ("::1", "0:0:0:0:0:0:0:1").
bool sameName(std::string_view entry, std::string_view other) {
    constexpr std::string_view kIp = "IP:";
    if (entry.starts_with(kIp) && other.starts_with(kIp)) {
        const auto bytes = ipAddressBytes(entry.substr(kIp.size()));
        return bytes && bytes == ipAddressBytes(other.substr(kIp.size()));
    }
    return entry == other;
}

// Names beyond the host typed in the window are signed only when the user says so; No stops the run.
bool agreedToNames(RunContext& run, const CheckedEntries& checked) {
    const auto& names = checked.certificateNames;
    if (names.size() == 1 && sameName(names.front(), checked.subjectAltName)) {
        return true;
    }
    // Each name as the user reads it, converted once for the question and its details.
    std::vector<std::string> shown;
    shown.reserve(names.size());
    for (const std::string& name : names) {
        shown.push_back(shownName(name, run.services().hostNames));
    }
    // A question box must fit the screen with its buttons, however many names the request asks for.
    std::string question(texts::kRequestNamesFirst);
    const std::size_t listed = std::min(shown.size(), kMostNamesListed);
    for (std::size_t i = 0; i < listed; ++i) {
        question += "\r\n" + shown[i];
    }
    if (shown.size() > listed) {
        question += "\r\n" + std::string(texts::kRequestNamesMoreBefore) + std::to_string(shown.size() - listed) +
                    std::string(texts::kRequestNamesMoreAfter);
    }
    question += "\r\n" + std::string(texts::kRequestNamesLast);
    int answer = 0;
    if (shown.size() > listed) {
        // The names beyond the first ones are still the user's to read before saying yes.
        std::string everyName = shown.front();
        for (std::size_t i = 1; i < shown.size(); ++i) {
            everyName += "\r\n" + shown[i];
        }
        answer = run.window().messageBoxWithDetails(question, everyName, kStyleQuestionYesNoDefaultNo);
    } else {
        answer = run.window().messageBox(question, kStyleQuestionYesNoDefaultNo);
    }
    if (answer != kButtonYes) {
        run.window().setFocus(Control::txt_SrvReq);
        return false;
    }
    return true;
}

// After the user's word, so that the question has listed every name the request asks for.
bool checkNamesAreCorrect(RunContext& run, const CheckedEntries& checked) {
    for (const std::string& name : checked.certificateNames) {
        if (!isCorrectRequestedName(name, run.services().hostNames)) {
            return fail(run,
                        std::string(texts::kRequestNameInvalid) + "\r\n" + shownName(name, run.services().hostNames),
                        Control::txt_SrvReq);
        }
    }
    return true;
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

std::string withoutTrailingSeparator(std::string_view saveFolder, char separator) {
    if (!saveFolder.empty() && saveFolder.back() == separator) {
        saveFolder.remove_suffix(1);
    }
    return std::string(saveFolder);
}

bool isAcceptedKeyLength(std::string_view text) {
    if (text.empty() || text.size() > 5 || text.front() == '0') {
        return false;
    }
    int bits = 0;
    for (char c : text) {
        if (!isDigit(c)) {
            return false;
        }
        bits = bits * 10 + (c - '0');
    }
    return bits >= kFewestKeyBits && bits <= kMostKeyBits;
}

bool isCorrectRequestedName(std::string_view entry, const platform::HostNameEncoder& encoder) {
    constexpr std::string_view kDns = "DNS:";
    if (!entry.starts_with(kDns)) {
        return true;
    }
    const std::string_view name = entry.substr(kDns.size());
    const std::string_view under = name.substr(name.starts_with("*.") ? 2 : 0);
    return isAsciiHostName(under) && !isWiderThanASite(name, encoder);
}

bool isCertificateRequest(std::string_view text) {
    const std::vector<std::string_view> lines = linesOf(text);
    const auto notEmpty = [](std::string_view line) { return !line.empty(); };
    const auto first = std::find_if(lines.begin(), lines.end(), notEmpty);
    const auto last = std::find_if(lines.rbegin(), lines.rend(), notEmpty).base();
    if (last - first < 3) {
        return false;
    }
    const std::string_view begin = *first;
    const std::string_view end = *(last - 1);
    for (std::string_view label : kRequestLabels) {
        if (begin == "-----BEGIN " + std::string(label) + "-----" &&
            end == "-----END " + std::string(label) + "-----") {
            return isBase64(std::span<const std::string_view>(first + 1, last - 1));
        }
    }
    return false;
}

std::optional<CheckedEntries> checkEntriesForCreate(RunContext& run) {
    run.window().setStatusText("");
    // A type that cannot be read counts as a server certificate, the job with every check.
    const bool serverCertificate = run.window().isSelected(Control::opt_Type1).value_or(true);
    const auto endDate = checkEndDate(run, serverCertificate);
    if (!endDate) {
        return std::nullopt;
    }
    auto checked = checkAddressAndSaveFolder(run);
    if (!checked) {
        return std::nullopt;
    }
    checked->endDate = *endDate;
    checked->serverCertificate = serverCertificate;
    if (!checkRequest(run, *checked)) {
        return std::nullopt;
    }
    // Typed text must never reach a command line.
    const auto keyLength = run.window().text(Control::cmb_MaxLen);
    if (!keyLength || !isAcceptedKeyLength(*keyLength)) {
        fail(run, texts::kKeyLengthOutOfRange, Control::cmb_MaxLen);
        return std::nullopt;
    }
    checked->keyLength = *keyLength;
    if (!agreedToNames(run, *checked) || !checkNamesAreCorrect(run, *checked) || !makeOutputFolder(run, *checked)) {
        return std::nullopt;
    }
    return checked;
}

std::optional<CheckedEntries> checkEntriesForSign(RunContext& run) {
    auto checked = checkAddressAndSaveFolder(run);
    if (!checked || !makeOutputFolder(run, *checked)) {
        return std::nullopt;
    }
    return checked;
}

}  // namespace pellomir::core
