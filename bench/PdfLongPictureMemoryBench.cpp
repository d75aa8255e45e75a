// BENCHMARK (not a test; ctest does not run it): peak memory of a long picture.
//
// A 300-page A4 PDF at 192 dpi (1587 x 2246 pixels, 13.6 MiB a page bitmap) joined top to
// bottom into one PNG by CPdfPageRenderer, in a fresh child process. The figure is the peak
// resident size (VmHWM, reset just before the run) above the resident size before it, in page
// bitmaps; the pages stream to the encoder, so it should stay under 2 whatever the page count.
// Joining in memory would need all 300 pages (4 GiB). Beside it, the same figure for one page
// of the PDF drawn and nothing else, by poppler-cpp's page_renderer (its drawing surface, 5
// bytes a pixel, and the copy it returns are held at once) and by poppler's core as the
// renderer draws (the surface alone): the floor of each.
//
// Run after a build (a release build gives the fairer numbers):
//   cmake --build build --target pdf_long_picture_memory_bench
//   build/bench/pdf_long_picture_memory_bench [pages, default 300]

#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <vector>

#include <poppler/cpp/poppler-document.h>
#include <string>

#include "CPdfPageRenderer.h"
#include "PdfCoreRender.h"
#include "PdfImageFixtures.h"
#include "Utf.h"

namespace {

namespace fs = std::filesystem;

// A "Vm...:" line of /proc/self/status in KiB; -1 when missing.
long StatusKiB(const std::string& key) {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind(key + ":", 0) == 0) return std::atol(line.c_str() + key.size() + 1);
    }
    return -1;
}

// Runs in the child: renders and prints the figures; the exit status says whether it worked.
int Measure(const fs::path& pdf, const fs::path& out, int pages) {
    PdfRenderRequest request;
    request.sourcePath = win32::DecodeUtf8(pdf.string());
    request.extension = L"png";
    request.outputFolder = win32::DecodeUtf8(out.string()) + L"/";
    request.dpi = 192;
    request.longPicture = true;
    request.longPictureName = L"long";
    request.rangeText = L"1-";
    const long baseline = StatusKiB("VmRSS");
    // Writing 5 resets the peak to the current size.
    std::ofstream("/proc/self/clear_refs") << "5";
    CPdfPageRenderer renderer;
    const bool written = renderer.Render(request).size() == 1;
    const long peak = StatusKiB("VmHWM");
    const double pageKiB = 1587.0 * 2246.0 * 4 / 1024;
    std::printf("%d pages at 192 dpi to one PNG (%s): baseline %.1f MiB, peak %.1f MiB, above baseline %.1f MiB "
                "= %.2f page bitmaps (page bitmap %.1f MiB)\n",
                pages, written ? "written" : "FAILED", baseline / 1024.0, peak / 1024.0, (peak - baseline) / 1024.0,
                (peak - baseline) / pageKiB, pageKiB / 1024);
    std::fflush(stdout);  // the child ends with _exit
    return written ? 0 : 1;
}

// Runs in the child: one page rendered, nothing written.
int MeasureOnePage(const fs::path& pdf, bool core) {
    const long baseline = StatusKiB("VmRSS");
    std::ofstream("/proc/self/clear_refs") << "5";
    const std::unique_ptr<poppler::document> document(poppler::document::load_from_file(pdf.string()));
    bool rendered = false;
    if (document && core) {
        PdfCoreDocument direct(pdf.string());
        // The renderer's hints: antialiasing, text antialiasing and text hinting.
        rendered = direct.Valid() && RenderedPagePtr(direct.Draw(0, 192, 1587, 2246, 7)) != nullptr;
    } else if (document) {
        rendered = RenderedPagePtr(RenderPdfPage(document.get(), 0, 192)) != nullptr;
    }
    const long peak = StatusKiB("VmHWM");
    const double pageKiB = 1587.0 * 2246.0 * 4 / 1024;
    std::printf("one page rendered by %s alone (%s): above baseline %.1f MiB = %.2f page bitmaps\n",
                core ? "poppler's core" : "poppler-cpp", rendered ? "done" : "FAILED", (peak - baseline) / 1024.0,
                (peak - baseline) / pageKiB);
    std::fflush(stdout);
    return rendered ? 0 : 1;
}

bool InChild(const std::function<int()>& work) {
    std::fflush(nullptr);
    const pid_t pid = fork();
    if (pid == 0) _exit(work());
    int status = 0;
    return pid > 0 && waitpid(pid, &status, 0) == pid && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

}  // namespace

int main(int argc, char** argv) {
    const int pages = argc > 1 ? std::max(1, std::atoi(argv[1])) : 300;
    char pattern[] = "/tmp/pdf-long-picture-bench-XXXXXX";
    if (!mkdtemp(pattern)) return 1;
    const fs::path dir = pattern;
    const fs::path pdf = dir / "a4.pdf";
    const fs::path out = dir / "out";
    fs::create_directories(out);
    if (!pdf_image_test::MakeUniformPdf(pdf, pages, 595, 842)) {
        std::fprintf(stderr, "could not make the PDF\n");
        return 1;
    }
    // Fresh processes: nothing rendered before, so each peak is the run's own.
    const bool ok = InChild([&] { return Measure(pdf, out, pages); }) &&
                    InChild([&] { return MeasureOnePage(pdf, false); }) &&
                    InChild([&] { return MeasureOnePage(pdf, true); });
    fs::remove_all(dir);
    return ok ? 0 : 1;
}
