// WHOLE-BATCH BENCHMARK (not a test; ctest does not run it): PDF compression.
//
// Makes a fixed set of PDFs once in a temporary folder, then compresses each at each quick level
// through CPDFCompress (which runs Ghostscript in the gsworker program) and, beside it, runs the
// same Ghostscript arguments through the `gs` command. Ours runs twice: starting its worker, as
// a batch's first file does, and with the worker the previous run started beside its own
// ("ready"), as a batch's later files do. Prints per file and level the source size, both output
// sizes, the three times (the best of the repeats) and both of ours over the gs time.
//
// Run after a build (a release build gives the fairer numbers):
//   cmake --build build --target pdf_compress_batch_bench
//   build/bench/pdf_compress_batch_bench [repeats, default 3]

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "CPDFCompress.h"
#include "CPDFCompressMission.h"
#include "PdfFixtures.h"
#include "Utf.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// The quick levels exactly as the compression mission runs them.
struct QuickLevel {
    int level;
    int preset;
    int resolution;
    bool downsample;
};

QuickLevel Quick(int level) {
    const auto s = CPDFCompressMission::SettingsFor(0, level, 0);
    return {level, s.level, s.resolution, s.downsample};
}

struct Sample {
    std::string name;
    bool (*make)(const fs::path&);
};

const Sample kSamples[] = {
    {"text-3p.pdf", [](const fs::path& f) { return pdf_fixtures::MakeTextPdf(f, 3); }},
    {"text-60p.pdf", [](const fs::path& f) { return pdf_fixtures::MakeTextPdf(f, 60); }},
    {"photo-3p-1200px.pdf", [](const fs::path& f) { return pdf_fixtures::MakePhotoPdf(f, 3, 1200); }},
    {"photo-12p-800px.pdf", [](const fs::path& f) { return pdf_fixtures::MakePhotoPdf(f, 12, 800); }},
    {"bigimage-10p-4000px.pdf", [](const fs::path& f) { return pdf_fixtures::MakeLongPdf(f, 10); }},
};

double Seconds(Clock::duration d) { return std::chrono::duration<double>(d).count(); }

// One run through `compress`; the elapsed time, or a negative value when it did not succeed.
double TimeRun(CPDFCompress& compress, const fs::path& in, const fs::path& out, const QuickLevel& q) {
    int code = 1;
    compress.onFinish = [&code](int c, std::wstring, std::wstring) { code = c; };
    compress.onError = [&code](int c, std::wstring, std::wstring) { code = c == 0 ? -1 : c; };
    const auto start = Clock::now();
    compress.Compress(win32::DecodeUtf8(in.string()), win32::DecodeUtf8(out.string()), q.preset, q.resolution,
                      q.downsample);
    const double elapsed = Seconds(Clock::now() - start);
    return code == 0 ? elapsed : -1.0;
}

// One run through our driver that starts its worker, as the first file of a batch does.
double TimeOurs(const fs::path& in, const fs::path& out, const QuickLevel& q) {
    // Setting the path stops a worker an earlier run left ready on this thread.
    CGhostScriptOperation::SetWorkerPath(win32::DecodeUtf8(PELLORA_GSWORKER_PATH));
    CPDFCompress compress;
    return TimeRun(compress, in, out, q);
}

// One run through our driver whose worker the previous run started, as the later files of a
// batch have it; the first call only starts one.
double TimeOursReady(CPDFCompress& batch, const fs::path& in, const fs::path& out, const QuickLevel& q) {
    return TimeRun(batch, in, out, q);
}

// The same arguments through the gs command (its own program name in the first slot).
double TimeGs(const fs::path& in, const fs::path& out, const QuickLevel& q) {
    std::vector<std::string> argv = CPDFCompress::BuildArguments(
        win32::DecodeUtf8(in.string()), win32::DecodeUtf8(out.string()), q.preset, q.resolution, q.downsample);
    argv[0] = "gs";
    const auto start = Clock::now();
    const int status = pdf_fixtures::RunProgram(argv);
    const double elapsed = Seconds(Clock::now() - start);
    return status == 0 ? elapsed : -1.0;
}

