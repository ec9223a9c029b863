/*
 * Tests the checks that run on the window's entries before a certificate is created or signed. A
 * Job holds a fake world whose entries all pass; a test changes some of them, calls create() or
 * sign(), and looks at the returned entries or at the refusal. A refusal returns nothing, shows a
 * warning, sets the focus to the entry at fault and makes no output folder. Two checks on pasted
 * requests, of the PEM text and of a single requested name, are also called directly with tables
 * of texts.
 */
#include "core/entry_checks.h"

#include <gtest/gtest.h>

#include <functional>

#include "core/texts.h"
#include "tests/support/fake_services.h"
#include "tests/support/system_test_support.h"

namespace pellomir::core {
namespace {

using platform::HostConventions;
using testing::FakeWorld;
using testing::RecordedMessage;

// PELLOMIR_TEST_FIXTURES has to be defined by the build as a string with the fixtures' folder.
std::string fixtureFile(const std::string& name) {
    return platform::testing::readText(std::string(PELLOMIR_TEST_FIXTURES) + "/" + name);
}

// The text with each LF replaced by another line end.
std::string withLineEnds(const std::string& text, const std::string& lineEnd) {
    std::string result;
    for (char c : text) {
        // The replacement may hold more than a line end: " \t\n" puts blanks at the end of each
        // line, and "\n " indents each line after the first. The single character is wrapped in a
        // string so that both branches have the same type.
        result += c == '\n' ? lineEnd : std::string(1, c);
    }
    return result;
}

// A job with every entry filled so that all checks pass.
struct Job {
    // The save folder exists already, so only the host's own folder below it remains to be made.
    // The expiry date is 365 days after the fake clock's 2026/12/20, well below the 825 days that
    // bring up a question.
    Job() {
        world.files.addFolder("C:\\Certs");
        world.window.type(Control::cmb_MaxLen, "2048");
        world.window.type(Control::meb_EndDate, "2027/12/20");
        world.window.type(Control::txt_URL, "www.example.com");
        world.window.type(Control::txt_SavePath, "C:\\Certs");
        // With this type selected the request box is not read, so a plain Job needs no request.
        world.window.control(Control::opt_Type0).selected = true;
    }

    Environment environment() { return {world.window, world.services, world.host, "C:\\Pellomir"}; }

    // The RunContext ends with the call, so a test sees only the returned entries and what was
    // done to the world. A second call on the same Job starts with a new context but keeps earlier
    // messages and files.
    std::optional<CheckedEntries> create() {
        RunContext run(environment());
        return checkEntriesForCreate(run);
    }
    std::optional<CheckedEntries> sign() {
        RunContext run(environment());
        return checkEntriesForSign(run);
    }

    // Exactly one message is allowed, so a check that goes on after a refusal and warns again
    // fails here as well.
    void expectRefused(std::string_view message, Control focus) {
        // This must be an ASSERT, because the next lines read messages()[0]. It leaves only this
        // helper, and the calling test goes on.
        ASSERT_EQ(world.window.messages().size(), 1u);
        EXPECT_EQ(world.window.messages()[0].text, message);
        EXPECT_EQ(world.window.messages()[0].style, kStyleWarning);
        EXPECT_EQ(world.window.focus(), focus);
    }

