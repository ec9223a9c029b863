#include "core/ca_trust.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/texts.h"

namespace pellomir::core {
namespace {

using platform::TrustOutcome;
using Store = TrustOutcome::Store;
using Result = TrustOutcome::Result;

TEST(TrustQuestion, NamesEveryNameTheCaPermitsAndThatJavaDoesNotKeepTheLimit) {
    struct Case {
        const char* name;
        const char* host;
        std::vector<std::string> permitted;
        bool replaces;
        const char* question;
    };
    const Case cases[] = {
        {"one host",
         "www.example.com",
         {"www.example.com"},
         false,
         "要讓這台電腦信任此憑證的 CA 嗎? 信任後, 瀏覽器連到 www.example.com 時不會再出現憑證警告。此 CA 只能簽署 "
         "www.example.com 的憑證 (Java 程式不檢查此限制)。"},
        {"an international name as the user typed it",
         "www.例子.tw",
         {"www.例子.tw"},
         false,
         "要讓這台電腦信任此憑證的 CA 嗎? 信任後, 瀏覽器連到 www.例子.tw 時不會再出現憑證警告。此 CA 只能簽署 "
         "www.例子.tw 的憑證 (Java 程式不檢查此限制)。"},
        {"two agreed names",
         "shop.example.com",
         {"shop.example.com", "api.example.com"},
         false,
         "要讓這台電腦信任此憑證的 CA 嗎? 信任後, 瀏覽器連到 shop.example.com 時不會再出現憑證警告。此 CA 只能簽署 "
         "shop.example.com、api.example.com 的憑證 (Java 程式不檢查此限制)。"},
        {"another CA of the host trusted already",
         "www.example.com",
         {"www.example.com"},
         true,
         "要讓這台電腦信任此憑證的 CA 嗎? 信任後, 瀏覽器連到 www.example.com 時不會再出現憑證警告。此 CA 只能簽署 "
         "www.example.com 的憑證 (Java 程式不檢查此限制)。\r\n這台電腦已信任 www.example.com 先前的 CA, "
         "信任這次的 CA 時會取代它。"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(trustQuestion(c.host, c.permitted, c.replaces), c.question) << c.name;
    }
}

TEST(TrustReport, NamesEachStoreAndWhyOneCouldNotBeWritten) {
    struct Case {
        const char* name;
        std::vector<TrustOutcome> outcomes;
        const char* text;
        int style;
    };
    const Case cases[] = {
        {"Windows' store",
         {{Store::windowsUserRoot, "", Result::added, ""}},
         "此 CA 已以名稱 www.example.com 加入下列信任存放區:\r\nWindows 目前使用者的「受信任的根憑證授權單位」",
         kStyleInformation},
        {"refused at Windows' own confirmation",
         {{Store::windowsUserRoot, "", Result::refused, ""}},
         "此 CA 無法加入下列信任存放區:\r\nWindows 目前使用者的「受信任的根憑證授權單位」, 原因: "
         "您在 Windows 的確認視窗中沒有同意安裝",
         kStyleWarning},
        {"the NSS database and a Firefox profile",
         {{Store::nssDatabase, "/home/u/.pki/nssdb", Result::added, ""},
          {Store::firefoxProfile, "/home/u/.mozilla/firefox/ab.default", Result::added, ""}},
         "此 CA 已以名稱 www.example.com 加入下列信任存放區:\r\nNSS 憑證資料庫 (Chromium 等程式): "
         "/home/u/.pki/nssdb\r\nFirefox 設定檔: /home/u/.mozilla/firefox/ab.default",
         kStyleInformation},
        {"one written, one trusted already, one not",
         {{Store::nssDatabase, "/home/u/.pki/nssdb", Result::added, ""},
          {Store::firefoxProfile, "/p/one", Result::failed, "SEC_ERROR_BAD_PASSWORD"},
          {Store::firefoxProfile, "/p/two", Result::alreadyTrusted, ""}},
         "此 CA 已以名稱 www.example.com 加入下列信任存放區:\r\nNSS 憑證資料庫 (Chromium 等程式): "
         "/home/u/.pki/nssdb\r\n下列信任存放區已信任此 CA, 不必再加入:\r\nFirefox 設定檔: /p/two\r\n此 CA "
         "無法加入下列信任存放區:\r\nFirefox 設定檔: /p/one, 原因: SEC_ERROR_BAD_PASSWORD",
         kStyleWarning},
        {"every store trusted it already",
         {{Store::nssDatabase, "/home/u/.pki/nssdb", Result::alreadyTrusted, ""},
          {Store::firefoxProfile, "/p/one", Result::alreadyTrusted, ""}},
         "下列信任存放區已信任此 CA, 不必再加入:\r\nNSS 憑證資料庫 (Chromium 等程式): /home/u/.pki/nssdb\r\n"
         "Firefox 設定檔: /p/one",
         kStyleInformation},
        {"no certutil: the package to install, once",
         {{Store::nssDatabase, "/home/u/.pki/nssdb", Result::toolMissing, ""},
          {Store::firefoxProfile, "/p/one", Result::toolMissing, ""}},
         "此 CA 無法加入下列信任存放區:\r\nNSS 憑證資料庫 (Chromium 等程式): /home/u/.pki/nssdb\r\nFirefox 設定檔: "
         "/p/one\r\n找不到 certutil 程式, 請安裝 libnss3-tools 套件 (sudo apt-get install libnss3-tools) 後再試一次。",
         kStyleWarning},
        {"a failure without a word from the system",
         {{Store::windowsUserRoot, "", Result::failed, ""}},
         "此 CA 無法加入下列信任存放區:\r\nWindows 目前使用者的「受信任的根憑證授權單位」, 原因: 寫入失敗",
         kStyleWarning},
    };
    for (const Case& c : cases) {
        const TrustReport report = trustReportOf(c.outcomes, "www.example.com");
        EXPECT_EQ(report.text, c.text) << c.name;
        EXPECT_EQ(report.style, c.style) << c.name;
    }
}

}  // namespace
}  // namespace pellomir::core
