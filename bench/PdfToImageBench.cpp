// BENCHMARK (not a test; ctest does not run it): PDF pages to pictures.
//
// 1. A generated 30-page PDF rendered at 150 dpi to PNG and to JPEG through CPdfPageRenderer,
//    beside `pdftoppm -r 150` with the same format (JPEG quality 75, as our encoder): the best
//    of the repeats and the time ratio.
// 2. A long picture of 40 A4 pages at 96 dpi: the peak memory of a process that renders it with
//    CPdfPageRenderer beside `pdftoppm` rendering the same pages one by one, and the size of the
//    joined bitmap.
//
// Run after a build (a release build gives the fairer numbers):
//   cmake --build build --target pdf_to_image_bench
//   build/bench/pdf_to_image_bench [repeats, default 3]

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "CPdfPageRenderer.h"
#include "PdfFixtures.h"
#include "PdfImageFixtures.h"
#include "Utf.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

double Seconds(Clock::duration d) { return std::chrono::duration<double>(d).count(); }

double Best(int repeats, const std::function<bool()>& run) {
    double best = 1e30;
    for (int i = 0; i < repeats; ++i) {
        const auto start = Clock::now();
        if (!run()) return -1;
        best = std::min(best, Seconds(Clock::now() - start));
    }
    return best;
}

void Clear(const fs::path& folder) {
    fs::remove_all(folder);
    fs::create_directories(folder);
}

bool Ours(const fs::path& pdf, const fs::path& out, const std::wstring& extension, int dpi, bool longPicture) {
    Clear(out);
    PdfRenderRequest request;
    request.sourcePath = win32::DecodeUtf8(pdf.string());
    request.extension = extension;
    request.outputFolder = win32::DecodeUtf8(out.string()) + L"/";
    request.dpi = dpi;
    request.longPicture = longPicture;
    request.longPictureName = L"long";
    request.rangeText = L"1-";
    CPdfPageRenderer renderer;
    return !renderer.Render(request).empty();
}

bool Pdftoppm(const fs::path& pdf, const fs::path& out, const std::string& format, int dpi) {
    Clear(out);
    std::vector<std::string> args = {"pdftoppm", "-r", std::to_string(dpi), "-" + format};
    if (format == "jpeg") {
        args.push_back("-jpegopt");
        args.push_back("quality=75");
    }
    args.push_back(pdf.string());
    args.push_back((out / "p").string());
    return testing_support::RunProgram(args) == 0;
}

// Peak resident size in MiB of a child process that runs `work` (or, with `program`, that
// program); -1 when it failed.
double PeakMiB(const std::function<bool()>& work, const std::vector<std::string>& program = {}) {
    const pid_t pid = fork();
    if (pid == 0) {
        if (program.empty()) _exit(work() ? 0 : 1);
        std::vector<char*> argv;
        for (const std::string& a : program) argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        execvp(argv[0], argv.data());
        _exit(127);
    }
    int status = 0;
    rusage usage{};
    if (pid < 0 || wait4(pid, &status, 0, &usage) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0) return -1;
    return usage.ru_maxrss / 1024.0;
}

}  // namespace

int main(int argc, char** argv) {
    const int repeats = argc > 1 ? std::max(1, std::atoi(argv[1])) : 3;
    char pattern[] = "/tmp/pdf2image-bench-XXXXXX";
    if (!mkdtemp(pattern)) return 1;
    const fs::path dir = pattern;
    // The memory run first, from a process that has not rendered anything yet.
    const fs::path text = dir / "text-30p.pdf";
    const fs::path photo = dir / "photo-30p.pdf";
    if (!pdf_fixtures::MakeTextPdf(text, 30) || !pdf_fixtures::MakePhotoPdf(photo, 30, 600)) {
        std::fprintf(stderr, "could not make the PDFs\n");
        return 1;
    }
    // 40 A4 pages at 96 dpi (793 x 1123 pixels each) joined top to bottom.
    const fs::path a4 = dir / "a4-40p.pdf";
    if (!pdf_image_test::MakeUniformPdf(a4, 40, 595, 842)) return 1;
    const double oursPeak = PeakMiB([&] { return Ours(a4, dir / "long", L"png", 96, true); });
    Clear(dir / "pages");
    const double theirPeak =
        PeakMiB({}, {"pdftoppm", "-r", "96", "-png", a4.string(), (dir / "pages" / "p").string()});
    const double joinedMiB = 793.0 * 1123.0 * 40 * 4 / (1024 * 1024);
    std::printf("long picture of 40 pages at 96 dpi: our peak %.1f MiB, pdftoppm (pages one by one) %.1f MiB, "
                "joined bitmap %.1f MiB\n",
                oursPeak, theirPeak, joinedMiB);
    std::printf("\n%-16s %-5s %10s %10s %7s\n", "file", "fmt", "ours s", "pdftoppm s", "ratio");
    for (const fs::path& pdf : {text, photo}) {
        for (const auto& [ext, format] : {std::pair<std::wstring, std::string>{L"png", "png"}, {L"jpg", "jpeg"}}) {
            const double ours = Best(repeats, [&] { return Ours(pdf, dir / "ours", ext, 150, false); });
            const double theirs = Best(repeats, [&] { return Pdftoppm(pdf, dir / "theirs", format, 150); });
            std::printf("%-16s %-5s %10.3f %10.3f %7.2f\n", pdf.filename().c_str(), format.c_str(), ours, theirs,
                        ours / theirs);
        }
    }

    fs::remove_all(dir);
    return 0;
}
