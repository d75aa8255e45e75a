// Renders one PDF as the PDF-to-image mission renders it, one picture a page, into a folder.
// Not shipped: the PDF-to-image benchmark times it as a process beside pdftoppm's. It links only
// the renderer and what it needs, so its start-up is the renderer's, not the whole program's.
// It runs under the program's allocator settings (started again with them when not given).
// Usage: pdf_to_image_driver jpg|png|bmp DPI file.pdf OUT-FOLDER [FIGURES-FILE]
// The caller empties the folder, as for pdftoppm. The figures file gets the wall and CPU seconds
// of the rendering alone, without the process's start-up.

#include <sys/resource.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "CPdfPageRenderer.h"
#include "ProgramAllocator.h"
#include "Utf.h"

namespace {

double CpuSeconds() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_utime.tv_sec + usage.ru_stime.tv_sec + (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

}  // namespace

int main(int argc, char** argv) {
    bench::UseProgramAllocator(argv);
    if (argc != 5 && argc != 6) {
        std::fprintf(stderr, "usage: %s jpg|png|bmp DPI file.pdf OUT-FOLDER [FIGURES-FILE]\n", argv[0]);
        return 2;
    }
    std::filesystem::create_directories(argv[4]);
    PdfRenderRequest request;
    request.extension = win32::DecodeUtf8(argv[1]);
    request.dpi = std::atoi(argv[2]);
    request.sourcePath = win32::DecodeUtf8(argv[3]);
    request.outputFolder = win32::DecodeUtf8(argv[4]) + L"/";
    request.rangeText = L"1-";
    const auto start = std::chrono::steady_clock::now();
    const double cpu = CpuSeconds();
    CPdfPageRenderer renderer;
    const bool done = !renderer.Render(request).empty();
    const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    if (argc == 6) std::ofstream(argv[5]) << wall << " " << CpuSeconds() - cpu << "\n";
    return done ? 0 : 1;
}
