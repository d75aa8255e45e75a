// Renders one PDF as the PDF-to-image mission renders it, one picture a page, into a folder: the
// pages are drawn by the page worker of the build, as the program has them drawn. Not shipped:
// the PDF-to-image benchmark times it as a process beside pdftoppm's. It links only the worker's
// driver and what it needs, so its start-up is the driver's, not the whole program's.
// It runs under the program's allocator setting, as the program sets it.
// Usage: pdf_to_image_driver [--long-picture] [--pages RANGE] [--page-count N] [--cancel-after SECONDS]
//        jpg|png|bmp DPI file.pdf OUT-FOLDER [FIGURES-FILE]
// RANGE is the page's own selection ("1-3,5"; every page when not given). N is the document's
// page count as its row holds it from the listing (pdfinfo's "Pages:"): the run then asks the
// worker for those pages by number, as the page's runs do; without it the count is not known.
// The caller empties the folder, as for pdftoppm. The figures file gets the wall and CPU seconds
// of the rendering alone, without the process's start-up. With --cancel-after the render is
// cancelled that long after it starts, as a stop from the page would, and the driver prints
// how long the render took to return after the cancel and the memory the process then holds.

#include <sys/resource.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include "CPdfPageWorker.h"
#include "ChildRun.h"
#include "ProgramAllocator.h"
#include "Utf.h"

namespace {

long PeakKiB(int who) {
    rusage usage{};
    getrusage(who, &usage);
    return usage.ru_maxrss;
}

long ResidentMiB() {
    long pages = 0;
    long resident = 0;
    std::ifstream("/proc/self/statm") >> pages >> resident;
    return resident * sysconf(_SC_PAGESIZE) / (1024 * 1024);
}

}  // namespace

int main(int argc, char** argv) {
    UseProgramAllocator();
    const char* const program = argv[0];
    double cancelAfter = -1;
    const bool longPicture = argc > 1 && std::string(argv[1]) == "--long-picture";
    if (longPicture) {
        --argc;
        ++argv;
    }
    std::wstring pages = L"1-";
    if (argc > 2 && std::string(argv[1]) == "--pages") {
        pages = win32::DecodeUtf8(argv[2]);
        argc -= 2;
        argv += 2;
    }
    int pageCount = 0;
    if (argc > 2 && std::string(argv[1]) == "--page-count") {
        pageCount = std::atoi(argv[2]);
        argc -= 2;
        argv += 2;
    }
    if (argc > 2 && std::string(argv[1]) == "--cancel-after") {
        cancelAfter = std::atof(argv[2]);
        argc -= 2;
        argv += 2;
    }
    if (argc != 5 && argc != 6) {
        std::fprintf(stderr, "usage: %s [--long-picture] [--pages RANGE] [--page-count N] [--cancel-after SECONDS] "
                     "jpg|png|bmp DPI file.pdf OUT-FOLDER [FIGURES-FILE]\n",
                     program);
        return 2;
    }
    std::filesystem::create_directories(argv[4]);
    PdfRenderRequest request;
    request.extension = win32::DecodeUtf8(argv[1]);
    request.dpi = std::atoi(argv[2]);
    request.sourcePath = win32::DecodeUtf8(argv[3]);
    request.outputFolder = win32::DecodeUtf8(argv[4]) + L"/";
    request.rangeText = pages;
    request.pageCount = pageCount;
    request.longPicture = longPicture;
    request.longPictureName = L"long";
    const auto start = std::chrono::steady_clock::now();
    const double cpu = bench::CpuSecondsWithChildren();
    CPdfPageWorker::SetWorkerPath(win32::DecodeUtf8(PELLORA_PDFWORKER_PATH));
    CPdfPageWorker renderer;
    std::atomic<bool> ended{false};
    std::chrono::steady_clock::time_point cancelled{};
    std::thread canceller;
    if (cancelAfter >= 0) {
        canceller = std::thread([&] {
            const auto at = start + std::chrono::duration<double>(cancelAfter);
            while (!ended && std::chrono::steady_clock::now() < at) std::this_thread::sleep_for(std::chrono::milliseconds(1));
            cancelled = std::chrono::steady_clock::now();
            renderer.cancel = true;
        });
    }
    const bool done = !renderer.Render(request).empty();
    const auto returned = std::chrono::steady_clock::now();
    ended = true;
    if (canceller.joinable()) {
        canceller.join();
        if (returned > cancelled) {
            std::printf("cancel at %.2f s: returned %.3f s later, %ld MiB resident\n",
                        std::chrono::duration<double>(cancelled - start).count(),
                        std::chrono::duration<double>(returned - cancelled).count(), ResidentMiB());
        }
    }
    const double wall = std::chrono::duration<double>(returned - start).count();
    if (argc == 6) {
        std::ofstream(argv[5]) << wall << " " << bench::CpuSecondsWithChildren() - cpu << " " << PeakKiB(RUSAGE_SELF) << " "
                               << PeakKiB(RUSAGE_CHILDREN) << "\n";
    }
    return done ? 0 : 1;
}
