// BENCHMARK (not a test; ctest does not run it): PDF pages to pictures beside pdftoppm.
//
// 1. A long picture of 40 A4 pages at 96 dpi: the peak memory of a process that renders it with
//    CPdfPageRenderer beside `pdftoppm` rendering the same pages one by one, and the size of the
//    joined bitmap. It runs first, from a process that has rendered nothing yet.
// 2. Each kind of document rendered at 150 dpi to PNG and to JPEG through CPdfPageRenderer,
//    beside `pdftoppm -r 150` with the same format (JPEG quality 75, as our encoder), the two
//    run in turn each repeat: the best time of each, our time / pdftoppm's, and the total size
//    of the pictures each wrote. Kinds: "text" (30 pages of two lines), "book" (30 pages full
//    of text in two fonts), "drawn" (30 pages of strokes, fills and a small enlarged picture),
//    "photo" (12 pages, each one 600 x 600 picture).
// 3. A user's batch: four documents (text, book, drawn, photo) at 192 dpi to JPEG, one renderer
//    after another as the page's missions run them, beside one pdftoppm per document.
// The load average is printed before and after: other work on the machine slows both sides.
//
// Run after a build (a release build gives the fairer numbers):
//   cmake --build build --target pdf_to_image_bench
//   build/bench/pdf_to_image_bench [repeats, default 3]

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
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

// Seconds `run` took, or -1 when it failed.
double Timed(const std::function<bool()>& run) {
    const auto start = Clock::now();
    if (!run()) return -1;
    return Seconds(Clock::now() - start);
}

void Clear(const fs::path& folder) {
    fs::remove_all(folder);
    fs::create_directories(folder);
}

uintmax_t BytesIn(const fs::path& folder) {
    uintmax_t total = 0;
    for (const auto& e : fs::recursive_directory_iterator(folder)) {
        if (e.is_regular_file()) total += e.file_size();
    }
    return total;
}

std::string LoadAverage() {
    std::ifstream in("/proc/loadavg");
    std::string one, five, fifteen;
    in >> one >> five >> fifteen;
    return one + " " + five + " " + fifteen;
}

