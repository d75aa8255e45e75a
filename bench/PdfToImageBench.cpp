// BENCHMARK (not a test; ctest does not run it): PDF pages to pictures beside pdftoppm.
//
// 1. A long picture of 40 A4 pages at 96 dpi: the peak memory of pdf_to_image_driver and its page
//    worker that render it, added, beside `pdftoppm` rendering the same pages one by one, and the
//    size of the joined bitmap.
// 2. Each document at 192 dpi to JPEG (quality 75), PNG and BMP, one picture per page, as the
//    PDF-to-image page writes them, beside `pdftoppm -r 192` with the same format (`-jpeg
//    -jpegopt quality=75`, `-png`; BMP beside pdftoppm's raw PPM, the nearest it writes). Both
//    run as processes of their own (pdf_to_image_driver for ours, which has the page worker draw
//    the pages, as the program has them drawn: its CPU counts the worker's), in turn each repeat: the best wall and CPU time of each, the median of the
//    ratios pair by pair (also of our rendering alone, without the driver's start-up: "in-w",
//    "in-cpu"), the peak memory of each beside the largest page bitmap (three bytes a pixel),
//    and the output size ratio.
//    Generated documents: "text" (30 pages of two lines), "book" (30 A4 pages full of text in
//    two fonts), "drawn" (30 pages of strokes, fills and a small enlarged picture), "photo" (12
//    pages, one 600 x 600 picture each), "manual" (100 pages of book text) and "album" (6 pages
//    made by img2pdf from 4000 x 3000 photo-like JPEGs at 72 dpi: 10,667 x 8,000 pixels a page
//    at 192 dpi), and two JPEG 2000 pages as img2pdf wraps them: "scan-jp2" (a scanned A4 page,
//    one 2480 x 3508 picture at 300 dpi) at 288 and 384 dpi, "photo-jp2" (a 4000 x 3000 photo
//    on a 3000 x 2250 pt page) at 96 and 384 dpi, and JPEG 2000 pages of other shapes (one
//    picture drawn twice, four on a page, a soft mask, one over the decoded pictures' budget:
//    MakeJpxShapes); then the PDFs named on the command line (a user's own documents).
//    pdftoppm writes PNG with zlib's best compression: minutes for one album page, so the PNG
//    rows of the album and the JPEG 2000 pages run only with --album-png.
// The load average is printed before and after: other work on the machine slows both sides.
//
// Run after a build (a release build gives the fairer numbers):
//   cmake --build build --target pdf_to_image_bench
//   build/bench/pdf_to_image_bench [repeats, default 3] [--album-png] [file.pdf ...]
//   build/bench/pdf_to_image_bench --documents FOLDER   (the generated documents only, kept)
//   build/bench/pdf_to_image_driver jpg|png|bmp DPI file.pdf OUT-FOLDER   (ours alone, into an
//   empty folder)

#include <unistd.h>

#include <poppler/cpp/poppler-document.h>
#include <poppler/cpp/poppler-page.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "ChildRun.h"
#include "PdfFixtures.h"
#include "PdfImageFixtures.h"
#include "ProgramAllocator.h"
#include "Utf.h"

