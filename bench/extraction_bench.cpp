// Throughput of cutting a large server.crt into its certificate blocks: the pure cut with a no-op pass
// per piece, the same with a pass of the real Qt event loop per piece, and the extraction over a file on
// disk; then the whole step the user waits for after the pause of 已完成簽章, on server.crt files of
// 1 KB to 300 MB, against the shell's same work on the same files. Prints figures only.
#include <benchmark/benchmark.h>

#include <sys/resource.h>
#include <unistd.h>

#include <QCoreApplication>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "app/qt/qt_event_pump.h"
#include "core/certificate_blocks.h"
#include "core/run_context.h"
#include "core/signing_completion.h"
#include "platform/host_conventions.h"
#include "platform/posix/posix_file_system.h"
#include "platform/posix/posix_services.h"
#include "tests/support/fake_services.h"
#include "tests/support/model_window.h"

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
    int messageBoxWithDetails(const std::string&, const std::string&, int) override {
        return pellomir::core::kButtonOk;
    }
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

// The step the user waits for after the pause of "已完成簽章", as the program runs it: the check of
// server.crt, the cut of its job certificate into server.cer, the copies into the output folder, up to
// the start of the next command (the pkcs12 export). Real files, the model window and a stand-in runner
// that notes when that command starts. Beside it, the shell's same work on the same files in the same
// run: awk '/BEGIN/,/END/' into server.cer, and cp of each file the step copies, each followed by sync.

// Its fixed pause is over at once, real steady time after that; it notes where the pause ended.
class PauseSkippingClock : public pellomir::testing::FakeClock {
public:
    std::chrono::steady_clock::time_point now() const override {
        const auto real = std::chrono::steady_clock::now();
        if (readings_++ == 0) {
            return real;
        }
        if (!pauseEnded_) {
            pauseEnded_ = real;
        }
        return real + std::chrono::hours(1);
    }
    void reset() {
        readings_ = 0;
        pauseEnded_.reset();
    }
    std::optional<std::chrono::steady_clock::time_point> pauseEnded() const { return pauseEnded_; }

private:
    mutable int readings_ = 0;
    mutable std::optional<std::chrono::steady_clock::time_point> pauseEnded_;
};

std::string contentsOf(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void writeBytes(const std::filesystem::path& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary) << bytes;
}

// The resident memory at its peak since the last reset, and now, in kB (Linux's /proc).
long statusKilobytes(const char* field) {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind(field, 0) == 0) {
            return std::atol(line.c_str() + std::strlen(field));
        }
    }
    return -1;
}
void resetPeakMemory() {
    std::ofstream("/proc/self/clear_refs") << "5";
}

// server.crt of about `bytes`: the readable text and block of another CA's certificate for the same
// site, over and over, then this job's certificate, so that the whole file is read.
std::string serverCrtOf(std::size_t bytes, const std::string& jobCrt, const std::string& otherCrt) {
    if (bytes <= jobCrt.size()) {
        const auto begin = jobCrt.find(pellomir::core::kCertificateBegin);
        return jobCrt.substr(begin);  // the block alone
    }
    std::string text;
    text.reserve(bytes + otherCrt.size());
    while (text.size() + jobCrt.size() < bytes) {
        text += otherCrt;
    }
    return text + jobCrt;
}

struct StepFigures {
    std::vector<double> programMs;
    std::vector<double> shellMs;
    long programPeakGrowthKb = 0;
    long shellPeakKb = 0;
    bool jobCer = true;  // the program's server.cer is the job's certificate block, as server.cer holds it
};

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

class WholeStep {
public:
    WholeStep() {
        std::filesystem::create_directories(root_);
        const std::filesystem::path fixtures = PELLOMIR_BENCH_FIXTURES;
        jobCrt_ = contentsOf(fixtures / "job" / "server.crt");
        otherCrt_ = contentsOf(fixtures / "job" / "same_site_another_ca.crt");
        request_ = contentsOf(fixtures / "job" / "server.csr");
        ca_ = contentsOf(fixtures / "job" / "ca.crt");
        runner_.behaviour = [this](const pellomir::testing::FakeRunner::Call&) {
            nextCommandStarted_ = std::chrono::steady_clock::now();
            writeBytes(programFolder() / "server.pfx", "a stand-in for pkcs12's file");
            return std::optional<int>(0);
        };
    }
    ~WholeStep() {
        std::error_code ignored;
        std::filesystem::remove_all(root_, ignored);
    }

