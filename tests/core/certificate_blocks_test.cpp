#include "core/certificate_blocks.h"

#include <gtest/gtest.h>

#include <functional>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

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
        {"a tab before the end marker ends no block",
         joined({kBegin, kBase64a, "\t" + std::string(kEnd), "after"}, "\n"), ""},
        {"an ideographic space before the marker: no match",
         joined({"\u3000" + std::string(kBegin), kBase64a, kEnd}, "\n"), ""},
        {"two blocks with text between",
         joined({"first", kBegin, kBase64a, kEnd, "between", "lines", kBegin, kBase64b, kEnd, "last"}, "\n"),
         cer({kBegin, kBase64a, kEnd, kBegin, kBase64b, kEnd})},
        {"an end before any begin is not written", joined({kEnd, "text", kBegin, kBase64a, kEnd}, "\n"),
         cer({kBegin, kBase64a, kEnd})},
        {"a begin with no end, final LF", joined({"text", kBegin, kBase64a, kBase64b}, "\n"), ""},
        {"a begin with no end, final CR LF", joined({"text", kBegin, kBase64a, kBase64b}, "\r\n"), ""},
        {"a begin with no end, no final line end", "text\n" + std::string(kBegin) + "\n" + std::string(kBase64a), ""},
        {"a cut block, then a whole one", joined({kBegin, kBase64a, "text", kBegin, kBase64b, kEnd}, "\n"),
         cer({kBegin, kBase64b, kEnd})},
        {"empty lines inside a block stay, once each with CR LF", joined({kBegin, "", kBase64a, "", kEnd}, "\r\n"),
         cer({kBegin, "", kBase64a, "", kEnd})},
        {"LF then CR are two line ends", std::string(kBegin) + "\n\r" + std::string(kEnd), cer({kBegin, "", kEnd})},
        {"a second begin inside a block starts it again", joined({kBegin, kBase64a, kBegin, kEnd}, "\n"),
         cer({kBegin, kEnd})},
        {"an end marker with no line end after it",
         std::string(kBegin) + "\n" + std::string(kBase64a) + "\n" + std::string(kEnd), cer({kBegin, kBase64a, kEnd})},
        {"a line longer than any certificate's ends the block it is in",
         joined({kBegin, std::string(100000, 'A'), kEnd}, "\n"), ""},
        {"and is passed over outside a block", joined({std::string(100000, 'x'), kBegin, kBase64a, kEnd}, "\n"),
         cer({kBegin, kBase64a, kEnd})},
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

// However the text is cut into pieces, a line end split between two of them included, the blocks are
// the same.
TEST(CertificateBlocks, PiecesOfAnySizeGiveTheSameBlocks) {
    const std::string text =
        signedCertificate("\r\n") + "between\r" + joined({kBegin, kBase64b, kEnd}, "\r\n") + "\r\n\r\n";
    const std::string expected = cer({kBegin, kBase64a, kBase64b, kEnd, kBegin, kBase64b, kEnd});
    ASSERT_EQ(certificateBlocksOf(text), expected);
    for (std::size_t size = 1; size <= 80; ++size) {
        SCOPED_TRACE(size);
        std::string blocks;
        CertificateBlockCutter cutter([&blocks](std::string_view block) {
            blocks += block;
            return false;
        });
        for (std::size_t at = 0; at < text.size(); at += size) {
            EXPECT_TRUE(cutter.take(std::string_view(text).substr(at, size)));
        }
        cutter.finish();
        EXPECT_EQ(blocks, expected);
    }
}

TEST(CertificateBlocks, ABlockThatIsTakenEndsTheCut) {
    std::vector<std::string> offered;
    CertificateBlockCutter cutter([&offered](std::string_view block) {
        offered.emplace_back(block);
        return offered.size() == 2;
    });
    const std::string text = joined({kBegin, "a", kEnd, kBegin, "b", kEnd, kBegin, "c", kEnd}, "\n");
    EXPECT_FALSE(cutter.take(text));
    EXPECT_FALSE(cutter.take(text)) << "nothing more is wanted";
    cutter.finish();
    EXPECT_EQ(offered, (std::vector<std::string>{cer({kBegin, "a", kEnd}), cer({kBegin, "b", kEnd})}));
}

