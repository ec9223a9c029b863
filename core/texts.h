// Every text the window shows, in one place.
#pragma once

#include <string_view>

namespace pellomir::core::texts {

inline constexpr std::string_view kApplicationTitle = "Pellomir";

// Captions.
inline constexpr std::string_view kTitleKeyLength = "憑證強度：";
inline constexpr std::string_view kTitleAddress = "使用網址：";
inline constexpr std::string_view kTitleSavePath = "存放位置：";
inline constexpr std::string_view kTitleEndDate = "到期日期：";
inline constexpr std::string_view kOptionClientOnly = "僅用戶端憑證";
inline constexpr std::string_view kOptionClientAndServer = "包含用戶端與伺服器憑證";
inline constexpr std::string_view kFrameRequest = "伺服器憑證請求檔";
inline constexpr std::string_view kCheckAutoRequest = "自動產生請求檔";
inline constexpr std::string_view kButtonCreate = "產生 SSL 憑證";
inline constexpr std::string_view kButtonSign = "已完成簽章";
inline constexpr std::string_view kButtonClose = "關閉程式";
inline constexpr std::string_view kMakerLink = "Quillmar資訊";

// Entry checks.
inline constexpr std::string_view kMissingEndDate = "您沒有輸入 到期日期!";
inline constexpr std::string_view kMissingAddress = "您沒有輸入 使用網址!";
inline constexpr std::string_view kMissingSavePath = "您沒有輸入 存放位置!";
inline constexpr std::string_view kMissingRequest = "您沒有輸入 伺服器憑證請求檔!";
inline constexpr std::string_view kKeyLengthOutOfRange = "您輸入的 憑證強度 必須是 2048 到 16384 之間的數字!";
inline constexpr std::string_view kEndDateInvalid = "您輸入的 到期日期 不是有效的日期!";
inline constexpr std::string_view kEndDateNotAfterToday = "您輸入的 到期日期 必須晚於今天!";
// A question: Yes goes on with the date, No returns to it.
inline constexpr std::string_view kEndDateBeyondAppleLimit =
    "到期日期距今超過 825 天, Apple 裝置將不接受此憑證。仍要繼續嗎?";
inline constexpr std::string_view kAddressInvalid = "您輸入的 使用網址 不正確!";
inline constexpr std::string_view kRequestMalformed = "您貼上的 伺服器憑證請求檔 格式不正確!";
// A question: the first line, then CR LF and a name for each name a pasted request asks for, then CR LF
// and the last line.
inline constexpr std::string_view kRequestNamesFirst = "您貼上的請求檔要求下列名稱:";
inline constexpr std::string_view kRequestNamesLast = "確定要以您的 CA 簽署這些名稱嗎?";
// After the first names of a long list: this, how many more there are, and the second part.
inline constexpr std::string_view kRequestNamesMoreBefore = "及其他 ";
inline constexpr std::string_view kRequestNamesMoreAfter = " 個名稱";
// Followed by CR LF and the name.
inline constexpr std::string_view kRequestNameInvalid = "您貼上的請求檔要求的名稱不正確:";
// Followed by CR LF and the output folder.
inline constexpr std::string_view kCannotMakeFolder = "無法建立存放資料夾:";

// Window commands.
inline constexpr std::string_view kCloseQuestion = "您確定要關閉嗎?";
inline constexpr std::string_view kSavePickerFileName = "Save Path.dir";
inline constexpr std::string_view kSavePickerFilter = "目錄(*.dir)|*.*";

// Runs.
inline constexpr std::string_view kRunInProgress = "目前有作業正在執行, 請等候完成!";
inline constexpr std::string_view kNoConsole = "找不到可用的終端機程式, 無法執行 OpenSSL! 請設定 PELLOMIR_TERMINAL。";
inline constexpr std::string_view kFilesMissing = "下列檔案沒有產生:";
// After the missing files, a line for each command that failed: its name, this, and its exit code.
inline constexpr std::string_view kFailedCommandExitCode = " 結束代碼 ";
// Or, for a command whose console was closed before it ended: its name and this.
inline constexpr std::string_view kFailedCommandConsoleClosed = " 的視窗在完成前被關閉";
// Then CR LF and the program folder.
inline constexpr std::string_view kProgramFolderUnquotable =
    "程式所在的資料夾名稱含有 \" 或 % 字元, 命令列無法安全執行 OpenSSL! 請將程式移到其他資料夾:";
// At start-up, when the folder for OpenSSL and the working files could not be laid; then CR LF and
// that folder.
inline constexpr std::string_view kWorkingFolderNotReady = "無法準備工作資料夾, OpenSSL 將無法在其中產生檔案:";
// At start-up, when another program works in the same working folder; this one then ends.
inline constexpr std::string_view kAlreadyRunning = "Pellomir 已在執行中, 請使用已開啟的視窗。";
// At start-up, when the working folder's lock file is no file (a folder, a link); then its path. The
// program then ends.
inline constexpr std::string_view kCannotLockFolder = "無法鎖定工作資料夾: ";
inline constexpr std::string_view kCompleted = "SSL 憑證產生完成!";
inline constexpr std::string_view kStatusClientKey = "正在產生用戶端憑證 Key ...";
inline constexpr std::string_view kStatusClientCertificate = "正在產生用戶端憑證 ...";
inline constexpr std::string_view kStatusServerKey = "正在產生伺服器端憑證 Key ...";
inline constexpr std::string_view kStatusServerRequest = "正在初始化伺服器憑證請求檔 ...";
inline constexpr std::string_view kStatusSigningScript = "正在產生伺服器憑證簽章指令檔 ...";
inline constexpr std::string_view kStatusServerPfx = "正在產生 server.pfx ...";
// "輸出憑證到 ", the output folder, " 中, 請稍後 ...".
inline constexpr std::string_view kStatusExportBefore = "輸出憑證到 ";
inline constexpr std::string_view kStatusExportAfter = " 中, 請稍後 ...";
// "請點選執行:" and the script's path.
inline constexpr std::string_view kStatusRunScript = "請點選執行:";
// The signing prompt: the first line, CR LF, the script's path, CR LF, the last line.
inline constexpr std::string_view kSigningPromptFirst = "簽核伺服器憑證需要您的參與, 請點選執行:";
inline constexpr std::string_view kSigningPromptLast = "後按『已完成簽章』來產生憑證!";
// Where a script is run by typing its command: this, "sh " and the script's path (shell-quoted).
inline constexpr std::string_view kStatusRunScriptInTerminal = "請在終端機執行: ";
// And the signing prompt's first line; then CR LF, the command, CR LF and kSigningPromptLast.
inline constexpr std::string_view kSigningPromptFirstInTerminal = "簽核伺服器憑證需要您的參與, 請在終端機執行:";
// The command that runs the signing script there: this and the script's path.
inline constexpr std::string_view kScriptInterpreter = "sh ";
// The signing script's last lines when its openssl ca failed; the window then waits for a key.
inline constexpr std::string_view kSigningFailed = "簽章失敗, 請確認 CA 的密碼後再執行一次。請按任意鍵關閉此視窗。";
// The signing script's lines when the request, the CA's key or its certificate is missing or empty: it
// signs nothing, changes nothing, and its window waits for a key as after a failed signing.
inline constexpr std::string_view kNothingToSign =
    "找不到要簽署的請求檔或 CA, 請先在 Pellomir 按「產生 SSL 憑證」。請按任意鍵關閉此視窗。";
// A question (Yes tries again) when the pkcs12 console failed.
// Either pass phrase may have been mistyped: the server key's or the new export password.
inline constexpr std::string_view kServerPfxRetryQuestion = "無法產生 server.pfx, 要重新輸入密碼再試一次嗎?";
inline constexpr std::string_view kStatusClientPfx = "正在產生 client.pfx ...";
inline constexpr std::string_view kClientPfxRetryQuestion = "無法產生 client.pfx, 要重新輸入匯出密碼再試一次嗎?";
// A question (Yes by default) before a server job whose output folder holds an earlier job's CA that can
// sign it: the host, this, the CA's last day ("yyyy/mm/dd"), the rest, then a second paragraph.
inline constexpr std::string_view kRenewalQuestionBefore = " 已有先前產生的 CA (有效至 ";
inline constexpr std::string_view kRenewalQuestionAfter = ")。要沿用它簽署新的伺服器憑證嗎?";
inline constexpr std::string_view kRenewalQuestionSecond =
    "沿用時, 已信任它的電腦與用戶端憑證都不必更換; 簽章時請輸入它原本的密碼。";
// One more line of a generation run's last message: this text and the folder the working files of an
// earlier job were moved into.
inline constexpr std::string_view kKeptEarlierFiles = "先前留下的工作檔已移到:";
// An earlier job's working file could not be moved away, so the run ends before it replaces it: this
// text, CR LF and the file's path.
inline constexpr std::string_view kCannotKeepEarlierFile = "無法移走先前留下的工作檔:";
// The random source failed, so no serial and no signing script.
inline constexpr std::string_view kNoRandomSerial = "無法取得亂數來產生憑證序號, 簽章指令檔沒有產生!";
// "已完成簽章" before the signing: this text, CR LF and the script's path.
inline constexpr std::string_view kNoServerCertificate = "找不到 server.crt, 請先執行簽章程式:";
// "已完成簽章" with a server.crt that holds no whole certificate of this job's request under its CA.
inline constexpr std::string_view kNoJobCertificate =
    "server.crt 中沒有這次請求的憑證, 請重新執行簽章程式後再按「已完成簽章」。";

// After a job's success: the question, with the host, then the names the CA may sign for, joined by
// kTrustNameSeparator; when a store holds another CA under the host's name, a second line with the host.
inline constexpr std::string_view kTrustQuestionBefore = "要讓這台電腦信任此憑證的 CA 嗎? 信任後, 瀏覽器連到 ";
inline constexpr std::string_view kTrustQuestionMiddle = " 時不會再出現憑證警告。此 CA 只能簽署 ";
inline constexpr std::string_view kTrustQuestionAfter = " 的憑證 (Java 程式不檢查此限制)。";
inline constexpr std::string_view kTrustNameSeparator = "、";
inline constexpr std::string_view kTrustReplacesBefore = "這台電腦已信任 ";
inline constexpr std::string_view kTrustReplacesAfter = " 先前的 CA, 信任這次的 CA 時會取代它。";
// The report: "此 CA 已以名稱 ", the nickname, " 加入下列信任存放區:", then CR LF and a store on each line; the
// stores that could not be written follow their own heading, each with its reason.
inline constexpr std::string_view kTrustAddedBefore = "此 CA 已以名稱 ";
inline constexpr std::string_view kTrustAddedAfter = " 加入下列信任存放區:";
inline constexpr std::string_view kTrustNotAdded = "此 CA 無法加入下列信任存放區:";
// The stores that held this very CA under the name already, and were left as they were.
inline constexpr std::string_view kTrustAlreadyTrusted = "下列信任存放區已信任此 CA, 不必再加入:";
inline constexpr std::string_view kTrustStoreWindowsUserRoot = "Windows 目前使用者的「受信任的根憑證授權單位」";
// Then the database's folder.
inline constexpr std::string_view kTrustStoreNss = "NSS 憑證資料庫 (Chromium 等程式): ";
inline constexpr std::string_view kTrustStoreFirefox = "Firefox 設定檔: ";
// Between a store and why it could not be written.
inline constexpr std::string_view kTrustReason = ", 原因: ";
inline constexpr std::string_view kTrustRefused = "您在 Windows 的確認視窗中沒有同意安裝";
inline constexpr std::string_view kTrustFailed = "寫入失敗";
// Once, after the stores that certutil could not write because it is not installed.
inline constexpr std::string_view kTrustToolMissing =
    "找不到 certutil 程式, 請安裝 libnss3-tools 套件 (sudo apt-get install libnss3-tools) 後再試一次。";

}  // namespace pellomir::core::texts
