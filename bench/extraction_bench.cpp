// Throughput of cutting a large server.crt into its certificate blocks: the pure cut with a no-op pass
// per piece, the same with a pass of the real Qt event loop per piece, and the whole step over files on
// disk as the run makes it; then that step on a 30 MB server.crt against awk cutting the same blocks
// from the same file. Prints figures only.
#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "app/qt/qt_event_pump.h"
#include "core/certificate_blocks.h"
#include "core/run_context.h"
#include "platform/host_conventions.h"
#include "platform/posix/posix_services.h"

namespace {

using pellomir::core::Control;

// A window with nothing to show: its event calls go to the Qt event loop, everything else is ignored.
class EventsOnlyWindow : public pellomir::core::WindowOps {
public:
    std::optional<std::string> text(Control) override { return std::nullopt; }
    void setText(Control, const std::string&) override {}
    std::optional<bool> isSelected(Control) override { return std::nullopt; }
    std::optional<int> checkValue(Control) override { return std::nullopt; }
    void selectOption(Control) override {}
    void clearList() override {}
    void appendToList(const std::string&) override {}
    void selectListEntry(int) override {}
    void setStatusText(const std::string&) override {}
    void setStatusBold(bool) override {}
    void setMousePointer(pellomir::core::MousePointer) override {}
    void setEnabled(Control, bool) override {}
    void setFocus(Control) override {}
    int messageBox(const std::string&, int) override { return pellomir::core::kButtonOk; }
    std::optional<pellomir::core::ScreenSize> screenSize() override { return std::nullopt; }
    std::optional<pellomir::core::WindowRect> outerGeometry() override { return std::nullopt; }
    void setOuterLeft(double) override {}
    void setOuterTop(double) override {}
    void setOuterWidth(double) override {}
    void setOuterHeight(double) override {}
    void unload() override {}
    std::optional<std::string> showSaveDialog(const std::string&, const std::string&) override { return std::nullopt; }

    void processPendingEvents() override { pump_.processPendingEvents(); }
    void waitForEvents(std::optional<std::chrono::milliseconds> limit,
                       pellomir::platform::NativeWaitHandle wake) override {
        pump_.waitForEvents(limit, wake);
    }
    bool windowGone() const override { return pump_.windowGone(); }

private:
    pellomir::app::QtEventPump pump_;
};

// A signed certificate's readable text followed by its block, `copies` times over: about 3.3 kB each.
std::string largeServerCrt(int copies) {
    std::string text;
    const std::string base64(64, 'Q');
    for (int copy = 0; copy < copies; ++copy) {
        text +=
            "Certificate:\n    Data:\n        Version: 3 (0x2)\n        Serial Number: " + std::to_string(copy) + "\n";
        for (int line = 0; line < 18; ++line) {
            text += "                    3a:1f:9c:22:80:de:44:0b:71:5e:aa:93:0c:6d:f2:18:b4:\n";
        }
        text += "-----BEGIN CERTIFICATE-----\n";
        for (int line = 0; line < 24; ++line) {
            text += base64 + "\n";
        }
        text += "-----END CERTIFICATE-----\n";
    }
    return text;
}

const std::string& benchCrt() {
    static const std::string text = largeServerCrt(10000);
    return text;
}

// The pieces the step reads server.crt in.
std::int64_t piecesOf(const std::string& text) {
    const auto size = static_cast<std::int64_t>(pellomir::core::kExtractionPieceSize);
    return (static_cast<std::int64_t>(text.size()) + size - 1) / size;
}

// Every block of the text, cut piece by piece as the step reads it, with `pass` after each piece.
template <typename Pass>
std::string cutInPieces(const std::string& text, Pass pass) {
    std::string blocks;
    pellomir::core::CertificateBlockCutter cutter([&blocks](std::string_view block) {
        blocks += block;
        return false;
    });
    for (std::size_t at = 0; at < text.size() && pass(); at += pellomir::core::kExtractionPieceSize) {
        cutter.take(std::string_view(text).substr(at, pellomir::core::kExtractionPieceSize));
    }
    cutter.finish();
    return blocks;
}

// The step reads all of server.crt when it wants none of its blocks.
bool noBlockWanted(std::string_view) {
    return false;
}

void setCounters(benchmark::State& state, const std::string& text) {
    static const std::int64_t pieces = piecesOf(text);
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(text.size()));
    state.SetItemsProcessed(state.iterations() * pieces);
    state.counters["MB"] = static_cast<double>(text.size()) / 1e6;
    state.counters["pieces"] = static_cast<double>(pieces);
}