namespace {

namespace fs = std::filesystem;

constexpr int kDpi = 192;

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

std::vector<std::string> PdftoppmArgs(const fs::path& pdf, const fs::path& out, const std::string& format, int dpi) {
    std::vector<std::string> args = {"/usr/bin/pdftoppm", "-r", std::to_string(dpi)};
    if (format == "jpg") args.insert(args.end(), {"-jpeg", "-jpegopt", "quality=75"});
    if (format == "png") args.push_back("-png");
    args.push_back(pdf.string());
    args.push_back((out / "p").string());
    return args;
}

// Our side as the page runs it: with the page count its row holds from the listing.
std::vector<std::string> DriverArgs(const fs::path& pdf, const fs::path& out, const std::string& format, int dpi,
                                    const fs::path& figures) {
    int count = 0;
    try {
        const std::unique_ptr<poppler::document> document(poppler::document::load_from_file(pdf.string()));
        if (document && !document->is_locked()) count = document->pages();
    } catch (...) {
    }
    return {PELLORA_PDF2IMAGE_DRIVER, "--page-count", std::to_string(count), format, std::to_string(dpi),
            pdf.string(), out.string(), figures.string()};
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

// A photo-like JPEG 2000 picture of width x height (seeded by `seed`; grey with `grey`), its bytes.
// With `repeat` the noise is made at 1/repeat of each side and tiled: ImageMagick's plasma and
// noise took over 18 CPU-minutes at 12000 x 9000. OpenJPEG encodes on four threads (the same
// bytes as on one).
std::string JpxPicture(const fs::path& dir, int width, int height, int seed, bool grey = false, int repeat = 1) {
    const fs::path picture = dir / ("picture" + std::to_string(seed) + ".jp2");
    const std::string made = std::to_string(width / repeat) + "x" + std::to_string(height / repeat);
    std::vector<std::string> args = {"/usr/bin/env", "OPJ_NUM_THREADS=4", "/usr/bin/convert", "-size", made, "-seed",
                                     std::to_string(seed), "plasma:", "-attenuate", "0.4", "+noise", "Gaussian"};
    if (repeat > 1) {
        args.insert(args.end(), {"-write", "mpr:tile", "+delete", "-size",
                                 std::to_string(width) + "x" + std::to_string(height), "tile:mpr:tile"});
    }
    args.insert(args.end(), {"-quality", "30"});
    if (grey) args.insert(args.end(), {"-colorspace", "Gray"});
    args.push_back(picture.string());
    if (testing_support::RunProgram(args) != 0) return {};
    std::ifstream in(picture, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::string JpxObject(const std::string& data, int width, int height, bool grey, const std::string& extra = {}) {
    return "<< /Type /XObject /Subtype /Image /Width " + std::to_string(width) + " /Height " +
           std::to_string(height) + " /ColorSpace " + (grey ? "/DeviceGray" : "/DeviceRGB") +
           " /BitsPerComponent 8 /Filter /JPXDecode" + extra + " /Length " + std::to_string(data.size()) +
           " >>\nstream\n" + data + "\nendstream";
}

// One page of `width` x `height` pt drawing `content` with the pictures `pictures` (objects 6 on,
// named /Im0 on), Helvetica as /F1.
bool WriteJpxPage(const fs::path& file, double width, double height, const std::string& content,
                  const std::vector<std::string>& pictures, size_t named) {
    std::string xobjects;
    for (size_t i = 0; i < named; ++i) xobjects += "/Im" + std::to_string(i) + " " + std::to_string(6 + i) + " 0 R ";
    std::vector<std::string> objects = {
        "<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 " + std::to_string(width) + " " + std::to_string(height) +
            "] /Resources << /XObject << " + xobjects + ">> /Font << /F1 5 0 R >> >> /Contents 4 0 R >>",
        "<< /Length " + std::to_string(content.size()) + " >>\nstream\n" + content + "\nendstream",
        "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>"};
    objects.insert(objects.end(), pictures.begin(), pictures.end());
    return pdf_fixtures::WritePdf(file, objects);
}

// `pages` A4 pages sharing one dictionary of `pictures` small JPEG 2000 pictures (64 to 224 px a
// side), each page drawing two of them in turn and `line`.
bool MakeSharedJpxPdf(const fs::path& file, int pages, int pictures, const std::string& line) {
    std::string named;
    std::vector<std::string> objects(static_cast<size_t>(3 + 2 * pages));
    std::string kids;
    for (int i = 0; i < pictures; ++i) {
        const int side = 64 + i * 160 / (pictures - 1);
        const std::string data = JpxPicture(file.parent_path(), side, side, 100 + i);
        if (data.empty()) return false;
        named += "/Im" + std::to_string(i) + " " + std::to_string(objects.size() + 1) + " 0 R ";
        objects.push_back(JpxObject(data, side, side, false));
    }
    for (int p = 0; p < pages; ++p) {
        const int page = 4 + 2 * p;
        kids += std::to_string(page) + " 0 R ";
        const std::string content = "q 200 0 0 200 50 500 cm /Im" + std::to_string(2 * p % pictures) +
                                    " Do Q q 200 0 0 200 300 500 cm /Im" + std::to_string((2 * p + 1) % pictures) +
                                    " Do Q\n" + line;
        objects[static_cast<size_t>(page - 1)] = "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 595 842] /Resources 3 0 "
                                                 "R /Contents " + std::to_string(page + 1) + " 0 R >>";
        objects[static_cast<size_t>(page)] =
            "<< /Length " + std::to_string(content.size()) + " >>\nstream\n" + content + "\nendstream";
    }
    objects[0] = "<< /Type /Catalog /Pages 2 0 R >>";
    objects[1] = "<< /Type /Pages /Kids [" + kids + "] /Count " + std::to_string(pages) + " >>";
    objects[2] = "<< /XObject << " + named + ">> /Font << /F1 " + std::to_string(objects.size() + 1) + " 0 R >> >>";
    objects.push_back("<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>");
    return pdf_fixtures::WritePdf(file, objects);
}

// JPEG 2000 pages of other shapes: "twice-jp2", one 4000 x 3000 picture drawn on both halves of a
// 3000 x 1125 pt poster (drawn in bands); "four-jp2", four different 4000 x 3000 pictures on an A4
// page with a line of text (drawn whole after the look); "mask-jp2", a 4000 x 3000 picture with a
// JPEG 2000 soft mask; "big-jp2", one 12000 x 9000 picture (over the 256 MiB of decoded pictures
// a page keeps; a 3000 x 2250 noise tiled) with a line of text, and "big-nocs-jp2" the same on a
// 3000 x 2250 pt page, its dictionary naming no colours; "shared-jp2", 300 pages sharing one
// dictionary of 60 small pictures, two drawn on each.
bool MakeJpxShapes(const fs::path& dir) {
    const std::string line = "BT /F1 12 Tf 40 20 Td (A line of text under the pictures) Tj ET\n";
    const std::string photo = JpxPicture(dir, 4000, 3000, 3);
    if (photo.empty()) return false;
    if (!WriteJpxPage(dir / "twice-jp2.pdf", 3000, 1125,
                      "q 1500 0 0 1125 0 0 cm /Im0 Do Q q 1500 0 0 1125 1500 0 cm /Im0 Do Q\n",
                      {JpxObject(photo, 4000, 3000, false)}, 1)) {
        return false;
    }
    std::vector<std::string> four;
    std::string content;
    for (int i = 0; i < 4; ++i) {
        four.push_back(i == 0 ? photo : JpxPicture(dir, 4000, 3000, 10 + i));
        if (four.back().empty()) return false;
        four.back() = JpxObject(four.back(), 4000, 3000, false);
        content += "q 260 0 0 195 " + std::to_string(30 + 275 * (i % 2)) + " " + std::to_string(400 + 215 * (i / 2)) +
                   " cm /Im" + std::to_string(i) + " Do Q\n";
    }
    if (!WriteJpxPage(dir / "four-jp2.pdf", 595, 842, content + line, four, 4)) return false;
    const std::string mask = JpxPicture(dir, 4000, 3000, 20, true);
    if (mask.empty() || !WriteJpxPage(dir / "mask-jp2.pdf", 1000, 750, "q 1000 0 0 750 0 0 cm /Im0 Do Q\n",
                                      {JpxObject(photo, 4000, 3000, false, " /SMask 7 0 R"),
                                       JpxObject(mask, 4000, 3000, true)},
                                      1)) {
        return false;
    }
    const std::string big = JpxPicture(dir, 12000, 9000, 30, false, 4);
    if (big.empty() || !WriteJpxPage(dir / "big-jp2.pdf", 2880, 2160, "q 2880 0 0 2160 0 0 cm /Im0 Do Q\n" + line,
                                     {JpxObject(big, 12000, 9000, false)}, 1)) {
        return false;
    }
    std::string noColours = JpxObject(big, 12000, 9000, false);
    noColours.erase(noColours.find(" /ColorSpace /DeviceRGB"), std::strlen(" /ColorSpace /DeviceRGB"));
    return WriteJpxPage(dir / "big-nocs-jp2.pdf", 3000, 2250, "q 3000 0 0 2250 0 0 cm /Im0 Do Q\n" + line,
                        {noColours}, 1) &&
           MakeSharedJpxPdf(dir / "shared-jp2.pdf", 300, 60, line);
}

// A photo album as img2pdf makes one: each photo (a 4000 x 3000 plasma fractal, JPEG quality
// 90, as photo-like as noise gets) on a page of its own size at 72 dpi.
bool MakeAlbumPdf(const fs::path& file, int photos) {
    std::vector<std::string> img2pdf = {"/usr/bin/python3", "-m", "img2pdf", "-s", "72dpi"};
    for (int i = 1; i <= photos; ++i) {
        const fs::path photo = file.parent_path() / ("photo" + std::to_string(i) + ".jpg");
        if (testing_support::RunProgram({"/usr/bin/convert", "-seed", std::to_string(i), "-size", "4000x3000",
                                         "plasma:fractal", "-blur", "0x1", "-quality", "90", photo.string()}) != 0) {
            return false;
        }
        img2pdf.push_back(photo.string());
    }
    img2pdf.insert(img2pdf.end(), {"-o", file.string()});
    return testing_support::RunProgram(img2pdf) == 0;
}

// One photo-like picture (a plasma fractal with grain, as a scanner's or a camera's) of
// width x height in JPEG 2000, as img2pdf wraps it (/JPXDecode) on a page at `dpi`.
bool MakeJpxPdf(const fs::path& file, int width, int height, int dpi) {
    const fs::path picture = file.parent_path() / (file.stem().string() + ".jp2");
    const std::string size = std::to_string(width) + "x" + std::to_string(height);
    return testing_support::RunProgram({"/usr/bin/convert", "-size", size, "-seed", "3", "plasma:", "-attenuate",
                                        "0.4", "+noise", "Gaussian", "-quality", "30", picture.string()}) == 0 &&
           testing_support::RunProgram({"/usr/bin/python3", "-m", "img2pdf", "-s", std::to_string(dpi) + "dpi",
                                        picture.string(), "-o", file.string()}) == 0;
}

// The largest page bitmap of the document at `dpi`, three bytes a pixel, in MiB.
double LargestPageMiB(const fs::path& pdf, int dpi) {
    const std::unique_ptr<poppler::document> document(poppler::document::load_from_file(pdf.string()));
    if (!document) return 0;
    double largest = 0;
    for (int i = 0; i < document->pages(); ++i) {
        const std::unique_ptr<poppler::page> page(document->create_page(i));
        if (!page) continue;
        const poppler::rectf box = page->page_rect(poppler::crop_box);
        const double w = std::ceil(std::abs(box.width()) * dpi / 72.0);
        const double h = std::ceil(std::abs(box.height()) * dpi / 72.0);
        largest = std::max(largest, (std::ceil(w * 3 / 4) * 4) * h / 1048576.0);
    }
    return largest;
}

double Median(std::vector<double> v) {
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    const size_t n = v.size();
    return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

struct Row {
    double ourCpu = 1e30, theirCpu = 1e30;
    double ourWall = 1e30, theirWall = 1e30;
    long ourPeak = 0, theirPeak = 0;
    std::vector<double> wallRatios, cpuRatios;
    std::vector<double> inWallRatios, inCpuRatios;  // ours without its start-up
    uintmax_t ourBytes = 0, theirBytes = 0;
    bool failed = false;
};

// `repeats` pairs, ours then pdftoppm's, each a process of its own writing into an emptied folder.
Row Compare(int repeats, const fs::path& pdf, const std::string& format, int dpi, const fs::path& dir) {
    Row row;
    const fs::path ours = dir / "ours";
    const fs::path theirs = dir / "theirs";
    for (int i = 0; i < repeats && !row.failed; ++i) {
        Clear(ours);
        const fs::path figures = dir / "figures.txt";
        const bench::ChildRun a = bench::RunChild(DriverArgs(pdf, ours, format, dpi, figures), true);
        double inWall = 0;
        double inCpu = 0;
        std::ifstream(figures) >> inWall >> inCpu;
        Clear(theirs);
        const bench::ChildRun b = bench::RunChild(PdftoppmArgs(pdf, theirs, format, dpi), true);
        row.failed = !a.Succeeded() || !b.Succeeded();
        row.ourWall = std::min(row.ourWall, a.seconds);
        row.theirWall = std::min(row.theirWall, b.seconds);
        row.ourCpu = std::min(row.ourCpu, a.cpuSeconds);
        row.theirCpu = std::min(row.theirCpu, b.cpuSeconds);
        row.ourPeak = std::max(row.ourPeak, a.peakKiB);
        row.theirPeak = std::max(row.theirPeak, b.peakKiB);
        row.wallRatios.push_back(a.seconds / b.seconds);
        row.cpuRatios.push_back(a.cpuSeconds / std::max(b.cpuSeconds, 1e-3));
        row.inWallRatios.push_back(inWall / b.seconds);
        row.inCpuRatios.push_back(inCpu / std::max(b.cpuSeconds, 1e-3));
    }
    if (!row.failed) {
        row.ourBytes = BytesIn(ours);
        row.theirBytes = BytesIn(theirs);
    }
    return row;
}

void PrintHeader() {
    std::printf("\n%-16s %-4s %8s %8s %6s %8s %8s %6s %6s %6s %9s %9s %8s %6s\n", "document", "fmt", "wall s",
                "theirs", "ratio", "cpu s", "theirs", "ratio", "in-w", "in-cpu", "peak MiB", "theirs", "page MiB",
                "size");
}

void PrintRow(const std::string& what, const std::string& format, const Row& r, double pageMiB) {
    if (r.failed) {
        std::printf("%-16s %-4s FAILED\n", what.c_str(), format.c_str());
        return;
    }
    std::printf("%-16s %-4s %8.3f %8.3f %6.2f %8.3f %8.3f %6.2f %6.2f %6.2f %9.1f %9.1f %8.1f %6.3f\n", what.c_str(),
                format.c_str(), r.ourWall, r.theirWall, Median(r.wallRatios), r.ourCpu, r.theirCpu,
                Median(r.cpuRatios), Median(r.inWallRatios), Median(r.inCpuRatios), r.ourPeak / 1024.0,
                r.theirPeak / 1024.0, pageMiB,
                static_cast<double>(r.ourBytes) / static_cast<double>(std::max<uintmax_t>(r.theirBytes, 1)));
    std::fflush(stdout);
}

struct Document {
    std::string kind;
    fs::path pdf;
    std::vector<int> dpis = {kDpi};
    bool large = false;  // pages whose PNG row runs only with --album-png
};

// The generated documents, made in `dir`; empty when one could not be made.
std::vector<Document> MakeDocuments(const fs::path& dir) {
    const std::vector<Document> documents = {
        {"text", dir / "text-30p.pdf"},
        {"book", dir / "book-30p.pdf"},
        {"drawn", dir / "drawn-30p.pdf"},
        {"photo", dir / "photo-12p.pdf"},
        {"manual", dir / "manual-100p.pdf"},
        {"album", dir / "album-6p.pdf", {kDpi}, true},
        {"scan-jp2", dir / "scan-jp2.pdf", {288, 384}, true},
        {"photo-jp2", dir / "photo-jp2.pdf", {96, 384}, true},
        {"twice-jp2", dir / "twice-jp2.pdf", {192, 384}, true},
        {"four-jp2", dir / "four-jp2.pdf", {300}, true},
        {"mask-jp2", dir / "mask-jp2.pdf", {192}, true},
        {"big-jp2", dir / "big-jp2.pdf", {96}, true},
        {"big-nocs-jp2", dir / "big-nocs-jp2.pdf", {96}, true},
        {"shared-jp2", dir / "shared-jp2.pdf", {kDpi}, true}};
    if (!pdf_fixtures::MakeTextPdf(documents[0].pdf, 30) || !MakeBookPdf(documents[1].pdf, 30) ||
        !MakeDrawnPdf(documents[2].pdf, 30) || !pdf_fixtures::MakePhotoPdf(documents[3].pdf, 12, 600) ||
        !MakeBookPdf(documents[4].pdf, 100) || !MakeAlbumPdf(documents[5].pdf, 6) ||
        !MakeJpxPdf(documents[6].pdf, 2480, 3508, 300) || !MakeJpxPdf(documents[7].pdf, 4000, 3000, 96) ||
        !MakeJpxShapes(dir)) {
        std::fprintf(stderr, "could not make the PDFs\n");
        return {};
    }
    return documents;
}

}  // namespace

int main(int argc, char** argv) {
    UseProgramAllocator();
    // The generated documents only, kept in FOLDER for runs by hand.
    if (argc == 3 && std::strcmp(argv[1], "--documents") == 0) {
        fs::create_directories(argv[2]);
        return MakeDocuments(fs::absolute(argv[2])).empty() ? 1 : 0;
    }
    int repeats = 3;
    bool albumPng = false;
    std::vector<Document> documents;
    std::vector<Document> users;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--album-png") {
            albumPng = true;
        } else if (i == 1 && !arg.empty() && std::all_of(arg.begin(), arg.end(), ::isdigit)) {
            repeats = std::max(1, std::atoi(argv[1]));
        } else {
            users.push_back({fs::path(arg).filename().string(), fs::absolute(arg)});
        }
    }
    char pattern[] = "/tmp/pdf2image-bench-XXXXXX";
    if (!mkdtemp(pattern)) return 1;
    const fs::path dir = pattern;
    documents = MakeDocuments(dir);
    if (documents.empty()) return 1;
    documents.insert(documents.end(), users.begin(), users.end());

    // 40 A4 pages at 96 dpi (794 x 1123 pixels each) joined top to bottom.
    const fs::path a4 = dir / "a4-40p.pdf";
    if (!pdf_image_test::MakeUniformPdf(a4, 40, 595, 842)) return 1;
    // The driver and its worker: the peak of each, from the driver's own count.
    Clear(dir / "long");
    const fs::path longFigures = dir / "long-figures.txt";
    double unusedWall = 0, unusedCpu = 0, driverKiB = 0, workerKiB = 0;
    const bool joined = bench::RunChild({PELLORA_PDF2IMAGE_DRIVER, "--long-picture", "png", "96", a4.string(),
                                         (dir / "long").string(), longFigures.string()},
                                        true)
                            .Succeeded();
    std::ifstream(longFigures) >> unusedWall >> unusedCpu >> driverKiB >> workerKiB;
    const double oursPeak = joined ? (driverKiB + workerKiB) / 1024.0 : -1;
    Clear(dir / "pages");
    const bench::ChildRun theirs =
        bench::RunChild({"/usr/bin/pdftoppm", "-r", "96", "-png", a4.string(), (dir / "pages" / "p").string()}, true);
    const double theirPeak = theirs.Succeeded() ? theirs.peakKiB / 1024.0 : -1;
    const double joinedMiB = 794.0 * 1123.0 * 40 * 4 / (1024 * 1024);
    std::printf("long picture of 40 pages at 96 dpi: our peak %.1f MiB (driver and worker), pdftoppm (pages one by "
                "one) %.1f MiB, "
                "joined bitmap %.1f MiB\n",
                oursPeak, theirPeak, joinedMiB);
    // What each process holds before it renders anything: both are given a file that is not there.
    const bench::ChildRun ourStart = bench::RunChild(
        {PELLORA_PDF2IMAGE_DRIVER, "jpg", "72", (dir / "none.pdf").string(), (dir / "none").string()}, true);
    const bench::ChildRun theirStart =
        bench::RunChild({"/usr/bin/pdftoppm", (dir / "none.pdf").string(), (dir / "none" / "p").string()}, true);
    std::printf("a process that renders nothing: ours %.1f MiB, %.3f s cpu; pdftoppm %.1f MiB, %.3f s cpu\n",
                ourStart.peakKiB / 1024.0, ourStart.cpuSeconds, theirStart.peakKiB / 1024.0, theirStart.cpuSeconds);
    std::printf("load average before: %s; %d pairs, ours and pdftoppm in turn, at %d dpi unless the row says; "
                "BMP beside PPM\n",
                LoadAverage().c_str(), repeats, kDpi);

    PrintHeader();
    double jpegOurs = 0, jpegTheirs = 0, jpegOurCpu = 0, jpegTheirCpu = 0;
    for (const Document& d : documents) {
        for (const int dpi : d.dpis) {
            const double pageMiB = LargestPageMiB(d.pdf, dpi);
            const std::string what = dpi == kDpi ? d.kind : d.kind + "@" + std::to_string(dpi);
            for (const std::string format : {"jpg", "png", "bmp"}) {
                if (format == "png" && d.large && !albumPng) continue;
                const Row row = Compare(repeats, d.pdf, format, dpi, dir);
                PrintRow(what, format, row, pageMiB);
                if (format == "jpg" && !row.failed) {
                    jpegOurs += row.ourWall;
                    jpegTheirs += row.theirWall;
                    jpegOurCpu += row.ourCpu;
                    jpegTheirCpu += row.theirCpu;
                }
            }
        }
    }
    std::printf("\nall documents to JPEG (sum of the best): wall %.2f s vs %.2f s (%.2fx), cpu %.2f s vs %.2f s "
                "(%.2fx)\n",
                jpegOurs, jpegTheirs, jpegOurs / jpegTheirs, jpegOurCpu, jpegTheirCpu, jpegOurCpu / jpegTheirCpu);
    std::printf("load average after: %s\n", LoadAverage().c_str());

    fs::remove_all(dir);
    return 0;
}
