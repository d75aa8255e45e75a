#pragma once
// Fixtures for the PDF-to-image tests: PDFs with pages of given point sizes, each page filled
// with its own colour (so joined pictures show their order), made on the spot; and the facts of
// a written picture read back from its bytes (size, resolution, BMP pixels).

#include <sys/types.h>
#include <unistd.h>

#include <poppler/cpp/poppler-document.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

#include "ChildProgram.h"
#include "PdfFixtures.h"
#include "PdfPageSelection.h"
#include "ProcessTable.h"

namespace pdf_image_test {

namespace fs = std::filesystem;

// This process's page workers now.
inline std::vector<pid_t> PageWorkers() {
    std::vector<pid_t> workers;
    for (const pid_t pid : testing_support::ListedProcesses()) {
        const auto stat = testing_support::ReadProcessStat(pid);
        if (stat && stat->parent == ::getpid() && stat->name == "pdfworker" && stat->state != 'Z') workers.push_back(pid);
    }
    return workers;
}

struct Rgb {
    int r, g, b;
    bool operator==(const Rgb& o) const { return r == o.r && g == o.g && b == o.b; }
};

// Page i (from 0) is filled with kPalette[i % 6].
inline const Rgb kPalette[] = {{255, 0, 0}, {0, 128, 0}, {0, 0, 255}, {255, 255, 0}, {0, 255, 255}, {255, 0, 255}};

// The content of page `index` (from 0) of a w x h page: its colour over the whole page.
inline std::string PageFill(int index, const std::string& w, const std::string& h) {
    const Rgb c = kPalette[index % 6];
    return std::to_string(c.r / 255.0) + " " + std::to_string(c.g / 255.0) + " " + std::to_string(c.b / 255.0) +
           " rg 0 0 " + w + " " + h + " re f";
}

// A PDF whose page i has the size sizes[i] in points (width, height).
inline bool MakeSizedPdf(const fs::path& file, const std::vector<std::pair<double, double>>& sizes) {
    const int pages = static_cast<int>(sizes.size());
    std::vector<std::string> objects;
    objects.push_back("<< /Type /Catalog /Pages 2 0 R >>");
    std::string kids;
    for (int p = 0; p < pages; ++p) kids += std::to_string(3 + 2 * p) + " 0 R ";
    objects.push_back("<< /Type /Pages /Kids [" + kids + "] /Count " + std::to_string(pages) + " >>");
    for (int p = 0; p < pages; ++p) {
        const std::string w = std::to_string(sizes[p].first);
        const std::string h = std::to_string(sizes[p].second);
        const std::string content = PageFill(p, w, h);
        objects.push_back("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 " + w + " " + h + "] /Contents " +
                          std::to_string(4 + 2 * p) + " 0 R >>");
        objects.push_back("<< /Length " + std::to_string(content.size()) + " >>\nstream\n" + content + "\nendstream");
    }
    return pdf_fixtures::WritePdf(file, objects);
}

// `pages` pages of one size.
inline bool MakeUniformPdf(const fs::path& file, int pages, double width, double height) {
    return MakeSizedPdf(file, std::vector<std::pair<double, double>>(static_cast<size_t>(pages), {width, height}));
}

// Gives `file`, a PDF of `pages` pages made by MakeSizedPdf, one more page of `width` x `height`
// points by an incremental update, as an editor that saves by appending does: a new page tree,
// the new page and a cross-reference section pointing back to the old one follow the old bytes.
inline bool AppendPageByUpdate(const fs::path& file, int pages, double width, double height) {
    const std::string old = pdf_fixtures::ReadBytes(file);
    const size_t start = old.rfind("startxref\n");
    if (start == std::string::npos) return false;
    const std::string previous = std::to_string(std::strtoull(old.c_str() + start + 10, nullptr, 10));
    const int page = 3 + 2 * pages;  // the new page's object; its content follows it
    std::string kids;
    for (int p = 0; p <= pages; ++p) kids += std::to_string(3 + 2 * p) + " 0 R ";
    const std::string w = std::to_string(width);
    const std::string h = std::to_string(height);
    const std::string content = PageFill(pages, w, h);
    std::string update;
    const auto entry = [&] {
        const std::string number = std::to_string(old.size() + update.size());
        return std::string(10 - number.size(), '0') + number + " 00000 n \n";
    };
    const std::string tree = entry();
    update += "2 0 obj\n<< /Type /Pages /Kids [" + kids + "] /Count " + std::to_string(pages + 1) + " >>\nendobj\n";
    const std::string leaf = entry();
    update += std::to_string(page) + " 0 obj\n<< /Type /Page /Parent 2 0 R /MediaBox [0 0 " + w + " " + h +
              "] /Contents " + std::to_string(page + 1) + " 0 R >>\nendobj\n";
    const std::string stream = entry();
    update += std::to_string(page + 1) + " 0 obj\n<< /Length " + std::to_string(content.size()) + " >>\nstream\n" +
              content + "\nendstream\nendobj\n";
    const std::string xref = std::to_string(old.size() + update.size());
    update += "xref\n2 1\n" + tree + std::to_string(page) + " 2\n" + leaf + stream + "trailer\n<< /Size " +
              std::to_string(page + 2) + " /Root 1 0 R /Prev " + previous + " >>\nstartxref\n" + xref + "\n%%EOF\n";
    std::ofstream out(file, std::ios::binary | std::ios::app);
    out.write(update.data(), static_cast<std::streamsize>(update.size()));
    return static_cast<bool>(out);
}

// One letter page that draws the same photo-like picture (side x side, raw RGB) `draws` times
// over the whole page: poppler reads the picture from the file again for every draw, so the
// bytes read tell how much of the page was drawn.
inline bool MakeRedrawnPicturePdf(const fs::path& file, int draws, int side) {
    std::string pixels(static_cast<size_t>(side) * side * 3, '\0');
    uint32_t seed = 2024;
    for (size_t i = 0; i < pixels.size(); ++i) {
        seed = seed * 1664525u + 1013904223u;
        pixels[i] = static_cast<char>((i / 3 % side) * 255 / side + (seed >> 28));
    }
    std::string content;
    for (int d = 0; d < draws; ++d) content += "q 612 0 0 792 0 0 cm /Im Do Q\n";
    return pdf_fixtures::WritePdf(
        file, {"<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
               "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Resources << /XObject << /Im 5 0 R >> >> "
               "/Contents 4 0 R >>",
               "<< /Length " + std::to_string(content.size()) + " >>\nstream\n" + content + "\nendstream",
               "<< /Type /XObject /Subtype /Image /Width " + std::to_string(side) + " /Height " +
                   std::to_string(side) + " /ColorSpace /DeviceRGB /BitsPerComponent 8 /Length " +
                   std::to_string(pixels.size()) + " >>\nstream\n" + pixels + "\nendstream"});
}

// A poppler-cpp document of no pages, made in `dir`: poppler's global settings live while one
// does, as in a run, for tests of poppler's core.
inline std::unique_ptr<poppler::document> PopplerSettings(const fs::path& dir) {
    const fs::path pdf = dir / "settings.pdf";
    if (!pdf_fixtures::WritePdf(pdf, {"<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [] /Count 0 >>"})) {
        return nullptr;
    }
    return std::unique_ptr<poppler::document>(poppler::document::load_from_file(pdf.string()));
}

// A photo album's page as images-to-PDF makes it: one JPEG of width x height pixels (its bytes
// `jpeg`) filling a page of its size at 96 dpi.
// Bytes thread `task` of this process has read so far, by its own I/O account.
inline uint64_t BytesReadBy(pid_t task) {
    std::ifstream io("/proc/self/task/" + std::to_string(task) + "/io");
    std::string key;
    uint64_t value = 0;
    while (io >> key >> value) {
        if (key == "rchar:") return value;
    }
    return 0;
}

// Ghostscript's ICC profile `name` (default_rgb.icc, default_gray.icc), as cameras embed one;
// empty when there is none.
inline std::string IccProfile(const std::string& name) {
    std::error_code error;
    for (const auto& dir : fs::directory_iterator("/usr/share/ghostscript", error)) {
        std::ifstream in(dir.path() / "iccprofiles" / name, std::ios::binary);
        if (in) return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    return {};
}

// A page holding only a width x height JPEG at 96 dpi; with `profile`, in ICC colours over RGB,
// as a camera's JPEG carries its profile.
inline bool MakeJpegPagePdf(const fs::path& file, const std::string& jpeg, int width, int height,
                            const std::string& profile = {}) {
    const std::string w = std::to_string(width * 72.0 / 96);
    const std::string h = std::to_string(height * 72.0 / 96);
    const std::string content = "q " + w + " 0 0 " + h + " 0 0 cm /Im0 Do Q";
    std::vector<std::string> objects = {
        "<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 " + w + " " + h +
            "] /Resources << /XObject << /Im0 5 0 R >> >> /Contents 4 0 R >>",
        "<< /Length " + std::to_string(content.size()) + " >>\nstream\n" + content + "\nendstream",
        "<< /Type /XObject /Subtype /Image /Width " + std::to_string(width) + " /Height " + std::to_string(height) +
            " /ColorSpace " + (profile.empty() ? "/DeviceRGB" : "[/ICCBased 6 0 R]") +
            " /BitsPerComponent 8 /Filter /DCTDecode /Length " + std::to_string(jpeg.size()) + " >>\nstream\n" + jpeg +
            "\nendstream"};
    if (!profile.empty()) {
        objects.push_back("<< /N 3 /Alternate /DeviceRGB /Length " + std::to_string(profile.size()) +
                          " >>\nstream\n" + profile + "\nendstream");
    }
    return pdf_fixtures::WritePdf(file, objects);
}

// A page of `width` x `height` points whose `content` draws the picture object `picture` (its
// dictionary and stream) by the name /I.
inline bool MakePicturePagePdf(const fs::path& file, int width, int height, const std::string& content,
                               const std::string& picture) {
    return pdf_fixtures::WritePdf(
        file, {"<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
               "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 " + std::to_string(width) + " " + std::to_string(height) +
                   "] /Resources << /XObject << /I 5 0 R >> >> /Contents 4 0 R >>",
               "<< /Length " + std::to_string(content.size()) + " >>\nstream\n" + content + "\nendstream", picture});
}

// A 40 x 30 plasma made by /usr/bin/convert (seed `seed`, then `options`) into `file`, whose
// name gives the format: its bytes, empty when convert failed.
inline std::string Plasma(const fs::path& file, int seed, const std::vector<std::string>& options = {}) {
    std::vector<std::string> command = {"/usr/bin/convert", "-size", "40x30", "-seed", std::to_string(seed), "plasma:"};
    command.insert(command.end(), options.begin(), options.end());
    command.push_back(file.string());
    if (testing_support::RunProgram(command) != 0) return {};
    std::ifstream in(file, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// `value` as `size` bytes, the highest first, at `at` of `bytes`.
inline void PutBigEndian(std::string& bytes, size_t at, uint32_t value, int size) {
    for (int i = 0; i < size; ++i) bytes[at + i] = static_cast<char>(value >> (8 * (size - 1 - i)));
}

// A JPEG 2000 picture whose codestream (and JP2 header, when there is one) states `width` x
// `height` in one tile, as a crafted file does; empty when it has no size marker.
inline std::string StatingJpx(std::string jpx, uint32_t width, uint32_t height) {
    const size_t siz = jpx.find("\xff\x51");
    if (siz == std::string::npos) return {};
    PutBigEndian(jpx, siz + 6, width, 4);  // Xsiz, Ysiz, XTsiz, YTsiz
    PutBigEndian(jpx, siz + 10, height, 4);
    PutBigEndian(jpx, siz + 22, width, 4);
    PutBigEndian(jpx, siz + 26, height, 4);
    const size_t ihdr = jpx.find("ihdr");
    if (ihdr != std::string::npos) {
        PutBigEndian(jpx, ihdr + 4, height, 4);
        PutBigEndian(jpx, ihdr + 8, width, 4);
    }
    return jpx;
}

// A JPEG whose frame (`sof`: 0xc0 baseline, 0xc2 progressive) states `side` x `side`; empty
// when it has no such frame.
inline std::string StatingJpeg(std::string jpeg, unsigned char sof, uint32_t side) {
    const size_t frame = jpeg.find(std::string("\xff") + static_cast<char>(sof));
    if (frame == std::string::npos) return {};
    PutBigEndian(jpeg, frame + 5, side, 2);
    PutBigEndian(jpeg, frame + 7, side, 2);
    return jpeg;
}

// A copy of `source` with only an owner password: it opens without one.
inline bool MakeOwnerOnlyPdf(const fs::path& source, const fs::path& file) {
    return testing_support::RunProgram(
               {"qpdf", "--encrypt", "", "owner", "256", "--", source.string(), file.string()}) == 0;
}

struct ImageFacts {
    std::string format;  // "png", "jpg", "bmp" or empty
    int width = 0;
    int height = 0;
    double dpiX = 0;
    double dpiY = 0;
};

inline uint32_t Be32(const std::string& b, size_t at) {
    return (uint32_t(uint8_t(b[at])) << 24) | (uint32_t(uint8_t(b[at + 1])) << 16) |
           (uint32_t(uint8_t(b[at + 2])) << 8) | uint32_t(uint8_t(b[at + 3]));
}
inline uint32_t Be16(const std::string& b, size_t at) { return (uint32_t(uint8_t(b[at])) << 8) | uint8_t(b[at + 1]); }
inline uint32_t Le32(const std::string& b, size_t at) {
    return uint32_t(uint8_t(b[at])) | (uint32_t(uint8_t(b[at + 1])) << 8) | (uint32_t(uint8_t(b[at + 2])) << 16) |
           (uint32_t(uint8_t(b[at + 3])) << 24);
}

// Size and resolution from the file's own headers.
inline ImageFacts ReadImageFacts(const fs::path& file) {
    const std::string b = pdf_fixtures::ReadBytes(file);
    ImageFacts f;
    if (b.size() > 33 && b.compare(0, 8, "\x89PNG\r\n\x1a\n") == 0) {
        f.format = "png";
        f.width = static_cast<int>(Be32(b, 16));
        f.height = static_cast<int>(Be32(b, 20));
        const size_t phys = b.find("pHYs");
        if (phys != std::string::npos && b.size() > phys + 12 && b[phys + 12] == 1) {
            f.dpiX = Be32(b, phys + 4) * 0.0254;
            f.dpiY = Be32(b, phys + 8) * 0.0254;
        }
        return f;
    }
    if (b.size() > 20 && uint8_t(b[0]) == 0xFF && uint8_t(b[1]) == 0xD8) {
        f.format = "jpg";
        if (b.compare(6, 5, std::string("JFIF\0", 5)) == 0 && b[13] == 1) {
            f.dpiX = Be16(b, 14);
            f.dpiY = Be16(b, 16);
        }
        for (size_t i = 2; i + 9 < b.size();) {
            if (uint8_t(b[i]) != 0xFF) break;
            const uint8_t marker = uint8_t(b[i + 1]);
            if (marker == 0xC0 || marker == 0xC1 || marker == 0xC2) {
                f.height = static_cast<int>(Be16(b, i + 5));
                f.width = static_cast<int>(Be16(b, i + 7));
                break;
            }
            i += 2 + Be16(b, i + 2);
        }
        return f;
    }
    if (b.size() > 54 && b[0] == 'B' && b[1] == 'M') {
        f.format = "bmp";
        f.width = static_cast<int>(Le32(b, 18));
        f.height = static_cast<int>(Le32(b, 22));
        f.dpiX = Le32(b, 38) * 0.0254;
        f.dpiY = Le32(b, 42) * 0.0254;
    }
    return f;
}

// The colour at (x, y) of a 24-bit bottom-up BMP.
inline Rgb BmpPixel(const fs::path& file, int x, int y) {
    const std::string b = pdf_fixtures::ReadBytes(file);
    const int width = static_cast<int>(Le32(b, 18));
    const int height = static_cast<int>(Le32(b, 22));
    const size_t row = (static_cast<size_t>(width) * 3 + 3) / 4 * 4;
    const size_t at = Le32(b, 10) + row * static_cast<size_t>(height - 1 - y) + static_cast<size_t>(x) * 3;
    return {uint8_t(b[at + 2]), uint8_t(b[at + 1]), uint8_t(b[at])};
}

// A selection in one mode ("all", "first", "last", "odd", "even", "custom") with its counts
// and custom text; the range text stays the default.
inline PdfPageSelection Mode(const std::string& mode, int first = 1, int last = 1, const wchar_t* custom = L"") {
    PdfPageSelection s;
    s.selectAll = mode == "all";
    s.selectFirst = mode == "first";
    s.selectLast = mode == "last";
    s.selectOddEven = mode == "odd" || mode == "even";
    s.oddPages = mode != "even";
    s.selectCustom = mode == "custom";
    s.firstCount = first;
    s.lastCount = last;
    s.customText = custom;
    return s;
}

// pdftoppm's picture of `pdf` at `dpi`, as its PPM's bytes.
inline std::string Pdftoppm(const fs::path& pdf, int dpi, const fs::path& stem) {
    const std::vector<std::string> argv = {"pdftoppm", "-r", std::to_string(dpi), "-singlefile", pdf.string(), stem.string()};
    if (testing_support::RunProgram(argv) != 0) return {};
    return pdf_fixtures::ReadBytes(stem.string() + ".ppm");
}

// The pixels differing between our BMP `bmp` (B, G, R rows, bottom-up, padded to 4 bytes) and
// pdftoppm's PPM `ppm` ("P6\n<width> <height>\n255\n", then R, G, B rows); -1 when their sizes
// differ.
inline long DifferentPixels(const std::string& bmp, const std::string& ppm) {
    int width = 0;
    int height = 0;
    if (bmp.size() < 54 || std::sscanf(ppm.c_str(), "P6 %d %d 255", &width, &height) != 2) return -1;
    if (static_cast<int>(pdf_image_test::Le32(bmp, 18)) != width ||
        std::abs(static_cast<int32_t>(pdf_image_test::Le32(bmp, 22))) != height) {
        return -1;
    }
    const size_t pixels = ppm.size() - static_cast<size_t>(width) * height * 3;
    const size_t row = (static_cast<size_t>(width) * 3 + 3) / 4 * 4;
    long different = 0;
    for (int y = 0; y < height; ++y) {
        const char* ours = bmp.data() + pdf_image_test::Le32(bmp, 10) + row * static_cast<size_t>(height - 1 - y);
        const char* theirs = ppm.data() + pixels + static_cast<size_t>(y) * width * 3;
        for (int x = 0; x < width; ++x) {
            if (ours[x * 3] != theirs[x * 3 + 2] || ours[x * 3 + 1] != theirs[x * 3 + 1] || ours[x * 3 + 2] != theirs[x * 3]) {
                ++different;
            }
        }
    }
    return different;
}

}  // namespace pdf_image_test