void BM_ExtractionNoOpPass(benchmark::State& state) {
    const std::string& text = benchCrt();
    for (auto _ : state) {
        auto blocks = cutInPieces(text, [] { return true; });
        benchmark::DoNotOptimize(blocks);
    }
    setCounters(state, text);
}

struct QtRun {
    QtRun() : services(folder.string()) {}
    std::filesystem::path folder = std::filesystem::temp_directory_path() / "pellomir-extraction-bench";
    EventsOnlyWindow window;
    pellomir::platform::posix::PosixServices services;
    pellomir::core::Environment environment{window, services.services, pellomir::platform::HostConventions::posix(),
                                            folder.string()};
};

void BM_ExtractionQtEventPass(benchmark::State& state) {
    const std::string& text = benchCrt();
    QtRun qt;
    pellomir::core::RunContext run(qt.environment);
    for (auto _ : state) {
        auto blocks = cutInPieces(text, [&run] { return run.processEvents(); });
        benchmark::DoNotOptimize(blocks);
    }
    setCounters(state, text);
}

void BM_ExtractionStepOnDisk(benchmark::State& state) {
    const std::string& text = benchCrt();
    QtRun qt;
    std::filesystem::create_directories(qt.folder);
    { std::ofstream(qt.folder / "server.crt", std::ios::binary) << text; }
    pellomir::core::RunContext run(qt.environment);
    for (auto _ : state) {
        benchmark::DoNotOptimize(pellomir::core::ExtractCertificateBlocks(run, noBlockWanted));
    }
    setCounters(state, text);
    std::error_code ignored;
    std::filesystem::remove_all(qt.folder, ignored);
}

BENCHMARK(BM_ExtractionNoOpPass)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ExtractionQtEventPass)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ExtractionStepOnDisk)->Unit(benchmark::kMillisecond);

// The same blocks as the extraction: each line trimmed of spaces, from a begin marker through the next
// end marker, each line ended by CR LF.
constexpr const char* kAwkProgram =
    "{ sub(/^ +/, \"\"); sub(/ +$/, \"\") } "
    "$0 == \"-----BEGIN CERTIFICATE-----\" { copying = 1 } "
    "copying { printf \"%s\\r\\n\", $0 } "
    "$0 == \"-----END CERTIFICATE-----\" { copying = 0 }";

std::string contentsOf(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

template <typename Step>
double medianMilliseconds(int runs, Step step) {
    std::vector<double> times;
    for (int run = 0; run < runs; ++run) {
        const auto start = std::chrono::steady_clock::now();
        step();
        times.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
    }
    std::sort(times.begin(), times.end());
    return times[times.size() / 2];
}

// The step that "已完成簽章" runs, on a 30 MB server.crt, against awk on the same file.
void compareWithAwk() {
    QtRun qt;
    std::filesystem::create_directories(qt.folder);
    const std::filesystem::path crt = qt.folder / "server.crt";
    const std::filesystem::path awkCer = qt.folder / "awk.cer";
    { std::ofstream(crt, std::ios::binary) << benchCrt(); }
    pellomir::core::RunContext run(qt.environment);
    const std::string awk = std::string("awk '") + kAwkProgram + "' '" + crt.string() + "' > '" + awkCer.string() + "'";
    constexpr int kRuns = 7;
    const double extraction =
        medianMilliseconds(kRuns, [&run] { pellomir::core::ExtractCertificateBlocks(run, noBlockWanted); });
    const double awkTime = medianMilliseconds(kRuns, [&awk] {
        if (std::system(awk.c_str()) != 0) {
            std::fprintf(stderr, "awk failed\n");
        }
    });
    const bool same = pellomir::core::certificateBlocksOf(contentsOf(crt)) == contentsOf(awkCer);
    std::printf("\n30 MB server.crt (%.1f MB, median of %d runs):\n", static_cast<double>(benchCrt().size()) / 1e6,
                kRuns);
    std::printf("  ExtractCertificateBlocks  %8.1f ms  (read, cut, Qt event passes, write)\n", extraction);
    std::printf("  awk on the same file      %8.1f ms\n", awkTime);
    std::printf("  ratio                     %8.2fx  (target 2x or less)\n", extraction / awkTime);
    std::printf("  same server.cer as awk:   %s\n", same ? "yes" : "NO");
    std::error_code ignored;
    std::filesystem::remove_all(qt.folder, ignored);
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication application(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    compareWithAwk();
    return 0;
}