// The document rendered as the PDF-to-image mission renders it, into `out` (emptied first).
bool Ours(const fs::path& pdf, const fs::path& out, const std::wstring& extension, int dpi, bool longPicture = false) {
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

bool Pdftoppm(const fs::path& pdf, const fs::path& out, const std::wstring& extension, int dpi) {
    Clear(out);
    std::vector<std::string> args = {"pdftoppm", "-r", std::to_string(dpi)};
    if (extension == L"jpg") {
        args.insert(args.end(), {"-jpeg", "-jpegopt", "quality=75"});
    } else {
        args.push_back("-png");
    }
    args.push_back(pdf.string());
    args.push_back((out / "p").string());
    return testing_support::RunProgram(args) == 0;
}

struct Comparison {
    double ours = 1e30;
    double theirs = 1e30;
    uintmax_t ourBytes = 0;
    uintmax_t theirBytes = 0;
    bool failed = false;
};

// Each repeat runs `ours` then `theirs` (interleaved, so a change of load hits both alike);
// the best time of each and the bytes each left in its folder.
Comparison Compare(int repeats, const fs::path& ourFolder, const std::function<bool()>& ours,
                   const fs::path& theirFolder, const std::function<bool()>& theirs) {
    Comparison c;
    for (int i = 0; i < repeats && !c.failed; ++i) {
        const double a = Timed(ours);
        const double b = Timed(theirs);
        c.failed = a < 0 || b < 0;
        c.ours = std::min(c.ours, a);
        c.theirs = std::min(c.theirs, b);
    }
    c.ourBytes = BytesIn(ourFolder);
    c.theirBytes = BytesIn(theirFolder);
    return c;
}

void PrintRow(const std::string& what, const char* format, const Comparison& c) {
    if (c.failed) {
        std::printf("%-22s %-5s FAILED\n", what.c_str(), format);
        return;
    }
    std::printf("%-22s %-5s %9.3f %11.3f %6.2f %12.2f %12.2f %7.3f\n", what.c_str(), format, c.ours, c.theirs,
                c.ours / c.theirs, c.ourBytes / 1048576.0, c.theirBytes / 1048576.0,
                static_cast<double>(c.ourBytes) / static_cast<double>(c.theirBytes));
    std::fflush(stdout);
}

// Peak resident size in MiB of a child process that runs `work` (or, with `program`, that
// program); -1 when it failed.
double PeakMiB(const std::function<bool()>& work, const std::vector<std::string>& program = {}) {
    std::fflush(nullptr);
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

bool RunGs(const fs::path& file, const std::string& program) {
    return testing_support::RunProgram({"gs", "-q", "-dNOPAUSE", "-dBATCH", "-dSAFER", "-sDEVICE=pdfwrite",
                                        "-sOutputFile=" + file.string(), "-c", program}) == 0;
}

// A4 pages full of text: a heading and 60 lines of body text each.
bool MakeBookPdf(const fs::path& file, int pages) {
    return RunGs(file,
                 "1 1 " + std::to_string(pages) +
                     " { /n exch def /Helvetica-Bold findfont 16 scalefont setfont 56 790 moveto (Chapter ) show"
                     " n 4 string cvs show /Times-Roman findfont 10.5 scalefont setfont 0 1 59 { /l exch def"
                     " 56 762 l 12 mul sub moveto l n add 3 mod 0 eq"
                     " { (Pack my box with five dozen liquor jugs; the quick brown fox jumps over the lazy dog.) }"
                     " { (Sphinx of black quartz, judge my vow: 0123456789 How vexingly quick daft zebras jump!) }"
                     " ifelse show } for showpage } for");
}

// A4 pages of hairlines, thick strokes, filled curves in colour and a small enlarged picture.
bool MakeDrawnPdf(const fs::path& file, int pages) {
    return RunGs(file, "1 1 " + std::to_string(pages) +
                           " { /n exch def 0 1 40 { /i exch def 0.3 setlinewidth 40 i 19 mul add 40 moveto"
                           " 555 i 19 mul 800 exch sub lineto stroke } for"
                           " 0 1 7 { /i exch def i 0.12 mul 0.5 1 i 0.1 mul sub setrgbcolor"
                           " newpath 150 i 60 mul add 300 n 2 mod 10 mul 50 add 0 360 arc fill } for"
                           " 3 setlinewidth 0 0.4 0 setrgbcolor 60 700 moveto 300 780 400 600 535 720 curveto stroke"
                           " gsave 60 420 translate 200 120 scale 3 2 8 [3 0 0 2 0 0]"
                           " <ff000000ff000000ffffff00ffffff000000> false 3 colorimage grestore showpage } for");
}

struct Document {
    const char* kind;
    fs::path pdf;
};

}  // namespace

int main(int argc, char** argv) {
    const int repeats = argc > 1 ? std::max(1, std::atoi(argv[1])) : 3;
    char pattern[] = "/tmp/pdf2image-bench-XXXXXX";
    if (!mkdtemp(pattern)) return 1;
    const fs::path dir = pattern;
    const std::vector<Document> documents = {
        {"text", dir / "text-30p.pdf"}, {"book", dir / "book-30p.pdf"}, {"drawn", dir / "drawn-30p.pdf"},
        {"photo", dir / "photo-12p.pdf"}};
    if (!pdf_fixtures::MakeTextPdf(documents[0].pdf, 30) || !MakeBookPdf(documents[1].pdf, 30) ||
        !MakeDrawnPdf(documents[2].pdf, 30) || !pdf_fixtures::MakePhotoPdf(documents[3].pdf, 12, 600)) {
        std::fprintf(stderr, "could not make the PDFs\n");
        return 1;
    }
    // 40 A4 pages at 96 dpi (793 x 1123 pixels each) joined top to bottom.
    const fs::path a4 = dir / "a4-40p.pdf";
    if (!pdf_image_test::MakeUniformPdf(a4, 40, 595, 842)) return 1;
    // The memory run from a child that has rendered nothing yet.
    const double oursPeak = PeakMiB([&] { return Ours(a4, dir / "long", L"png", 96, true); });
    Clear(dir / "pages");
    const double theirPeak =
        PeakMiB({}, {"pdftoppm", "-r", "96", "-png", a4.string(), (dir / "pages" / "p").string()});
    const double joinedMiB = 793.0 * 1123.0 * 40 * 4 / (1024 * 1024);
    std::printf("long picture of 40 pages at 96 dpi: our peak %.1f MiB, pdftoppm (pages one by one) %.1f MiB, "
                "joined bitmap %.1f MiB\n",
                oursPeak, theirPeak, joinedMiB);
    std::printf("load average before: %s; best of %d, ours and pdftoppm in turn\n", LoadAverage().c_str(), repeats);

    std::printf("\n%-22s %-5s %9s %11s %6s %12s %12s %7s\n", "document (150 dpi)", "fmt", "ours s", "pdftoppm s",
                "ratio", "ours MiB", "pdftoppm MiB", "size");
    for (const Document& d : documents) {
        for (const std::wstring& extension : {std::wstring(L"jpg"), std::wstring(L"png")}) {
            const Comparison c = Compare(
                repeats, dir / "ours", [&] { return Ours(d.pdf, dir / "ours", extension, 150); }, dir / "theirs",
                [&] { return Pdftoppm(d.pdf, dir / "theirs", extension, 150); });
            PrintRow(d.kind, extension == L"jpg" ? "jpeg" : "png", c);
        }
    }

    // Each document into a folder of its own: the pages of all four share their names.
    const auto batch = [&](const fs::path& root, bool ours) {
        Clear(root);
        for (const Document& d : documents) {
            const fs::path out = root / d.kind;
            if (!(ours ? Ours(d.pdf, out, L"jpg", 192) : Pdftoppm(d.pdf, out, L"jpg", 192))) return false;
        }
        return true;
    };
    const Comparison c = Compare(
        repeats, dir / "ours", [&] { return batch(dir / "ours", true); }, dir / "theirs",
        [&] { return batch(dir / "theirs", false); });
    PrintRow("batch of 4 at 192 dpi", "jpeg", c);

    std::printf("load average after: %s\n", LoadAverage().c_str());

    fs::remove_all(dir);
    return 0;
}
