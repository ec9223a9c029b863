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

TEST(TrustQuestion, NamesTheHostTwice) {
    EXPECT_EQ(trustQuestion("www.example.com"),
              "要讓這台電腦信任此憑證的 CA 嗎? 信任後, 瀏覽器連到 www.example.com 時不會再出現憑證警告。此 CA 只能簽署 "
              "www.example.com 的憑證。");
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
        {"one written, one not, one name taken",
         {{Store::nssDatabase, "/home/u/.pki/nssdb", Result::added, ""},
          {Store::firefoxProfile, "/p/one", Result::failed, "SEC_ERROR_BAD_PASSWORD"},
          {Store::firefoxProfile, "/p/two", Result::nameTaken, ""}},
         "此 CA 已以名稱 www.example.com 加入下列信任存放區:\r\nNSS 憑證資料庫 (Chromium 等程式): "
         "/home/u/.pki/nssdb\r\n此 CA 無法加入下列信任存放區:\r\nFirefox 設定檔: /p/one, 原因: "
         "SEC_ERROR_BAD_PASSWORD\r\nFirefox 設定檔: /p/two, 原因: 此存放區已有名稱相同的另一個 CA, 請先將它移除",
         kStyleWarning},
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
