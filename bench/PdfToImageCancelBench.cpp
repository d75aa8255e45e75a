// How soon a stop ends a PDF-to-images render, and what memory it gives back: each document is
// rendered once whole (timed), then again and stopped at several moments of that time, as the
// page's stop sets the cancel of the page worker's driver. Per document it prints the longest
// time from a stop to the render's return and the resident memory given back by then (this
// process's and its worker's at the stop, minus this process's after it); the last line is
// "worst <seconds> s", the longest over all documents.
// Run: build/bench/pdf_to_image_cancel_bench [--scale 400] [--format jpg|png|bmp] file.pdf...

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "CPdfPageWorker.h"
#include "ProcessTable.h"
#include "ProgramAllocator.h"
#include "Utf.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

double ResidentMiB(const std::string& process = "self") {
    long pages = 0;
    long resident = 0;
    std::ifstream("/proc/" + process + "/statm") >> pages >> resident;
    return static_cast<double>(resident) * sysconf(_SC_PAGESIZE) / (1024.0 * 1024.0);
}

// What this process and its page workers hold.
double ResidentWithWorkersMiB() {
    double held = ResidentMiB();
    for (const pid_t pid : testing_support::ListedProcesses()) {
        const auto stat = testing_support::ReadProcessStat(pid);
        if (stat && stat->name == "pdfworker" && stat->parent == getpid()) held += ResidentMiB(std::to_string(pid));
    }
    return held;
}

struct Stop {
    double at = 0;         // seconds after the start
    double toEnd = 0;      // seconds from the stop to the render's return
    double heldMiB = 0;    // resident at the stop
    double afterMiB = 0;   // resident once the render returned
    bool ended = false;    // the render had ended before the stop came
};

// Renders `pdf` into an emptied `out`; with `stopAt` >= 0 stops it that long after the start.
Stop Render(const fs::path& pdf, const std::string& format, int dpi, const fs::path& out, double stopAt,
            double& seconds) {
    fs::remove_all(out);
    fs::create_directories(out);
    PdfRenderRequest request;
    request.sourcePath = win32::DecodeUtf8(pdf.string());
    request.extension = win32::DecodeUtf8(format);
    request.outputFolder = win32::DecodeUtf8(out.string()) + L"/";
    request.dpi = dpi;
    request.rangeText = L"1-";
    CPdfPageWorker renderer;
    Stop stop;
    stop.at = stopAt;
    std::atomic<bool> ended{false};
    Clock::time_point stoppedAt{};
    const Clock::time_point start = Clock::now();
    std::thread stopper;
    if (stopAt >= 0) {
        stopper = std::thread([&] {
            const auto due = start + std::chrono::duration<double>(stopAt);
            while (!ended && Clock::now() < due) std::this_thread::sleep_for(std::chrono::milliseconds(1));
            if (ended) return;
            stop.heldMiB = ResidentWithWorkersMiB();
            stoppedAt = Clock::now();
            renderer.cancel = true;
        });
    }
    renderer.Render(request);
    const Clock::time_point returned = Clock::now();
    ended = true;
    if (stopper.joinable()) stopper.join();
    seconds = std::chrono::duration<double>(returned - start).count();
    stop.ended = stoppedAt == Clock::time_point{};
    if (!stop.ended) {
        stop.toEnd = std::chrono::duration<double>(returned - stoppedAt).count();
        stop.afterMiB = ResidentMiB();
    }
    return stop;
}

}  // namespace

int main(int argc, char** argv) {
    UseProgramAllocator();
    CPdfPageWorker::SetWorkerPath(win32::DecodeUtf8(PELLORA_PDFWORKER_PATH));
    int scale = 400;
    std::string format = "jpg";
    std::vector<fs::path> pdfs;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--scale" && i + 1 < argc) {
            scale = std::atoi(argv[++i]);
        } else if (arg == "--format" && i + 1 < argc) {
            format = argv[++i];
        } else {
            pdfs.emplace_back(arg);
        }
    }
    if (pdfs.empty() || scale <= 0) {
        std::fprintf(stderr, "usage: %s [--scale 400] [--format jpg|png|bmp] file.pdf...\n", argv[0]);
        return 2;
    }
    // The page's resolutions are 96 dpi times the scale.
    const int dpi = 96 * scale / 100;
    const fs::path out = fs::temp_directory_path() / ("pellora-pdf-cancel-" + std::to_string(getpid()));
    std::printf("scale %d %% (%d dpi), %s; stops at 5 %%, 20 %%, 40 %%, 60 %%, 80 %% and 95 %% of a whole render\n",
                scale, dpi, format.c_str());
    double worst = 0;
    for (const fs::path& pdf : pdfs) {
        double whole = 0;
        Render(pdf, format, dpi, out, -1, whole);
        double longest = 0;
        double givenBack = 0;
        double held = 0;
        double after = 0;
        std::string moments;
        for (double fraction : {0.05, 0.2, 0.4, 0.6, 0.8, 0.95}) {
            double seconds = 0;
            const Stop stop = Render(pdf, format, dpi, out, whole * fraction, seconds);
            if (stop.ended) continue;
            char line[64];
            std::snprintf(line, sizeof line, " %.2f", stop.toEnd);
            moments += line;
            if (stop.toEnd >= longest) {
                longest = stop.toEnd;
                held = stop.heldMiB;
                after = stop.afterMiB;
            }
            givenBack = std::max(givenBack, stop.heldMiB - stop.afterMiB);
        }
        worst = std::max(worst, longest);
        std::printf("%s: whole render %.2f s; stop to end (s):%s; longest %.3f s (held %.0f MiB at that stop, "
                    "%.0f MiB after); most memory given back %.0f MiB\n",
                    pdf.filename().c_str(), whole, moments.c_str(), longest, held, after, givenBack);
        std::fflush(stdout);
    }
    fs::remove_all(out);
    std::printf("worst %.3f s\n", worst);
    return 0;
}