    FakeWorld world;
};

// Tests use either the inherited Job or, for tables, a new Job for each row, since messages, focus
// and folders would otherwise carry over from row to row.
class EntryChecks : public ::testing::Test, public Job {};

TEST_F(EntryChecks, PassingEntriesGiveHostAndCreateTheOutputFolder) {
    // Some text is put there first, so that the empty status expected below proves that create()
    // clears it.
    world.window.setStatusText("earlier text");
    const auto checked = create();
    ASSERT_TRUE(checked);
    // The host appears in two forms: with the DNS prefix for the certificate, and plain as the
    // name of the folder.
    EXPECT_EQ(checked->subjectAltName, "DNS:www.example.com");
    EXPECT_EQ(checked->outputFolder, "C:\\Certs\\www.example.com");
    EXPECT_TRUE(world.files.exists("C:\\Certs\\www.example.com"));
    EXPECT_EQ(world.window.statusText(), "");
    EXPECT_TRUE(world.window.messages().empty());
}

TEST_F(EntryChecks, EachMissingEntryHasItsMessageAndFocus) {
    struct Case {
        const char* name;
        Control entry;
        const char* text;
        std::string_view message;
        Control focus;
    };
    // "____/__/__" is the date entry's mask with nothing typed in it, and it counts as missing,
    // not as a wrong date. The address also names the output folder, so "../../etc" must be
    // refused before any path is built from it.
    const Case cases[] = {
        {"empty date", Control::meb_EndDate, "____/__/__", texts::kMissingEndDate, Control::meb_EndDate},
        {"blank address", Control::txt_URL, "   ", texts::kMissingAddress, Control::txt_URL},
        {"empty address", Control::txt_URL, "", texts::kMissingAddress, Control::txt_URL},
        {"blank save folder", Control::txt_SavePath, " \t ", texts::kMissingSavePath, Control::txt_SavePath},
        {"unusable address", Control::txt_URL, "../../etc", texts::kAddressInvalid, Control::txt_URL},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Job fixture;
        fixture.world.window.type(c.entry, c.text);
        EXPECT_FALSE(fixture.create());
        fixture.expectRefused(c.message, c.focus);
    }
}

// An entry that cannot be read is refused like a wrong one, with the focus on it. The rows do not
// say which message is shown.
TEST_F(EntryChecks, UnreadableEntriesFailTheirCheck) {
    for (Control entry : {Control::meb_EndDate, Control::txt_URL, Control::txt_SavePath, Control::cmb_MaxLen}) {
        SCOPED_TRACE(testing::controlName(entry));
        Job fixture;
        fixture.world.window.failReadsOf(entry);
        EXPECT_FALSE(fixture.create());
        EXPECT_EQ(fixture.world.window.focus(), entry);
    }
}

TEST_F(EntryChecks, KeyLengthsFromTwoToSixteenThousandBits) {
    struct Case {
        const char* name;
        const char* typed;
        bool passes;
    };
    // The accepted text is handed on as typed, so its form matters and not only its value. "04096"
    // and the 20-digit text both have values within the limits and are still refused, and so is
    // 2048 in full-width digits.
    const Case cases[] = {
        {"empty", "", false},
        {"zero", "0", false},
        {"one short", "2047", false},
        {"fewest", "2048", true},
        {"between", "3072", true},
        {"most", "16384", true},
        {"one more", "16385", false},
        {"full-width digits", "\uff12\uff10\uff14\uff18", false},
        {"leading zero, octal to openssl", "04096", false},
        {"blank inside", "20 48", false},
        {"blank after", "2048 ", false},
        {"more options", "2048 -aes256", false},
        {"a second command", "2048;rm -rf ~", false},
        {"sign", "+2048", false},
        {"many digits", "00000000000000002048", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Job fixture;
        fixture.world.window.type(Control::cmb_MaxLen, c.typed);
        EXPECT_EQ(fixture.create().has_value(), c.passes);
        if (!c.passes) {
            // All wrong lengths share one message, whether the number is out of range or the text
            // is no number at all.
            fixture.expectRefused(texts::kKeyLengthOutOfRange, Control::cmb_MaxLen);
            EXPECT_FALSE(fixture.world.files.exists("C:\\Certs\\www.example.com")) << "no folder is left behind";
        }
    }
}

TEST_F(EntryChecks, ExpiryDateMustBeACalendarDateAfterToday) {
    struct Case {
        const char* name;
        const char* typed;
        std::string_view message;  // empty: the date passes
    };
    // Today is 2026/12/20 on the fake clock.
    const Case cases[] = {
        {"tomorrow", "2026/12/21", {}},
        {"leap day", "2028/02/29", {}},
        {"today", "2026/12/20", texts::kEndDateNotAfterToday},
        {"yesterday", "2026/12/19", texts::kEndDateNotAfterToday},
        {"years ago", "2022/03/01", texts::kEndDateNotAfterToday},
        {"no leap day that year", "2027/02/29", texts::kEndDateInvalid},
        {"day zero", "2027/03/00", texts::kEndDateInvalid},
        {"month thirteen", "2027/13/01", texts::kEndDateInvalid},
        {"half filled", "2027/1_/01", texts::kEndDateInvalid},
        {"nothing typed", "____/__/__", texts::kMissingEndDate},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Job fixture;
        fixture.world.window.type(Control::meb_EndDate, c.typed);
        // The message field decides both outcomes: an empty one means that the entries pass, any
        // other text is the refusal expected.
        EXPECT_EQ(fixture.create().has_value(), c.message.empty());
        if (!c.message.empty()) {
            fixture.expectRefused(c.message, Control::meb_EndDate);
        }
    }
}

// The signed certificate runs from 00:00:00Z of Greenwich's date to 23:59:59Z on the expiry date, so an
// expiry 825 days after Greenwich's date gives 825 days and 23:59:59, over Apple's 825 days. Only a
// server certificate is asked about, and Enter does not go on.
TEST_F(EntryChecks, AServerCertificateValidForMoreThan825DaysAsksWhetherToGoOn) {
    using testing::ModelWindow;
    struct Case {
        const char* name;
        bool server;
        platform::DateTime local;
        std::chrono::minutes offset;
        const char* typed;
        std::optional<int> answer;  // nothing: no question is asked
        bool passes;
    };
    constexpr std::chrono::hours kTaipei{8};
    // At 09:00 in Taipei Greenwich's date is 2026/12/20 too: 2029/03/24 is 825 days ahead of it.
    const Case cases[] = {
        {"824 days", true, {{2026, 12, 20}, 9, 0, 0}, kTaipei, "2029/03/23", std::nullopt, true},
        {"825 days, yes", true, {{2026, 12, 20}, 9, 0, 0}, kTaipei, "2029/03/24", kButtonYes, true},
        {"825 days, no", true, {{2026, 12, 20}, 9, 0, 0}, kTaipei, "2029/03/24", kButtonNo, false},
        {"825 days, Enter", true, {{2026, 12, 20}, 9, 0, 0}, kTaipei, "2029/03/24", ModelWindow::kPressEnter, false},
        {"824 days by the local date in Taipei at 07:59, 825 by Greenwich's",
         true,
         {{2026, 12, 21}, 7, 59, 0},
         kTaipei,
         "2029/03/24",
         kButtonNo,
         false},
        {"825 days by the local date in Taipei at 08:00, 824 by Greenwich's",
         true,
         {{2026, 12, 20}, 8, 0, 0},
         kTaipei,
         "2029/03/23",
         std::nullopt,
         true},
        {"ten years, no", true, {{2026, 12, 20}, 9, 0, 0}, kTaipei, "2036/12/20", kButtonNo, false},
        {"client only: no server certificate to refuse",
         false,
         {{2026, 12, 20}, 9, 0, 0},
         kTaipei,
         "2036/12/20",
         std::nullopt,
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Job fixture;
        fixture.world.clock.setLocal(c.local, c.offset);
        fixture.world.window.type(Control::meb_EndDate, c.typed);
        if (c.server) {
            // The generated request is ticked along with the server type, so that the empty
            // request box does not cause a refusal of its own.
            fixture.world.window.pick(Control::opt_Type1);
            fixture.world.window.tick(kChecked);
        }
        // Refused too: the question comes before the address check, and No ends the checks there.
        fixture.world.window.type(Control::txt_URL, c.passes ? "www.example.com" : "");
        // The focus starts on a known control. It has to stay there when the checks pass, and must
        // have moved to the date when the question is answered with No.
        fixture.world.window.setFocus(Control::cmd_Create);
        // An answer is queued only for rows that expect the question. The count of messages below
        // then shows whether it was really asked.
        if (c.answer) {
            fixture.world.window.answerNext(*c.answer);
        }

        EXPECT_EQ(fixture.create().has_value(), c.passes);

        const auto& messages = fixture.world.window.messages();
        ASSERT_EQ(messages.size(), c.answer ? 1u : 0u);
        if (c.answer) {
            EXPECT_EQ(messages[0].text, "到期日期距今超過 825 天, Apple 裝置將不接受此憑證。仍要繼續嗎?");
            // The second part, 256, makes the second button the default, so Enter means No, as the
            // row with kPressEnter shows.
            EXPECT_EQ(messages[0].style, 36 + 256) << "question icon, Yes and No, No the default";
        }
        EXPECT_EQ(fixture.world.window.focus(), c.passes ? Control::cmd_Create : Control::meb_EndDate);
        // The folder exists only after a pass, so the question has to come before the folder is
        // made.
        EXPECT_EQ(fixture.world.files.exists("C:\\Certs\\www.example.com"), c.passes);
    }
}

// "After today" is after the local date, whichever side of Greenwich's date it is on.
TEST_F(EntryChecks, TodayIsTheLocalDate) {
    struct Case {
        const char* name;
        platform::DateTime local;
        std::chrono::minutes offset;
        const char* typed;
        bool passes;
    };
    // In the first row Greenwich is still on 12/20, so a check against its date would let 12/21
    // through. At 23:30 on 12/20 in Los Angeles it is 07:30 on 12/21 in Greenwich, and the same
    // check would refuse 12/21, which is tomorrow for the user.
    const Case cases[] = {
        {"Taipei at 07:59, Greenwich still on the day before",
         {{2026, 12, 21}, 7, 59, 0},
         std::chrono::hours(8),
         "2026/12/21",
         false},
        {"Taipei at 07:59, the next day", {{2026, 12, 21}, 7, 59, 0}, std::chrono::hours(8), "2026/12/22", true},
        {"Kiritimati in the evening, Greenwich on the same day",
         {{2026, 12, 21}, 20, 0, 0},
         std::chrono::hours(14),
         "2026/12/21",
         false},
        {"Los Angeles at 23:30, Greenwich already on the next day",
         {{2026, 12, 20}, 23, 30, 0},
         -std::chrono::hours(8),
         "2026/12/21",
         true},
        {"Los Angeles at 23:30, its own date",
         {{2026, 12, 20}, 23, 30, 0},
         -std::chrono::hours(8),
         "2026/12/20",
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Job fixture;
        fixture.world.clock.setLocal(c.local, c.offset);
        fixture.world.window.type(Control::meb_EndDate, c.typed);
        EXPECT_EQ(fixture.create().has_value(), c.passes);
        if (!c.passes) {
            fixture.expectRefused(texts::kEndDateNotAfterToday, Control::meb_EndDate);
        }
    }
}

// The run gets the values that were checked, read once at the click.
TEST_F(EntryChecks, TheCheckedEntriesAreTheRunsReading) {
    // The request gets CR LF line ends here, and the pasted row expects exactly these characters
    // back, so the checks may not tidy the text they hand on.
    const std::string request = withLineEnds(fixtureFile("server_request.csr"), "\r\n");
    struct Case {
        const char* name;
        // The arrangement runs after the common entries are typed, so a row can override any of
        // them.
        std::function<void(Job&)> arrange;
        bool server;
        bool generated;
        std::string pasted;
    };
    // The lambdas hold `request` by reference, so it must stay declared before this table and
    // outlive it.
    const Case cases[] = {
        {"client only: the request box is not read", [](Job& job) { job.world.window.type(Control::txt_SrvReq, "x"); },
         false, false, ""},
        {"server, generated request: the pasted text is not taken",
         [&request](Job& job) {
             job.world.window.pick(Control::opt_Type1);
             job.world.window.tick(kChecked);
             job.world.window.type(Control::txt_SrvReq, request);
         },
         true, true, ""},
        {"server, pasted request taken as it stands",
         [&request](Job& job) {
             job.world.window.pick(Control::opt_Type1);
             job.world.window.tick(kUnchecked);
             job.world.window.type(Control::txt_SrvReq, request);
         },
         true, false, request},
        {"a type that cannot be read counts as a server certificate",
         [](Job& job) {
             job.world.window.failReadsOf(Control::opt_Type1);
             job.world.window.tick(kChecked);
         },
         true, true, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Job fixture;
        fixture.world.window.type(Control::cmb_MaxLen, "3072");
        // The month has a single digit, and the result must still be the date 2028/2/29. It is 436
        // days after the fake clock's date, so the server rows bring no question about 825 days.
        fixture.world.window.type(Control::meb_EndDate, "2028/2/29");
        c.arrange(fixture);
        const auto checked = fixture.create();
        ASSERT_TRUE(checked);
        // The key length stays text in the result; it is not turned into a number.
        EXPECT_EQ(checked->keyLength, "3072");
        EXPECT_EQ(checked->endDate, (platform::Date{2028, 2, 29}));
        EXPECT_EQ(checked->serverCertificate, c.server);
        EXPECT_EQ(checked->generatedRequest, c.generated);
        EXPECT_EQ(checked->pastedRequest, c.pasted);
    }
}

TEST_F(EntryChecks, AddressAndSaveFolderAreWrittenBackTrimmed) {
    // An ideographic space and a tab are trimmed along with plain spaces. The entry keeps its
    // capitals, and only the folder's name is put in lower case.
    world.window.type(Control::txt_URL, " \u3000Www.Example.com\t ");
    world.window.type(Control::txt_SavePath, "  C:\\Certs\\  ");
    const auto checked = create();
    ASSERT_TRUE(checked);
    EXPECT_EQ(world.window.control(Control::txt_URL).text, "Www.Example.com");
    EXPECT_EQ(world.window.control(Control::txt_SavePath).text, "C:\\Certs");
    EXPECT_EQ(checked->outputFolder, "C:\\Certs\\www.example.com");
}

TEST_F(EntryChecks, RequestIsNeededOnlyForClientAndServer) {
    world.window.type(Control::txt_SrvReq, "");
    EXPECT_TRUE(create()) << "client only does not look at the request";

    const std::string request = withLineEnds(fixtureFile("server_request.csr"), "\r\n");
    struct Case {
        const char* name;
        std::string request;
        int autoRequest;
        std::string_view message;  // empty: the checks pass
    };
    // The number is the tick box's state. 2, the grayed state, counts as not ticked, so a request
    // is then needed just as with 0. Only an empty box is a missing request: three blanks are a
    // malformed one, unlike in the address, where blanks count as missing.
    const Case cases[] = {
        {"no request, not ticked", "", 0, texts::kMissingRequest},
        {"no request, grayed", "", 2, texts::kMissingRequest},
        {"no request, ticked", "", 1, {}},
        {"blanks are no request", "   ", 0, texts::kRequestMalformed},
        {"a pasted request", request, 0, {}},
        {"a pasted request, grayed box", request, 2, {}},
        {"not looked at when ticked", "garbage", 1, {}},
        {"garbage", "garbage", 0, texts::kRequestMalformed},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Job fixture;
        // The server type is picked in every row, since the client type passes without looking at
        // the request, as the first check of this test shows.
        fixture.world.window.pick(Control::opt_Type1);
        fixture.world.window.type(Control::txt_SrvReq, c.request);
        fixture.world.window.tick(c.autoRequest);
        EXPECT_EQ(fixture.create().has_value(), c.message.empty());
        if (!c.message.empty()) {
            fixture.expectRefused(c.message, Control::txt_SrvReq);
            EXPECT_FALSE(fixture.world.files.exists("C:\\Certs\\www.example.com")) << "no folder is left behind";
        }
    }
}

TEST_F(EntryChecks, PastedTextMustBeOneCertificateRequest) {
    const std::string request = fixtureFile("server_request.csr");  // as openssl wrote it, LF
    const std::string certificate = fixtureFile("certificate.crt");
    const std::size_t bodyStart = request.find('\n') + 1;
    // The body is what lies between the two marker lines, including its last LF, so the rows below
    // can put other lines around it.
    const std::string body = request.substr(bodyStart, request.rfind("-----END") - bodyStart);
    const std::string beforeEnd = request.substr(0, request.rfind("-----END"));
    std::string renamed = request;
    // The spaces in the search texts matter. Base64 holds no spaces and "BEGIN " does not contain
    // "END ", so each search finds its own marker line.
    renamed.replace(renamed.find("BEGIN "), 6, "BEGIN NEW ");
    renamed.replace(renamed.find("END "), 4, "END NEW ");
    const std::string begin = "-----BEGIN CERTIFICATE REQUEST-----\n";
    const std::string end = "-----END CERTIFICATE REQUEST-----\n";
    struct Case {
        const char* name;
        std::string text;
        bool accepted;
    };
    // The text may have blank lines around the request and blanks at the ends of lines, but
    // nothing else outside it and no second block. Inside, the base64 must be whole: "MIIBA" has
    // five characters and so leaves a broken group of four, and nothing may follow a line closed
    // by padding.
    const Case cases[] = {
        {"as openssl writes it", request, true},
        {"CR LF line ends", withLineEnds(request, "\r\n"), true},
        {"CR line ends", withLineEnds(request, "\r"), true},
        {"without the last line end", request.substr(0, request.size() - 1), true},
        {"blank lines and blanks around it", "\n  \r\n\t\n" + request + "\n \n\n", true},
        {"blanks at line ends", withLineEnds(request, " \t\n"), true},
        {"the older label", renamed, true},
        {"a certificate", certificate, false},
        {"garbage", "garbage", false},
        {"text before it", "Certificate Request:\n" + request, false},
        {"text after it", request + "and more\n", false},
        {"two requests", request + request, false},
        {"a request and a certificate", request + certificate, false},
        {"no end line", beforeEnd, false},
        {"end of another label", beforeEnd + "-----END CERTIFICATE-----\n", false},
        {"nothing inside", begin + end, false},
        {"empty line inside, which ends the block for openssl", begin + "\n" + body + end, false},
        {"indented lines", withLineEnds(request, "\n "), false},
        {"a character beyond base64", begin + "MIIB*A==\n" + end, false},
        {"text after padding", begin + "MI==\nMIIB\n" + end, false},
        {"broken group", begin + "MIIBA\n" + end, false},
        {"lower-case label", "-----begin certificate request-----\n" + body + "-----end certificate request-----\n",
         false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(isCertificateRequest(c.text), c.accepted) << c.name;
    }
}

// The question, as the user reads it: the names one a line between its first and last line.
std::string namesQuestion(const std::vector<std::string>& names) {
    // The text must match the program's wording character for character, with CR LF between the
    // lines.
    std::string text = "您貼上的請求檔要求下列名稱:";
    for (const std::string& name : names) {
        text += "\r\n" + name;
    }
    return text + "\r\n確定要以您的 CA 簽署這些名稱嗎?";
}

// What twenty_six_names.csr asks for: example.com and n1.example.com to n25.example.com.
std::vector<std::string> twentySixNames() {
    std::vector<std::string> names{"DNS:example.com"};
    for (int i = 1; i <= 25; ++i) {
        names.push_back("DNS:n" + std::to_string(i) + ".example.com");
    }
    return names;
}
// The same 26 names as the box's details show them, without the four characters of "DNS:".
std::vector<std::string> twentySixNamesRead() {
    std::vector<std::string> lines;
    for (const std::string& name : twentySixNames()) {
        lines.push_back(name.substr(std::string("DNS:").size()));
    }
    return lines;
}
// The names as the question lists them. It shows twenty, example.com and n1 to n19, and the last
// line counts the other 26 - 20 = 6.
std::vector<std::string> twentySixNamesAsked() {
    std::vector<std::string> lines{"example.com"};
    for (int i = 1; i <= 19; ++i) {
        lines.push_back("n" + std::to_string(i) + ".example.com");
    }
    lines.push_back("及其他 6 個名稱");
    return lines;
}

// The names in a pasted request are the ones that get signed, not the typed address. If they are
// just the host, or there are none, no question is asked. Otherwise the user must agree to the
// list, and even then a name that may not be signed, such as "*.com", ends in a refusal.
TEST_F(EntryChecks, NamesOfAPastedRequestOtherThanTheHostNeedTheUsersWord) {
    // This value marks rows that queue no answer. Where a question is asked all the same, it
    // stands for a box closed without an answer, which must count as No.
    constexpr int kNoAnswer = 0;
    struct Case {
        const char* name;
        const char* address;
        const char* fixture;
        int answer;                      // to the question, when there is one
        std::vector<std::string> asked;  // the names the question lists; empty: no question
        std::vector<std::string> names;  // the certificate's names; empty: refused
        std::string refusal = {};        // the name refused after the question
    };
    const Case cases[] = {
        {"the host alone", "www.example.com", "server_request.csr", kNoAnswer, {}, {"DNS:www.example.com"}},
        {"no names: the host typed", "www.example.com", "without_names.csr", kNoAnswer, {}, {"DNS:www.example.com"}},
        {"an address however it is written",
         "[2001:DB8:0:0:0:0:0:1]",
         "address.csr",
         kNoAnswer,
         {},
         {"IP:2001:db8::1"}},
        {"the host and another, agreed",
         "www.example.com",
         "host_and_api.csr",
         kButtonYes,
         {"www.example.com", "api.www.example.com"},
         {"DNS:www.example.com", "DNS:api.www.example.com"}},
        {"the host and another, refused",
         "www.example.com",
         "host_and_api.csr",
         kButtonNo,
         {"www.example.com", "api.www.example.com"},
         {}},
        {"another host only",
         "shop.example.com",
         "server_request.csr",
         kButtonYes,
         {"www.example.com"},
         {"DNS:www.example.com"}},
        {"closed without an answer", "shop.example.com", "server_request.csr", kNoAnswer, {"www.example.com"}, {}},
        {"names in capitals, twice, and addresses",
         "www.example.com",
         "names_of_every_kind.csr",
         kButtonYes,
         {"www.example.com", "192.0.2.1", "2001:db8::1"},
         {"DNS:www.example.com", "IP:192.0.2.1", "IP:2001:db8::1"}},
        // As the user reads and types them, not in the certificate's ASCII form.
        {"international names",
         "example.com",
         "international_names.csr",
         kButtonYes,
         {"www.例子.tw", "*.例子.tw"},
         {"DNS:www.xn--fsqu00a.tw", "DNS:*.xn--fsqu00a.tw"}},
        // The box fits the screen with its buttons: twenty names, and how many more.
        {"more names than a box holds", "example.com", "twenty_six_names.csr", kButtonYes, twentySixNamesAsked(),
         twentySixNames()},
        {"a public suffix's wildcard and another site, refused",
         "evil.example",
         "names_beyond_the_host.csr",
         kButtonNo,
         {"*.com", "google.com"},
         {}},
        {"a public suffix's wildcard and another site, agreed",
         "evil.example",
         "names_beyond_the_host.csr",
         kButtonYes,
         {"*.com", "google.com"},
         {},
         "*.com"},
        {"a public suffix's wildcard alone",
         "evil.example",
         "wildcard_over_a_public_suffix.csr",
         kButtonYes,
         {"*.com"},
         {},
         "*.com"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Job job;
        job.world.hostNames.unicodeForms.emplace("www.xn--fsqu00a.tw", "www.例子.tw");
        job.world.window.type(Control::txt_URL, c.address);
        job.world.window.pick(Control::opt_Type1);
        job.world.window.tick(kUnchecked);
        job.world.window.type(Control::txt_SrvReq, withLineEnds(fixtureFile(c.fixture), "\r\n"));
        if (c.answer != kNoAnswer) {
            job.world.window.answerNext(c.answer);
        }
        const auto checked = job.create();
        // The order matters: the question comes first, and the refusal of a name follows only
        // after it was answered with Yes.
        std::vector<RecordedMessage> expected;
        if (!c.asked.empty()) {
            // 292 is 36 + 256, the style of the question about 825 days, so No is the default here
            // too.
            expected.push_back({namesQuestion(c.asked), 292});
        }
        if (!c.refusal.empty()) {
            expected.push_back({"您貼上的請求檔要求的名稱不正確:\r\n" + c.refusal, kStyleWarning});
        }
        // The counts must agree before the loop reads messages() by the index of `expected`.
        ASSERT_EQ(job.world.window.messages().size(), expected.size());
        for (std::size_t i = 0; i < expected.size(); ++i) {
            EXPECT_EQ(job.world.window.messages()[i].text, expected[i].text);
            EXPECT_EQ(job.world.window.messages()[i].style, expected[i].style);
        }
        // A list cut short in the question is there in full in the box's details, as the user reads it.
        if (!c.asked.empty()) {
            // The closing line that counts the remaining names shows that the list was cut. A list
            // shown in full must have empty details.
            const bool cut = c.asked.back().starts_with("及其他");
            std::string details;
            for (const std::string& name : cut ? twentySixNamesRead() : std::vector<std::string>{}) {
                details += (details.empty() ? "" : "\r\n") + name;
            }
            EXPECT_EQ(job.world.window.messages().front().details, details);
        }
        // Refused rows end here, whether by No, by a closed box or by a name that may not be
        // signed. The rest of the loop reads `checked`, which is empty for them.
        if (c.names.empty()) {
            EXPECT_FALSE(checked);
            EXPECT_EQ(job.world.window.focus(), Control::txt_SrvReq);
            EXPECT_TRUE(job.world.files.operations().empty()) << "no folder is made";
            continue;
        }
        ASSERT_TRUE(checked);
        EXPECT_EQ(checked->certificateNames, c.names);
    }
}

TEST_F(EntryChecks, TheRequestsNamesAreNotLookedAtWhenARequestIsGenerated) {
    world.window.type(Control::txt_URL, "evil.example");
    world.window.pick(Control::opt_Type1);
    world.window.tick(kChecked);
    // The request would ask for *.com and google.com, so a check that read it would bring up the
    // question. With the box ticked only the typed host is used.
    world.window.type(Control::txt_SrvReq, fixtureFile("names_beyond_the_host.csr"));
    const auto checked = create();
    ASSERT_TRUE(checked);
    EXPECT_EQ(checked->certificateNames, std::vector<std::string>{"DNS:evil.example"});
    EXPECT_TRUE(world.window.messages().empty());
}

TEST_F(EntryChecks, ARequestThatCannotBeReadIsMalformed) {
    // The PEM lines are whole, but the DER inside is cut short.
    std::string request = fixtureFile("server_request.csr");
    const auto end = request.find("-----END");
    // The character before "-----END" is the LF, so the four before it are the last base64 group.
    // Removing a whole group keeps the base64 well formed while up to three bytes of the DER are
    // lost.
    request.erase(end - 5, 4);
    // If the PEM check failed already, the refusal below would prove nothing about reading the
    // DER.
    ASSERT_TRUE(isCertificateRequest(request));
    world.window.pick(Control::opt_Type1);
    world.window.tick(kUnchecked);
    world.window.type(Control::txt_SrvReq, request);
    EXPECT_FALSE(create());
    expectRefused(texts::kRequestMalformed, Control::txt_SrvReq);
}

TEST(RequestedName, ASignableNameOrNot) {
    testing::FakeHostNameEncoder encoder;
    // The fake encoder knows only the forms given to it. The rows for xn--55qx5d.hk and
    // xn--kpry57d need them, so that the ASCII names can be matched to public suffixes written in
    // Unicode.
    encoder.unicodeForms = {
        {"xn--55qx5d.hk", "公司.hk"}, {"shop.xn--55qx5d.hk", "shop.公司.hk"}, {"xn--kpry57d", "台灣"}};
    struct Case {
        const char* entry;
        bool correct;
    };
    // A name that is itself a public suffix is refused, and so is a wildcard directly under one.
    // In the public suffix list anything.kawasaki.jp is a suffix by a wildcard rule, while
    // city.kawasaki.jp is excepted from it, so only the second may carry a wildcard. A single
    // label such as "nas" passes, but not with a wildcard before it. An entry must hold one name,
    // so a comma or a line break refuses it.
    const Case cases[] = {
        {"DNS:www.example.com", true},
        {"DNS:*.example.com", true},
        {"DNS:*.example.com.tw", true},
        {"DNS:*.city.kawasaki.jp", true},  // an exception to the list's wildcard
        {"DNS:shop.xn--55qx5d.hk", true},
        {"DNS:localhost", true},
        {"DNS:nas", true},
        {"IP:192.0.2.1", true},
        {"DNS:com", false},
        {"DNS:com.tw", false},
        {"DNS:github.io", false},
        {"DNS:xn--55qx5d.hk", false},  // 公司.hk
        {"DNS:*.com", false},
        {"DNS:*.com.tw", false},
        {"DNS:*.github.io", false},
        {"DNS:*.xn--55qx5d.hk", false},  // 公司.hk
        {"DNS:*.xn--kpry57d", false},    // 台灣
        {"DNS:*.anything.kawasaki.jp", false},
        {"DNS:*.localhost", false},
        {"DNS:*.*.example.com", false},
        {"DNS:w*.example.com", false},
        {"DNS:*", false},
        {"DNS:-rf.example", false},
        {"DNS:a_b.example", false},
        {"DNS:a.example,DNS:b.example", false},
        {"DNS:a.example\nbasicConstraints = critical, CA:true", false},
        {"DNS:", false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(isCorrectRequestedName(c.entry, encoder), c.correct) << c.entry;
    }
}

TEST_F(EntryChecks, AddressGivesTheFolderAndTheSubjectAltName) {
    // The scheme, the user, the port, the path and the query are all left out of the host, and its
    // letters are put in lower case.
    world.window.type(Control::txt_URL, "https://Me@Shop.Example.com:8443/cart?x=1");
    const auto checked = create();
    ASSERT_TRUE(checked);
    EXPECT_EQ(checked->outputFolder, "C:\\Certs\\shop.example.com");
    EXPECT_EQ(checked->subjectAltName, "DNS:shop.example.com");
    EXPECT_EQ(world.window.control(Control::txt_URL).text, "https://Me@Shop.Example.com:8443/cart?x=1")
        << "the entry keeps what was typed";

    // A second Job is used because the first already has its folder and its typed address.
    Job international;
    international.world.window.type(Control::txt_URL, "測試.example");
    const auto idn = international.create();
    ASSERT_TRUE(idn);
    // The folder keeps the name as the user reads it, while the certificate gets its ASCII form.
    EXPECT_EQ(idn->outputFolder, "C:\\Certs\\測試.example");
    EXPECT_EQ(idn->subjectAltName, "DNS:xn--g6w251d.example");
}

TEST_F(EntryChecks, OutputFoldersFromSaveFoldersOnBothHosts) {
    struct Case {
        const char* name;
        // Rows refer to the conventions objects and do not copy them.
        const HostConventions& host;
        const char* saveFolder;
        const char* writtenBack;
        const char* outputFolder;
    };
    // One closing separator is removed from the entry and one is put back before the host. "D:\"
    // is thus written back as "D:" but still gives "D:\a.example", and "/" becomes empty and gives
    // "/a.example". Of two closing separators one stays, so the path then holds two in a row. Only
    // the host's own separator counts.
    const Case cases[] = {
        {"windows folder", HostConventions::windows(), "C:\\Certs", "C:\\Certs", "C:\\Certs\\a.example"},
        {"windows drive root", HostConventions::windows(), "D:\\", "D:", "D:\\a.example"},
        {"windows two separators", HostConventions::windows(), "C:\\Certs\\\\", "C:\\Certs\\",
         "C:\\Certs\\\\a.example"},
        {"windows lone separator", HostConventions::windows(), "\\", "", "\\a.example"},
        {"windows slash is no separator", HostConventions::windows(), "C:\\Certs/", "C:\\Certs/",
         "C:\\Certs/\\a.example"},
        {"posix folder", HostConventions::posix(), "/home/me/certs/", "/home/me/certs", "/home/me/certs/a.example"},
        {"posix root", HostConventions::posix(), "/", "", "/a.example"},
        {"posix backslash is no separator", HostConventions::posix(), "/tmp\\", "/tmp\\", "/tmp\\/a.example"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // This world is not a Job: it has no key length and no date. The checks for signing pass
        // without them, which is why they are used here.
        FakeWorld world(c.host);
        const std::string outputFolder = c.outputFolder;
        // The parent must exist, as only the last folder is ever made. Cutting at the last
        // separator gives the part before the host's name, which is empty for "/a.example".
        world.files.addFolder(outputFolder.substr(0, outputFolder.rfind(c.host.separator)));
        world.window.type(Control::txt_URL, "A.Example");
        world.window.type(Control::txt_SavePath, c.saveFolder);
        RunContext run({world.window, world.services, world.host, "PF"});
        const auto checked = checkEntriesForSign(run);
        ASSERT_TRUE(checked);
        EXPECT_EQ(world.window.control(Control::txt_SavePath).text, c.writtenBack);
        EXPECT_EQ(checked->outputFolder, c.outputFolder);
    }
}

TEST_F(EntryChecks, ExistingFolderIsUsedUnderItsOwnName) {
    // The folder differs from the host's name only in case. The result must carry the spelling
    // found on disk, and nothing may be created beside it.
    world.files.addFolder("C:\\Certs\\Www.Example.com");
    const auto checked = create();
    ASSERT_TRUE(checked);
    EXPECT_EQ(checked->outputFolder, "C:\\Certs\\Www.Example.com");
    EXPECT_TRUE(world.files.operations().empty());
}

TEST_F(EntryChecks, OutputFolderThatCannotBeMadeStopsBothButtons) {
    struct Case {
        const char* name;
        const char* saveFolder;
        std::function<void(testing::FakeFileSystem&)> arrange;
    };
    // In the first row two levels are missing, and the check further down shows that C:\Missing is
    // not made on the way. In the third row the folder exists, but that alone is not enough for it
    // to be used.
    const Case cases[] = {
        {"missing parent", "C:\\Missing\\Deeper", [](testing::FakeFileSystem&) {}},
        {"a file of that name", "C:\\Certs",
         [](testing::FakeFileSystem& files) { files.addFile("C:\\Certs\\www.example.com", "a file"); }},
        // Another user, or anyone, could take or replace the keys there.
        {"a folder that is not the user's own", "C:\\Certs",
         [](testing::FakeFileSystem& files) {
             files.addFolder("C:\\Certs\\www.example.com");
             files.foreignFolders.insert("C:\\Certs\\www.example.com");
         }},
    };
    for (const Case& c : cases) {
        for (bool signing : {false, true}) {
            SCOPED_TRACE(std::string(c.name) + (signing ? ", signing" : ", creating"));
            Job fixture;
            c.arrange(fixture.world.files);
            fixture.world.window.type(Control::txt_SavePath, c.saveFolder);
            EXPECT_FALSE(signing ? fixture.sign() : fixture.create());
            // The message has a second line with the full path that could not be used. The focus
            // goes to the save folder, even where the trouble lies in the folder named after the
            // host.
            fixture.expectRefused(std::string(texts::kCannotMakeFolder) + "\r\n" + c.saveFolder + "\\www.example.com",
                                  Control::txt_SavePath);
            EXPECT_FALSE(fixture.world.files.exists("C:\\Missing"));
        }
    }
}

TEST_F(EntryChecks, SigningChecksRefuseAnUnusableAddress) {
    // A port that is not a number makes the whole address unusable, although the host before it is
    // fine.
    world.window.type(Control::txt_URL, "http://www.example.com:port/");
    EXPECT_FALSE(sign());
    expectRefused(texts::kAddressInvalid, Control::txt_URL);
    EXPECT_TRUE(world.files.operations().empty());
}

// A wildcard address over a public suffix would give a server certificate for every site under it, and
// a CA bound to all of them.
TEST_F(EntryChecks, AWildcardAddressOverAPublicSuffixIsRefusedByBothButtons) {
    struct Case {
        const char* address;
        const char* subjectAltName;  // nullptr: refused
    };
    const Case cases[] = {
        {"*.com", nullptr},
        {"*.com.tw", nullptr},
        {"*.github.io", nullptr},
        {"https://*.Com:8443/", nullptr},
        {"*.example.com", "DNS:*.example.com"},
        {"*.example.com.tw", "DNS:*.example.com.tw"},
    };
    for (const Case& c : cases) {
        for (bool signing : {false, true}) {
            SCOPED_TRACE(std::string(c.address) + (signing ? ", signing" : ", creating"));
            Job job;
            // The server type with a generated request makes the typed address the certificate's
            // only name, which the last check of the loop compares.
            job.world.window.pick(Control::opt_Type1);
            job.world.window.tick(kChecked);
            job.world.window.type(Control::txt_URL, c.address);
            const auto checked = signing ? job.sign() : job.create();
            if (c.subjectAltName == nullptr) {
                EXPECT_FALSE(checked);
                job.expectRefused(texts::kAddressInvalid, Control::txt_URL);
                EXPECT_TRUE(job.world.files.operations().empty()) << "no folder is made";
                continue;
            }
            ASSERT_TRUE(checked);
            EXPECT_EQ(checked->subjectAltName, c.subjectAltName);
            EXPECT_EQ(checked->certificateNames, std::vector<std::string>{c.subjectAltName});
        }
    }
}

TEST_F(EntryChecks, SigningChecksSkipDateTypeAndStatus) {
    // The date and the key length would be refused by create(). sign() must pass over them, and
    // must also leave the status text alone, which create() clears.
    world.window.type(Control::meb_EndDate, "____/__/__");
    world.window.pick(Control::opt_Type1);
    world.window.type(Control::cmb_MaxLen, "not a number");
    world.window.type(Control::txt_SrvReq, "not a request");
    world.window.setStatusText("kept");
    const auto checked = sign();
    ASSERT_TRUE(checked);
    EXPECT_EQ(world.window.statusText(), "kept");
    EXPECT_EQ(checked->outputFolder, "C:\\Certs\\www.example.com");
}

TEST_F(EntryChecks, SigningChecksReportAddressBeforeSaveFolder) {
    // Both entries are empty, but only the first one checked may be reported: expectRefused()
    // fails if a second message appears.
    world.window.type(Control::txt_URL, "");
    world.window.type(Control::txt_SavePath, "");
    EXPECT_FALSE(sign());
    expectRefused(texts::kMissingAddress, Control::txt_URL);
}

}  // namespace
}  // namespace pellomir::core