// A block far larger than a certificate is none, and the cutter does not keep it.
TEST(CertificateBlocks, ABlockLargerThanAnyCertificateIsNone) {
    std::string text = std::string(kBegin) + "\n";
    for (int line = 0; line < 20000; ++line) {
        text += std::string(64, 'Q') + "\n";
    }
    text += std::string(kEnd) + "\n";
    EXPECT_EQ(certificateBlocksOf(text), "");
    EXPECT_EQ(certificateBlocksOf(text + joined({kBegin, kBase64a, kEnd}, "\n")), cer({kBegin, kBase64a, kEnd}));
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

    // The step with every whole block wanted, or those that `wanted` takes.
    Extraction extract(const std::function<bool(std::string_view)>& wanted = [](std::string_view) { return true; }) {
        RunContext run({world.window, services, world.host, path()});
        return ExtractCertificateBlocks(run, wanted);
    }

    FakeWorld world;
    WorkingClock clock;
    platform::Services services{world.files, clock,        world.runner,    world.version,
                                world.shell, world.random, world.hostNames, world.trust};
};

class ExtractionStep : public ::testing::TestWithParam<const HostConventions*>, public ProgramFolder {
protected:
    ExtractionStep() : ProgramFolder(*GetParam()) {}
};

// Text lines of the readable form, filling `pieces` pieces of the step's reading exactly.
std::string readableText(std::size_t pieces) {
    const std::string line = "                    3a:1f:9c:22:80:de:44:0b:71:5e:aa:93:0c:6d:f2:18:b4:\n";
    std::string text;
    while (text.size() + line.size() <= pieces * kExtractionPieceSize) {
        text += line;
    }
    text.resize(pieces * kExtractionPieceSize, ' ');
    return text;
}

TEST_P(ExtractionStep, WritesTheBlockOfServerCrt) {
    world.files.addFile(file("server.cer"), "an earlier export");
    world.files.addFile(file("server.crt"), signedCertificate("\r\n"));
    EXPECT_EQ(extract(), Extraction::written);
    EXPECT_EQ(world.files.contents(file("server.cer")), cer({kBegin, kBase64a, kBase64b, kEnd}));
    EXPECT_EQ(world.files.contents(file("server.crt")), signedCertificate("\r\n")) << "only read";
    EXPECT_EQ(world.window.eventPasses(), 1) << "no time went by: only the pass when the cut is done";
}

// server.crt is the user's to fill: the block written is the first that the step wants, wherever it is.
TEST_P(ExtractionStep, TakesTheFirstBlockItWants) {
    world.files.addFile(file("server.crt"), joined({"another CA's", kBegin, kBase64a, kEnd, "the job's", kBegin,
                                                    kBase64b, kEnd, kBegin, "a third", kEnd},
                                                   "\n"));
    std::vector<std::string> offered;
    const auto theJobs = [&offered](std::string_view block) {
        offered.emplace_back(block);
        return block.find(kBase64b) != std::string_view::npos;
    };
    EXPECT_EQ(extract(theJobs), Extraction::written);
    EXPECT_EQ(world.files.contents(file("server.cer")), cer({kBegin, kBase64b, kEnd}));
    EXPECT_EQ(offered.size(), 2u) << "the cut ends with the block taken";
}

