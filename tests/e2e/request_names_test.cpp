// The names a certificate gets, in the real window with the real openssl: a pasted request's names only
// with the user's word and never another of its extensions, and one folder for every spelling of a site.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>

#include <filesystem>
#include <string>
#include <vector>

#include "core/texts.h"
#include "tests/e2e/e2e_support.h"
#include "tests/support/window_texts.h"

namespace pellomir::e2e {
namespace {

namespace fs = std::filesystem;

constexpr const char* kHost = "evil.pellomir.test";

std::string namesQuestion(const std::vector<std::string>& names) {
    std::string text = "您貼上的請求檔要求下列名稱:";
    for (const std::string& name : names) {
        text += "\r\n" + name;
    }
    return text + "\r\n確定要以您的 CA 簽署這些名稱嗎?";
}

// What QMessageBox shows: its line ends are LF.
std::string shown(std::string text) {
    for (auto at = text.find("\r\n"); at != std::string::npos; at = text.find("\r\n", at)) {
        text.replace(at, 2, "\n");
    }
    return text;
}

std::string pastedRequest(const fs::path& folder, const std::vector<std::string>& extensions) {
    std::string pasted = requestMadeElsewhere(folder, kHost, extensions);
    while (!pasted.empty() && pasted.back() == '\n') {
        pasted.pop_back();
    }
    return pasted;
}

TEST(RequestNames, NamesBeyondTheHostAreListedAndEnterAtTheQuestionStartsNothing) {
    Job job(kHost);
    TempFolder elsewhere;
    const std::vector<std::string> programFiles = filesIn(job.programFolder());
    job.fill("2048", true, false,
             pastedRequest(elsewhere.path(),
                           {"subjectAltName=DNS:*.com,DNS:google.com", "nameConstraints=critical,permitted;DNS:.com"}));
    job.answers().pressEnterAtQuestions(true);
    job.window().cmd_Create->click();

    ASSERT_EQ(job.answers().messages().size(), 1u) << job.answers().lastText();
    EXPECT_EQ(job.answers().lastText(), shown(namesQuestion({"*.com", "google.com"})));
    EXPECT_EQ(job.answers().messages().back().icon, QMessageBox::Question);
    EXPECT_EQ(job.consoleLog(), "") << "no console was opened";
    EXPECT_EQ(filesIn(job.programFolder()), programFiles);
    EXPECT_TRUE(filesIn(job.outputFolder().parent_path()).empty()) << "no output folder";
    EXPECT_TRUE(job.window().cmd_Create->isEnabled());
}

// However many names a request asks for, the question fits a 1024-pixel-high screen with its buttons.
TEST(RequestNames, AThousandNamesGiveAQuestionThatFitsTheScreen) {
    Job job(kHost);
    TempFolder elsewhere;
    std::string names = "subjectAltName=DNS:" + std::string(kHost);
    for (int i = 1; i < 1000; ++i) {
        names += ",DNS:n" + std::to_string(i) + "." + kHost;
    }
    job.fill("2048", true, false, pastedRequest(elsewhere.path(), {names}));
    job.answers().pressEnterAtQuestions(true);
    int boxHeight = 0;
    int buttonsBottom = 0;
    QString details;
    job.answers().onMessage = [&](const MessageBoxAnswerer::Message&) {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        ASSERT_NE(box, nullptr);
        details = box->detailedText();
        // With every name shown in the box's details too.
        for (QAbstractButton* button : box->buttons()) {
            if (box->buttonRole(button) == QMessageBox::ActionRole) {
                button->click();
            }
        }
        QApplication::processEvents();
        boxHeight = box->frameGeometry().height();
        const QAbstractButton* no = box->button(QMessageBox::No);
        ASSERT_NE(no, nullptr);
        buttonsBottom = no->mapTo(box, QPoint(0, no->height())).y();
    };
    job.window().cmd_Create->click();
    job.answers().onMessage = nullptr;

    ASSERT_EQ(job.answers().messages().size(), 1u) << job.answers().lastText();
    EXPECT_TRUE(contains(job.answers().lastText(), "及其他 980 個名稱")) << job.answers().lastText();
    const QStringList listed = details.split(QLatin1Char('\n'));
    ASSERT_EQ(listed.size(), 1000);
    EXPECT_EQ(listed.front().toStdString(), kHost);
    EXPECT_EQ(listed.back().toStdString(), "n999." + std::string(kHost));
    EXPECT_GT(boxHeight, 0);
    EXPECT_LE(boxHeight, 1024);
    EXPECT_LE(buttonsBottom, boxHeight);
    EXPECT_EQ(job.consoleLog(), "") << "no console was opened";
}

TEST(RequestNames, AWildcardOverAPublicSuffixIsRefusedAfterTheQuestion) {
    Job job(kHost);
    TempFolder elsewhere;
    job.fill("2048", true, false, pastedRequest(elsewhere.path(), {"subjectAltName=DNS:*.com"}));
    job.window().cmd_Create->click();

    ASSERT_EQ(job.answers().messages().size(), 2u) << job.answers().lastText();
    EXPECT_EQ(job.answers().messages()[0].text, shown(namesQuestion({"*.com"})));
    EXPECT_EQ(job.answers().messages()[1].text, shown("您貼上的請求檔要求的名稱不正確:\r\n*.com"));
    EXPECT_EQ(job.answers().messages()[1].icon, QMessageBox::Warning);
    EXPECT_EQ(job.consoleLog(), "") << "no console was opened";
    EXPECT_TRUE(filesIn(job.outputFolder().parent_path()).empty()) << "no output folder";
}

TEST(RequestNames, AgreedNamesAreTheCertificatesAndNoOtherRequestedExtensionIs) {
    Job job(kHost);
    TempFolder elsewhere;
    const std::string api = std::string("api.") + kHost;
    job.fill("2048", true, false,
             pastedRequest(elsewhere.path(),
                           {"subjectAltName=DNS:" + std::string(kHost) + ",DNS:" + api,
                            "nameConstraints=critical,permitted;DNS:.com", "basicConstraints=critical,CA:true",
                            "extendedKeyUsage=codeSigning", "certificatePolicies=1.2.3.4"}));
    makeSignAndExport(job);
    if (::testing::Test::HasFatalFailure()) {
        return;
    }
    EXPECT_EQ(job.answers().messages().front().text, shown(namesQuestion({kHost, api})));
    // The question after the job names both: the CA permits both.
    ASSERT_EQ(job.answers().trustQuestions().size(), 1u);
    EXPECT_TRUE(contains(job.answers().trustQuestions()[0].text,
                         "此 CA 只能簽署 " + std::string(kHost) + "、" + api + " 的憑證 (Java 程式不檢查此限制)。"))
        << job.answers().trustQuestions()[0].text;

    const fs::path cer = job.outputFolder() / "server.cer";
    const CommandResult names = runOpenssl({"x509", "-in", q(cer), "-noout", "-ext", "subjectAltName"});
    EXPECT_EQ(names.output, "X509v3 Subject Alternative Name: \n    DNS:" + std::string(kHost) + ", DNS:" + api + "\n");
    const CommandResult text = runOpenssl({"x509", "-in", q(cer), "-noout", "-text"});
    ASSERT_EQ(text.exitCode, 0) << text.output;
    for (const char* requested : {"Name Constraints", "CA:TRUE", "Code Signing", "Certificate Policies"}) {
        EXPECT_FALSE(contains(text.output, requested)) << requested << " in\n" << text.output;
    }
    EXPECT_TRUE(contains(text.output, "TLS Web Server Authentication")) << text.output;
    const CommandResult verified =
        runOpenssl({"verify", "-CAfile", q(job.outputFolder() / "client.crt"), "-purpose", "sslserver", q(cer)});
    EXPECT_EQ(verified.exitCode, 0) << verified.output;
}

// An international host is shown in its Unicode form, as typed, though the CA carries its ASCII form.
TEST(RequestNames, TheTrustQuestionShowsAnInternationalHostAsTyped) {
    const std::string host = "www.例子.tw";
    Job job(host);
    job.fill("2048", false, false);
    job.window().cmd_Create->click();
    ASSERT_EQ(job.answers().lastText(), core::texts::kCompleted) << job.consoleLog();
    const std::string constraints = nameConstraintsOf(job.outputFolder() / "client.crt");
    EXPECT_TRUE(contains(constraints, "DNS:www.xn--fsqu00a.tw")) << constraints;
    ASSERT_EQ(job.answers().trustQuestions().size(), 1u);
    EXPECT_EQ(job.answers().trustQuestions()[0].text,
              "要讓這台電腦信任此憑證的 CA 嗎? 信任後, 瀏覽器連到 www.例子.tw 時不會再出現憑證警告。此 CA 只能簽署 "
              "www.例子.tw 的憑證 (Java 程式不檢查此限制)。");
}

TEST(RequestNames, EverySpellingOfASiteSharesItsFolderAndAHyphenAtALabelsEdgeIsRefused) {
    constexpr const char* kSite = "www.pellomir.test";
    Job job(kSite);
    const fs::path saveFolder = job.outputFolder().parent_path();
    job.fill("2048", false, false);

    job.window().txt_URL->setText(QStringLiteral("-rf.pellomir.test"));
    job.window().cmd_Create->click();
    ASSERT_EQ(job.answers().messages().size(), 1u);
    EXPECT_EQ(job.answers().lastText(), core::texts::kAddressInvalid);
    EXPECT_TRUE(filesIn(saveFolder).empty());
    EXPECT_EQ(job.consoleLog(), "") << "no console was opened";

    // Full-width letters and dots, as a Chinese input method types them.
    job.window().txt_URL->setText(QStringLiteral("ｗｗｗ．ｐｅｌｌｏｍｉｒ．ｔｅｓｔ"));
    job.window().cmd_Create->click();
    ASSERT_EQ(job.answers().lastText(), core::texts::kCompleted) << job.answers().lastText() << job.consoleLog();
    EXPECT_EQ(filesIn(saveFolder), (std::vector<std::string>{kSite}));
    EXPECT_EQ(filesIn(saveFolder / kSite),
              (std::vector<std::string>{"client.cer", "client.crt", "client.key", "client.pfx"}));
}

// A wildcard typed as the address is held to the rule of a pasted request's names: one over a public
// suffix is refused before anything runs, one under a site of its own gets its job and a CA bound to it.
TEST(RequestNames, AWildcardAddressOverAPublicSuffixIsRefusedAndOneUnderASiteIsNot) {
    Job job("_.pellomir.test");
    const fs::path saveFolder = job.outputFolder().parent_path();
    const std::vector<std::string> programFiles = filesIn(job.programFolder());
    job.fill("2048", false, false);

    for (const char* address : {"*.com", "*.com.tw", "*.github.io"}) {
        SCOPED_TRACE(address);
        const std::size_t shownBefore = job.answers().messages().size();
        job.window().txt_URL->setText(QString::fromUtf8(address));
        job.window().cmd_Create->click();
        ASSERT_EQ(job.answers().messages().size(), shownBefore + 1);
        EXPECT_TRUE(testing::shows(job.answers().lastText(), testing::windowText("address without a host")))
            << job.answers().lastText();
        EXPECT_EQ(job.answers().messages().back().icon, QMessageBox::Warning);
        EXPECT_EQ(job.window().focusWidget(), job.window().txt_URL);
        EXPECT_TRUE(filesIn(saveFolder).empty()) << "no output folder";
        EXPECT_EQ(filesIn(job.programFolder()), programFiles);
        EXPECT_EQ(job.consoleLog(), "") << "no console was opened";
    }

    job.window().txt_URL->setText(QStringLiteral("*.pellomir.test"));
    job.window().cmd_Create->click();
    ASSERT_EQ(job.answers().lastText(), core::texts::kCompleted) << job.answers().lastText() << job.consoleLog();
    EXPECT_EQ(filesIn(saveFolder), (std::vector<std::string>{"_.pellomir.test"}));
    const std::string constraints = nameConstraintsOf(job.outputFolder() / "client.crt");
    EXPECT_TRUE(contains(constraints, "Permitted:\n      DNS:pellomir.test\n")) << constraints;
}

}  // namespace
}  // namespace pellomir::e2e