double Best(int repeats, const std::function<double()>& run) {
    double best = -1.0;
    for (int i = 0; i < repeats; ++i) {
        const double t = run();
        if (t < 0) return -1.0;
        best = best < 0 ? t : std::min(best, t);
    }
    return best;
}

// Seconds from setting `cancel` at the first page of a long job until Compress returns.
double CancelLatency(const fs::path& in, const fs::path& out) {
    CPDFCompress compress;
    std::atomic<bool> cancelled{false};
    Clock::time_point cancelAt;
    compress.onProgress = [&](double, int, int) {
        if (cancelled.exchange(true)) return;
        cancelAt = Clock::now();
        compress.cancel = true;
    };
    const QuickLevel q = Quick(2);
    compress.Compress(win32::DecodeUtf8(in.string()), win32::DecodeUtf8(out.string()), q.preset, q.resolution,
                      q.downsample);
    return cancelled ? Seconds(Clock::now() - cancelAt) : -1.0;
}

uintmax_t SizeOf(const fs::path& file) {
    std::error_code ec;
    const uintmax_t size = fs::file_size(file, ec);
    return ec ? 0 : size;
}

}  // namespace

int main(int argc, char** argv) {
    const int repeats = argc > 1 ? std::max(1, std::atoi(argv[1])) : 3;
    CGhostScriptOperation::SetWorkerPath(win32::DecodeUtf8(PELLORA_GSWORKER_PATH));

    std::string folder = (fs::temp_directory_path() / "pellora-bench-XXXXXX").string();
    if (!mkdtemp(folder.data())) {
        std::perror("mkdtemp");
        return 1;
    }
    const fs::path dir = folder;
    std::printf("PDF compression batch benchmark: the quick levels as the mission runs them, best of %d, files in %s\n", repeats, folder.c_str());
    for (const auto& sample : kSamples) {
        if (!sample.make(dir / sample.name)) {
            std::fprintf(stderr, "could not make %s\n", sample.name.c_str());
            fs::remove_all(dir);
            return 1;
        }
    }

    std::printf("%-24s %5s %4s %12s %12s %12s %9s %9s %9s %7s %7s\n", "file", "level", "dpi", "source B", "ours B",
                "gs B", "ours s", "ready s", "gs s", "ratio", "ready");
    double totalOurs = 0, totalReady = 0, totalGs = 0;
    for (const auto& sample : kSamples) {
        const fs::path in = dir / sample.name;
        for (const QuickLevel q : {Quick(0), Quick(1), Quick(2)}) {
            const fs::path ours = dir / ("ours-" + std::to_string(q.level) + "-" + sample.name);
            const fs::path gs = dir / ("gs-" + std::to_string(q.level) + "-" + sample.name);
            const double oursTime = Best(repeats, [&] { return TimeOurs(in, ours, q); });
            CPDFCompress batch;
            batch.keepWorkerReady = true;
            if (TimeOursReady(batch, in, ours, q) < 0) continue;
            const double readyTime = Best(repeats, [&] { return TimeOursReady(batch, in, ours, q); });
            const double gsTime = Best(repeats, [&] { return TimeGs(in, gs, q); });
            std::printf("%-24s %5d %4d %12ju %12ju %12ju %9.3f %9.3f %9.3f %7.3f %7.3f\n", sample.name.c_str(), q.level,
                        q.resolution, SizeOf(in), SizeOf(ours), SizeOf(gs), oursTime, readyTime, gsTime,
                        gsTime > 0 ? oursTime / gsTime : 0.0, gsTime > 0 ? readyTime / gsTime : 0.0);
            totalOurs += oursTime;
            totalReady += readyTime;
            totalGs += gsTime;
        }
    }
    std::printf("%-24s %5s %4s %12s %12s %12s %9.3f %9.3f %9.3f %7.3f %7.3f\n", "whole batch", "", "", "", "", "",
                totalOurs, totalReady, totalGs, totalGs > 0 ? totalOurs / totalGs : 0.0,
                totalGs > 0 ? totalReady / totalGs : 0.0);
    const fs::path longest = dir / kSamples[std::size(kSamples) - 1].name;
    std::printf("cancel at the first page of %s: Compress returned after %.3f s\n", longest.filename().c_str(),
                CancelLatency(longest, dir / "cancelled.pdf"));
    fs::remove_all(dir);
    return 0;
}
