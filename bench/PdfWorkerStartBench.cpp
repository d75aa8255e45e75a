// What drawing a PDF's pages in the page worker adds to a batch, a file: one small PDF (a page of
// text) rendered N times in turn through the worker and through the renderer in this process,
// as a batch of N such files would be. Prints the CPU (this process's and its workers') and wall
// time a file of each, and the difference.
// Run: build/bench/pdf_worker_start_bench [files, default 50]

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "CPdfPageWorker.h"
#include "PdfObjects.h"
#include "ChildRun.h"
#include "ProgramAllocator.h"
#include "Utf.h"

namespace {

namespace fs = std::filesystem;

struct Cost {
    double cpu = 0;
    double wall = 0;
};

// `files` renders of `request` by `renderer`, each into the emptied folder: the cost of one.
template <class Renderer>
Cost PerFile(Renderer& renderer, const PdfRenderRequest& request, const fs::path& out, int files) {
    const double cpu = bench::CpuSecondsWithChildren();
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < files; ++i) {
        fs::remove_all(out);
        fs::create_directories(out);
        if (renderer.Render(request).empty()) std::fprintf(stderr, "a render failed\n");
    }
    const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    return {(bench::CpuSecondsWithChildren() - cpu) / files, wall / files};
}

}  // namespace

int main(int argc, char** argv) {
    UseProgramAllocator();
    const int files = argc > 1 ? std::max(1, std::atoi(argv[1])) : 50;
    CPdfPageWorker::SetWorkerPath(win32::DecodeUtf8(PELLORA_PDFWORKER_PATH));
    const fs::path dir = fs::temp_directory_path() / ("pellora-worker-start-" + std::to_string(::getpid()));
    fs::create_directories(dir);
    const std::string text = "BT /F 24 Tf 20 100 Td (A page of text) Tj ET";
    const fs::path pdf = dir / "small.pdf";
    FILE* file = std::fopen(pdf.c_str(), "wbe");
    if (!file) return 1;
    const std::string bytes = shell_testing::PdfFromObjects(
        {"<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
         "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 300 200] /Resources << /Font << /F 5 0 R >> >> "
         "/Contents 4 0 R >>",
         "<< /Length " + std::to_string(text.size()) + " >>\nstream\n" + text + "\nendstream",
         "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>"});
    std::fwrite(bytes.data(), 1, bytes.size(), file);
    std::fclose(file);
    PdfRenderRequest request;
    request.sourcePath = win32::DecodeUtf8(pdf.string());
    request.extension = L"jpg";
    request.outputFolder = win32::DecodeUtf8((dir / "out").string()) + L"/";
    request.dpi = 96;
    request.rangeText = L"1-";
    CPdfPageWorker worker;
    CPdfPageRenderer renderer;
    // Each once first, so both run with poppler's files in the page cache.
    PerFile(worker, request, dir / "out", 1);
    PerFile(renderer, request, dir / "out", 1);
    const Cost inWorker = PerFile(worker, request, dir / "out", files);
    const Cost inProcess = PerFile(renderer, request, dir / "out", files);
    std::printf("%d files: in the worker %.1f ms CPU, %.1f ms wall a file; in this process %.1f ms CPU, %.1f ms wall; "
                "the worker adds %.1f ms CPU, %.1f ms wall a file\n",
                files, inWorker.cpu * 1e3, inWorker.wall * 1e3, inProcess.cpu * 1e3, inProcess.wall * 1e3,
                (inWorker.cpu - inProcess.cpu) * 1e3, (inWorker.wall - inProcess.wall) * 1e3);
    fs::remove_all(dir);
    return 0;
}