TEST_P(ExtractionStep, NoBlockWantedLeavesServerCerAsItWas) {
    const struct {
        const char* what;
        std::optional<std::string> crt;
    } rows[] = {
        {"no server.crt", std::nullopt},
        {"an empty one", ""},
        {"a block without its end", joined({kBegin, kBase64a, kBase64b}, "\n")},
        {"an unwanted block", signedCertificate("\n")},
        {"readable text alone", readableText(3)},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        ProgramFolder folder(*GetParam());
        folder.world.files.addFile(folder.file("server.cer"), "stale");
        if (row.crt) {
            folder.world.files.addFile(folder.file("server.crt"), *row.crt);
        }
        EXPECT_EQ(folder.extract([](std::string_view block) { return block.find(kBase64b) == std::string::npos; }),
                  Extraction::noneTaken);
        EXPECT_EQ(folder.world.files.contents(folder.file("server.cer")), "stale");
        EXPECT_EQ(folder.world.window.eventPasses(), 1) << "the pass when the cut is done";
    }
}

TEST_P(ExtractionStep, FileNamesMatchWithoutRegardToCase) {
    world.files.addFile(file("SERVER.CRT"), signedCertificate("\n"));
    EXPECT_EQ(extract(), Extraction::written);
    EXPECT_EQ(world.files.contents(file("server.cer")), cer({kBegin, kBase64a, kBase64b, kEnd}));
}

// Passes come each time 20 ms of work have gone by, not once per piece read, and once at the end.
TEST_P(ExtractionStep, PassesEventsEvery20MillisecondsOfWork) {
    // 108 pieces of readable text; the block in the 109th ends the cut before the clock is looked at.
    const std::string text = readableText(108) + signedCertificate("\n");
    const struct {
        const char* what;
        std::chrono::milliseconds perPiece;
        int passes;
    } rows[] = {
        {"1 ms a piece: a pass each 20 of the 108 pieces, and the last", std::chrono::milliseconds(1), 5 + 1},
        {"20 ms a piece: a pass after each", std::chrono::milliseconds(20), 108 + 1},
        {"7 ms a piece: a pass after each third", std::chrono::milliseconds(7), 36 + 1},
        {"no time: only the last", std::chrono::milliseconds(0), 1},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        ProgramFolder folder(*GetParam());
        folder.clock.perLook = row.perPiece;
        folder.world.files.addFile(folder.file("server.crt"), text);
        EXPECT_EQ(folder.extract(), Extraction::written);
        EXPECT_EQ(folder.world.window.eventPasses(), row.passes);
        EXPECT_EQ(folder.world.files.contents(folder.file("server.cer")), cer({kBegin, kBase64a, kBase64b, kEnd}));
    }
}

TEST_P(ExtractionStep, AClosedWindowStopsItAndLeavesServerCerAsItWas) {
    for (const bool duringTheCut : {false, true}) {
        SCOPED_TRACE(duringTheCut ? "at a pass during the cut" : "at the pass when the cut is done");
        ProgramFolder folder(*GetParam());
        // With 20 ms a piece, every piece before the block has a pass; standing still, only the end has one.
        folder.clock.perLook = std::chrono::milliseconds(duringTheCut ? 20 : 0);
        folder.world.files.addFile(folder.file("server.cer"), "earlier");
        folder.world.files.addFile(folder.file("server.crt"), readableText(2) + signedCertificate("\n"));
        folder.world.window.atEventPass(1, [&folder] { folder.world.window.unload(); });
        EXPECT_EQ(folder.extract(), Extraction::windowGone);
        EXPECT_EQ(folder.world.window.eventPasses(), 1);
        EXPECT_EQ(folder.world.files.contents(folder.file("server.cer")), "earlier");
    }
}

TEST_P(ExtractionStep, AnUnwritableServerCerIsPassedOver) {
    world.files.addFile(file("server.crt"), signedCertificate("\n"));
    world.files.unwritable.insert(file("server.cer"));
    EXPECT_EQ(extract(), Extraction::written) << "the run goes on";
    EXPECT_FALSE(world.files.fileExists(file("server.cer")));
}

INSTANTIATE_TEST_SUITE_P(Hosts, ExtractionStep,
                         ::testing::Values(&HostConventions::windows(), &HostConventions::posix()),
                         [](const auto& info) {
                             return info.param->kind == HostConventions::Kind::windows ? "Windows" : "Posix";
                         });

}  // namespace
}  // namespace pellomir::core
