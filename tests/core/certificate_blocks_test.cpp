#include "core/certificate_blocks.h"

#include <gtest/gtest.h>

#include <initializer_list>
#include <string>
#include <string_view>

#include "tests/support/fake_services.h"

namespace pellomir::core {
namespace {

using platform::HostConventions;
using testing::FakeWorld;

constexpr std::string_view kBegin = "-----BEGIN CERTIFICATE-----";
constexpr std::string_view kEnd = "-----END CERTIFICATE-----";
constexpr std::string_view kBase64a = "MIIBszCCAV2gAwIBAgIBATANBgkqhkiG9w0BAQsFADAUMRIwEAYDVQQDDAlsb2NhbGhvc3Qw";
constexpr std::string_view kBase64b = "Hhcl5V1Jk0zW8nQ==";

// Each line followed by `lineEnd`.
std::string joined(std::initializer_list<std::string_view> lines, std::string_view lineEnd) {
    std::string text;
    for (std::string_view line : lines) {
        text += line;
        text += lineEnd;
    }
    return text;
}

// The text of server.cer for these lines.
std::string cer(std::initializer_list<std::string_view> lines) {
    return joined(lines, "\r\n");
}

// What OpenSSL's ca command writes: the readable form, then the block.
std::string signedCertificate(std::string_view lineEnd) {
    return joined({"Certificate:", "    Data:", "        Version: 3 (0x2)", "        Subject: CN=www.example.com",
                   kBegin, kBase64a, kBase64b, kEnd},
                  lineEnd);
}

TEST(CertificateBlocks, TextBecomesItsBlocks) {
    struct Case {
        const char* name;
        std::string crt;
        std::string expected;
    };
    const std::string block = cer({kBegin, kBase64a, kBase64b, kEnd});
    const Case cases[] = {
        {"text before a block, final LF", signedCertificate("\n"), block},
        {"the same with CR LF", signedCertificate("\r\n"), block},
        {"the same with a lone CR", signedCertificate("\r"), block},
        {"the same without a final line end", signedCertificate("\n").substr(0, signedCertificate("\n").size() - 1),
         block},
        {"mixed line ends",
         "text\r\n" + std::string(kBegin) + "\r" + std::string(kBase64a) + "\n" + std::string(kBase64b) + "\r\n" +
             std::string(kEnd) + "\n",
         cer({kBegin, kBase64a, kBase64b, kEnd})},
        {"spaces around every line are trimmed",
         joined({"   " + std::string(kBegin) + "  ", "  " + std::string(kBase64a), std::string(kEnd) + " "}, "\n"),
         cer({kBegin, kBase64a, kEnd})},
        {"spaces inside a line stay", joined({kBegin, "ab  cd", kEnd}, "\n"), cer({kBegin, "ab  cd", kEnd})},
        {"a tab before the begin marker: no match", joined({"\t" + std::string(kBegin), kBase64a, kEnd}, "\n"), ""},
        {"a tab before the end marker: the block runs on",
         joined({kBegin, kBase64a, "\t" + std::string(kEnd), "after"}, "\n"),
         cer({kBegin, kBase64a, "\t" + std::string(kEnd), "after", ""})},
        {"an ideographic space before the marker: no match",
         joined({"\u3000" + std::string(kBegin), kBase64a, kEnd}, "\n"), ""},
        {"two blocks with text between",
         joined({"first", kBegin, kBase64a, kEnd, "between", "lines", kBegin, kBase64b, kEnd, "last"}, "\n"),
         cer({kBegin, kBase64a, kEnd, kBegin, kBase64b, kEnd})},
        {"an end before any begin is not written", joined({kEnd, "text", kBegin, kBase64a, kEnd}, "\n"),
         cer({kBegin, kBase64a, kEnd})},
        {"a begin with no end, final LF", joined({"text", kBegin, kBase64a, kBase64b}, "\n"),
         cer({kBegin, kBase64a, kBase64b, ""})},
        {"a begin with no end, final CR LF", joined({"text", kBegin, kBase64a, kBase64b}, "\r\n"),
         cer({kBegin, kBase64a, kBase64b, ""})},
        {"a begin with no end, no final line end", "text\n" + std::string(kBegin) + "\n" + std::string(kBase64a),
         cer({kBegin, kBase64a})},
        {"empty lines inside a block stay, once each with CR LF", joined({kBegin, "", kBase64a, "", kEnd}, "\r\n"),
         cer({kBegin, "", kBase64a, "", kEnd})},
        {"LF then CR are two line ends", std::string(kBegin) + "\n\r" + std::string(kEnd), cer({kBegin, "", kEnd})},
        {"a second begin inside a block is written", joined({kBegin, kBase64a, kBegin, kEnd}, "\n"),
         cer({kBegin, kBase64a, kBegin, kEnd})},
        {"lower-case markers", joined({"-----begin certificate-----", kBase64a, "-----end certificate-----"}, "\n"),
         ""},
        {"a request",
         joined({"-----BEGIN CERTIFICATE REQUEST-----", kBase64a, "-----END CERTIFICATE REQUEST-----"}, "\n"), ""},
        {"a trusted certificate",
         joined({"-----BEGIN TRUSTED CERTIFICATE-----", kBase64a, "-----END TRUSTED CERTIFICATE-----"}, "\n"), ""},
        {"text after the marker on its line", joined({std::string(kBegin) + "x", kBase64a, kEnd}, "\n"), ""},
        {"empty text", "", ""},
        {"line ends only", "\n\r\n\r", ""},
        {"bytes outside ASCII pass through",
         joined({kBegin, "\xe6\x86\x91\xe8\xad\x89 caf\xe9 \xff\xfe\x80", kEnd}, "\n"),
         cer({kBegin, "\xe6\x86\x91\xe8\xad\x89 caf\xe9 \xff\xfe\x80", kEnd})},
        {"a NUL byte passes through", joined({kBegin, std::string_view("a\0b", 3), kEnd}, "\n"),
         cer({kBegin, std::string_view("a\0b", 3), kEnd})},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(certificateBlocksOf(c.crt), c.expected);
    }
}

TEST(CertificateBlocks, AWholeBlockIsABeginAndALaterEndMarker) {
    struct Case {
        const char* name;
        const char* text;
        bool whole;
    };
    const Case cases[] = {
        {"one block, CR LF", "-----BEGIN CERTIFICATE-----\r\nMIIB\r\n-----END CERTIFICATE-----\r\n", true},
        {"one block, LF, no final line end", "-----BEGIN CERTIFICATE-----\nMIIB\n-----END CERTIFICATE-----", true},
        {"markers with spaces around", "  -----BEGIN CERTIFICATE-----\nMIIB\n-----END CERTIFICATE-----  \n", true},
        {"a whole block after a cut one",
         "-----BEGIN CERTIFICATE-----\nMI\n-----BEGIN CERTIFICATE-----\nMIIB\n-----END CERTIFICATE-----\n", true},
        {"begin and no end", "-----BEGIN CERTIFICATE-----\r\nMIIB\r\n", false},
        {"end before begin", "-----END CERTIFICATE-----\n-----BEGIN CERTIFICATE-----\nMIIB\n", false},
        {"an end marker inside a line", "-----BEGIN CERTIFICATE-----\nMIIB-----END CERTIFICATE-----\n", false},
        {"empty", "", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(holdsCompleteCertificateBlock(c.text), c.whole);
    }
}

TEST(CertificateBlocks, OnePassPerPiece) {
    struct Case {
        const char* text;
        int pieces;
    };
    const Case cases[] = {
        {"", 0},     {"a", 1},          {"a\n", 2},      {"a\r\n", 2},    {"a\r", 2},
        {"\n\n", 3}, {"a\r\nb\r\n", 3}, {"a\r\r\nb", 3}, {"\r\n\r\n", 3}, {"a\n\rb", 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(std::string(c.text)));
        int passes = 0;
        const auto blocks = certificateBlocksOf(c.text, [&passes] {
            ++passes;
            return true;
        });
        EXPECT_TRUE(blocks.has_value());
        EXPECT_EQ(passes, c.pieces);
    }
}

TEST(CertificateBlocks, StopsAtOnceWhenThePassSaysSo) {
    int passes = 0;
    const auto blocks = certificateBlocksOf(signedCertificate("\n"), [&passes] { return ++passes < 3; });
    EXPECT_FALSE(blocks.has_value());
    EXPECT_EQ(passes, 3);
}

// A clock whose steady time moves on at every look by the time a piece of work takes; it stands still
// by default, as the model window's clock does between waits.
class WorkingClock : public testing::FakeClock {
public:
    std::chrono::milliseconds perLook{0};
    std::chrono::steady_clock::time_point now() const override { return now_ += perLook; }

private:
    mutable std::chrono::steady_clock::time_point now_{};
};

// The step over the program folder's files, with the model window's event passes.
struct ProgramFolder {
    explicit ProgramFolder(const HostConventions& host) : world(host) { world.files.addFolder(path()); }

    std::string path() const {
        return world.host.kind == HostConventions::Kind::windows ? "C:\\Pellomir" : "/opt/pellomir";
    }
    std::string file(std::string_view name) const { return world.host.join(path(), name); }

    bool extract() {
        RunContext run({world.window, services, world.host, path()});
        return ExtractCertificateBlocks(run);
    }

    FakeWorld world;
    WorkingClock clock;
    platform::Services services{world.files, clock,        world.runner,   world.version,
                                world.shell, world.random, world.hostNames, world.trust};
};

class ExtractionStep : public ::testing::TestWithParam<const HostConventions*>, public ProgramFolder {
protected:
    ExtractionStep() : ProgramFolder(*GetParam()) {}
};

TEST_P(ExtractionStep, WritesTheBlocksOfServerCrt) {
    world.files.addFile(file("server.cer"), "an earlier export");
    world.files.addFile(file("server.crt"), signedCertificate("\r\n"));
    EXPECT_TRUE(extract());
    EXPECT_EQ(world.files.contents(file("server.cer")), cer({kBegin, kBase64a, kBase64b, kEnd}));
    EXPECT_EQ(world.files.contents(file("server.crt")), signedCertificate("\r\n")) << "only read";
    EXPECT_EQ(world.window.eventPasses(), 1) << "no time went by: only the pass when the cut is done";
}

TEST_P(ExtractionStep, MissingOrEmptyServerCrtGivesAnEmptyServerCer) {
    for (const bool present : {false, true}) {
        SCOPED_TRACE(present ? "empty server.crt" : "no server.crt");
        ProgramFolder folder(*GetParam());
        folder.world.files.addFile(folder.file("server.cer"), "stale");
        if (present) {
            folder.world.files.addFile(folder.file("server.crt"), "");
        }
        EXPECT_TRUE(folder.extract());
        EXPECT_EQ(folder.world.files.contents(folder.file("server.cer")), "");
        EXPECT_EQ(folder.world.window.eventPasses(), 1) << "the pass when the cut is done";
    }
}

TEST_P(ExtractionStep, FileNamesMatchWithoutRegardToCase) {
    world.files.addFile(file("SERVER.CRT"), signedCertificate("\n"));
    EXPECT_TRUE(extract());
    EXPECT_EQ(world.files.contents(file("server.cer")), cer({kBegin, kBase64a, kBase64b, kEnd}));
}

// Passes come each time 20 ms of work have gone by, not once per piece, and once at the end.
TEST_P(ExtractionStep, PassesEventsEvery20MillisecondsOfWork) {
    std::string lines;
    for (int line = 0; line < 100; ++line) {
        lines += "                    3a:1f:9c:22:80:de:44:0b:71:5e:aa:93:0c:6d:f2:18:b4:\n";
    }
    const struct {
        const char* what;
        std::chrono::milliseconds perPiece;
        int passes;
    } rows[] = {
        {"1 ms a piece: a pass each 20 of the 109 pieces, and the last", std::chrono::milliseconds(1), 5 + 1},
        {"20 ms a piece: a pass after each", std::chrono::milliseconds(20), 109 + 1},
        {"7 ms a piece: a pass after each third", std::chrono::milliseconds(7), 36 + 1},
        {"no time: only the last", std::chrono::milliseconds(0), 1},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        ProgramFolder folder(*GetParam());
        folder.clock.perLook = row.perPiece;
        folder.world.files.addFile(folder.file("server.crt"), lines + signedCertificate("\n"));
        EXPECT_TRUE(folder.extract());
        EXPECT_EQ(folder.world.window.eventPasses(), row.passes);
        EXPECT_EQ(folder.world.files.contents(folder.file("server.cer")), cer({kBegin, kBase64a, kBase64b, kEnd}));
    }
}

TEST_P(ExtractionStep, AClosedWindowStopsItAndLeavesServerCerAsItWas) {
    for (const int closedAt : {1, 2}) {
        SCOPED_TRACE(closedAt == 1 ? "at the pass when the cut is done" : "at a pass during the cut");
        ProgramFolder folder(*GetParam());
        // With 20 ms a piece, every piece has a pass; standing still, only the end has one.
        folder.clock.perLook = std::chrono::milliseconds(closedAt == 1 ? 0 : 20);
        folder.world.files.addFile(folder.file("server.cer"), "earlier");
        folder.world.files.addFile(folder.file("server.crt"), signedCertificate("\n"));
        folder.world.window.atEventPass(closedAt, [&folder] { folder.world.window.unload(); });
        EXPECT_FALSE(folder.extract());
        EXPECT_EQ(folder.world.window.eventPasses(), closedAt);
        EXPECT_EQ(folder.world.files.contents(folder.file("server.cer")), "earlier");
    }
}

TEST_P(ExtractionStep, AnUnwritableServerCerIsPassedOver) {
    world.files.addFile(file("server.crt"), signedCertificate("\n"));
    world.files.unwritable.insert(file("server.cer"));
    EXPECT_TRUE(extract()) << "the run goes on";
    EXPECT_FALSE(world.files.fileExists(file("server.cer")));
}

INSTANTIATE_TEST_SUITE_P(Hosts, ExtractionStep,
                         ::testing::Values(&HostConventions::windows(), &HostConventions::posix()),
                         [](const auto& info) {
                             return info.param->kind == HostConventions::Kind::windows ? "Windows" : "Posix";
                         });

}  // namespace
}  // namespace pellomir::core