    StepFigures measure(std::size_t bytes, int runs) {
        writeBytes(root_ / "server.crt", serverCrtOf(bytes, jobCrt_, otherCrt_));
        const std::string jobCer = pellomir::core::certificateBlocksOf(jobCrt_);
        StepFigures figures;
        for (int run = 0; run < runs; ++run) {
            // The program's step.
            layProgramFolder();
            clock_.reset();
            resetPeakMemory();
            const long before = statusKilobytes("VmRSS:");
            pellomir::core::RunContext context(environment_);
            pellomir::core::runSigningCompletion(context, checked_);
            const long peak = statusKilobytes("VmHWM:");
            if (!clock_.pauseEnded() || !nextCommandStarted_) {
                std::fprintf(stderr, "the step did not get to the next command: %s\n",
                             window_.messages().empty() ? "" : window_.messages().back().text.c_str());
                std::exit(1);
            }
            figures.programMs.push_back(
                std::chrono::duration<double, std::milli>(*nextCommandStarted_ - *clock_.pauseEnded()).count());
            figures.programPeakGrowthKb = std::max(figures.programPeakGrowthKb, peak - before);
            nextCommandStarted_.reset();
            const std::string programCer = contentsOf(outputFolder() / "server.cer");

            // The shell's same work on the same file. Its processes start as copies of this one, with
            // this one's peak: the peak is brought down to what this process holds now.
            layProgramFolder();
            resetPeakMemory();
            const auto start = std::chrono::steady_clock::now();
            if (std::system(shellStep().c_str()) != 0) {
                std::fprintf(stderr, "the shell's step failed\n");
                std::exit(1);
            }
            figures.shellMs.push_back(
                std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
            figures.jobCer = figures.jobCer && programCer == jobCer;
        }
        rusage children{};
        ::getrusage(RUSAGE_CHILDREN, &children);
        figures.shellPeakKb = children.ru_maxrss;
        return figures;
    }

private:
    std::filesystem::path programFolder() const { return root_ / "program"; }
    std::filesystem::path outputFolder() const { return root_ / "out"; }

    // The program folder as the signing script leaves it, and an empty output folder.
    void layProgramFolder() {
        std::error_code ignored;
        std::filesystem::remove_all(programFolder(), ignored);
        std::filesystem::remove_all(outputFolder(), ignored);
        std::filesystem::create_directories(programFolder());
        std::filesystem::create_directories(outputFolder());
        std::filesystem::copy_file(root_ / "server.crt", programFolder() / "server.crt");
        writeBytes(programFolder() / "server.csr", request_);
        writeBytes(programFolder() / "ca.crt", ca_);
        writeBytes(programFolder() / "ca.key", "-----BEGIN ENCRYPTED PRIVATE KEY-----\nstand-in\n");
        writeBytes(programFolder() / "server.key", "-----BEGIN ENCRYPTED PRIVATE KEY-----\nstand-in\n");
        writeBytes(programFolder() / "01.pem", jobCrt_);
        writeBytes(programFolder() / "ca.db.index", "");
        writeBytes(programFolder() / "ca.db.index.old", "");
        writeBytes(programFolder() / "ca.db.serial", "02\n");
        writeBytes(programFolder() / "ca.db.serial.old", "01\n");
    }

    // The same cut and the same copies, as a shell script would make them, each flushed as the step
    // flushes its results.
    std::string shellStep() const {
        const std::string pf = programFolder().string();
        const std::string out = outputFolder().string();
        std::string script = "cd '" + pf + "' && awk '/BEGIN/,/END/' server.crt > server.cer && sync";
        const char* copies[][2] = {
            {"ca.key", "client.key"},     {"ca.crt", "client.crt"},      {"ca.crt", "client.cer"},
            {"server.key", "server.key"}, {"server.key", "privkey.pem"}, {"server.csr", "server.csr"},
            {"server.crt", "server.crt"}, {"server.cer", "server.cer"},  {"01.pem", "01.pem"}};
        for (const auto& copy : copies) {
            script += std::string(" && cp ") + copy[0] + " '" + out + "/" + copy[1] + "' && sync";
        }
        return script;
    }

    std::filesystem::path root_ =
        std::filesystem::temp_directory_path() / ("pellomir-step-bench-" + std::to_string(::getpid()));
    std::string jobCrt_, otherCrt_, request_, ca_;
    PauseSkippingClock clock_;
    pellomir::testing::ModelWindow window_;
    pellomir::platform::posix::PosixFileSystem files_;
    pellomir::testing::FakeRunner runner_;
    pellomir::testing::FakeVersionQuery version_;
    pellomir::testing::FakeShell shell_;
    pellomir::testing::FakeRandomSource random_;
    pellomir::testing::FakeHostNameEncoder hostNames_;
    pellomir::testing::FakeTrustStore trust_;
    pellomir::platform::Services services_{files_, clock_, runner_, version_, shell_, random_, hostNames_, trust_};
    pellomir::core::Environment environment_{window_, services_, pellomir::platform::HostConventions::posix(),
                                             programFolder().string()};
    pellomir::core::CheckedEntries checked_{
        outputFolder().string(), "DNS:www.example.com", "2048", {2036, 12, 29}, true, true, {},
        {"DNS:www.example.com"}};
    std::optional<std::chrono::steady_clock::time_point> nextCommandStarted_;
};

void compareWholeStep() {
    struct Size {
        const char* name;
        std::size_t bytes;
        int runs;
    };
    const Size sizes[] = {{"1 KB", 1000, 9}, {"1 MB", 1000000, 9}, {"30 MB", 30000000, 5}, {"300 MB", 300000000, 3}};
    std::printf(
        "\nThe step after the pause of 已完成簽章, to the next command's start, against the shell's same\n"
        "work (awk '/BEGIN/,/END/' into server.cer, cp of each file copied, each followed by sync):\n");
    std::printf("  %-7s %11s %11s %7s %16s %15s %8s\n", "crt", "program ms", "shell ms", "ratio", "program peak +MB",
                "shell peak MB", "job cer");
    WholeStep step;
    for (const Size& size : sizes) {
        const StepFigures figures = step.measure(size.bytes, size.runs);
        const double program = median(figures.programMs);
        const double shell = median(figures.shellMs);
        std::printf("  %-7s %11.1f %11.1f %6.2fx %16.1f %15.1f %8s\n", size.name, program, shell, program / shell,
                    static_cast<double>(figures.programPeakGrowthKb) / 1024.0,
                    static_cast<double>(figures.shellPeakKb) / 1024.0, figures.jobCer ? "yes" : "NO");
        std::fflush(stdout);
    }
    std::printf(
        "  (medians of 9, 9, 5 and 3 runs, program and shell in turn. Peaks: the largest of the runs; the\n"
        "   program's is how far its resident memory grew over what it held before the step, the shell's\n"
        "   the largest of its processes, which counts what this bench held when it started them)\n");
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication application(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    compareWholeStep();
    return 0;
}
