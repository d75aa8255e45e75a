#pragma once
// PDF files for the Ghostscript driver's tests and the compression benchmark, made on the spot:
// text pages through the `gs` command, image pages written directly (raw or run-length image
// streams), encrypted copies through `qpdf`. Paths are UTF-8 byte paths.

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "ChildProgram.h"

namespace pdf_fixtures {

namespace fs = std::filesystem;

using testing_support::RunProgram;

inline bool WriteBytes(const fs::path& file, const std::string& bytes) {
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    return static_cast<bool>(out);
}

inline std::string ReadBytes(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// A Ghostscript output's size without its trailer /ID array. Ghostscript writes the two random
// IDs as hex or as literal strings with escapes, so two runs with one setting differ by tens of
// bytes there; sizes compared across settings leave that out.
inline uintmax_t SizeWithoutTrailerId(const fs::path& file) {
    const std::string pdf = ReadBytes(file);
    const size_t start = pdf.rfind("/ID");
    size_t at = start == std::string::npos ? start : pdf.find('[', start);
    if (at == std::string::npos) return pdf.size();
    for (++at; at < pdf.size() && pdf[at] != ']'; ++at) {
        if (pdf[at] == '<') {
            at = pdf.find('>', at);
        } else if (pdf[at] == '(') {
            for (int depth = 0; at < pdf.size(); ++at) {
                if (pdf[at] == '\\') ++at;
                else if (pdf[at] == '(') ++depth;
                else if (pdf[at] == ')' && --depth == 0) break;
            }
        }
        if (at >= pdf.size()) return pdf.size();
    }
    return at < pdf.size() ? pdf.size() - (at + 1 - start) : pdf.size();
}

// `pages` letter pages of Helvetica text ("Page N" and a line), written by Ghostscript.
inline bool MakeTextPdf(const fs::path& file, int pages) {
    const std::string program =
        "/Helvetica findfont 20 scalefont setfont 1 1 " + std::to_string(pages) +
        " { /n exch def 72 720 moveto (Page ) show n 10 string cvs show "
        "72 690 moveto (Plain text for the compression tests.) show showpage } for";
    std::string out = file.string();
    std::string escaped;
    for (char c : out) {
        escaped.push_back(c);
        if (c == '%') escaped.push_back('%');
    }
    return RunProgram({"gs", "-q", "-dNOPAUSE", "-dBATCH", "-dSAFER", "-sDEVICE=pdfwrite", "-sOutputFile=" + escaped,
                       "-c", program}) == 0 &&
           fs::file_size(file) > 0;
}

// A copy of `source` that needs the user password "user" to open.
inline bool MakeEncryptedPdf(const fs::path& source, const fs::path& file) {
    return RunProgram({"qpdf", "--encrypt", "user", "owner", "256", "--", source.string(), file.string()}) == 0;
}

// Writes a PDF of the given objects (numbered from 1, the first the catalog) with a
// cross-reference table. With `xrefShift` every offset in the table is that many bytes off, so a
// reader has to repair the table.
inline bool WritePdf(const fs::path& file, const std::vector<std::string>& objects, size_t xrefShift = 0) {
    std::string pdf = "%PDF-1.4\n%\xE2\xE3\xCF\xD3\n";
    std::vector<size_t> offsets;
    for (size_t i = 0; i < objects.size(); ++i) {
        offsets.push_back(pdf.size() + xrefShift);
        pdf += std::to_string(i + 1) + " 0 obj\n" + objects[i] + "\nendobj\n";
    }
    const size_t xref = pdf.size();
    pdf += "xref\n0 " + std::to_string(objects.size() + 1) + "\n0000000000 65535 f \n";
    for (size_t offset : offsets) {
        std::string number = std::to_string(offset);
        pdf += std::string(10 - number.size(), '0') + number + " 00000 n \n";
    }
    pdf += "trailer\n<< /Size " + std::to_string(objects.size() + 1) + " /Root 1 0 R >>\nstartxref\n" +
           std::to_string(xref) + "\n%%EOF\n";
    return WriteBytes(file, pdf);
}

// Writes a PDF of letter pages, each filled by one image XObject. Image i of `images`
// (its stream already encoded, `filter` its PDF filter name or empty) is shown on every page
// whose number modulo images.size() is i. The images are RGB unless `colorSpace` names another
// space (8 bits a component).
inline bool WriteImagePdf(const fs::path& file, int width, int height, int pages,
                          const std::vector<std::string>& images, const std::string& filter,
                          const std::string& colorSpace = "DeviceRGB") {
    const int imageCount = static_cast<int>(images.size());
    // Objects: 1 catalog, 2 page tree, 3 content, 4.. images, then pages.
    const int firstImage = 4;
    const int firstPage = firstImage + imageCount;
    std::vector<std::string> objects;
    objects.push_back("<< /Type /Catalog /Pages 2 0 R >>");
    std::string kids;
    for (int p = 0; p < pages; ++p) kids += std::to_string(firstPage + p) + " 0 R ";
    objects.push_back("<< /Type /Pages /Kids [" + kids + "] /Count " + std::to_string(pages) + " >>");
    const std::string content = "q 612 0 0 792 0 0 cm /Im Do Q";
    objects.push_back("<< /Length " + std::to_string(content.size()) + " >>\nstream\n" + content + "\nendstream");
    for (const auto& data : images) {
        objects.push_back("<< /Type /XObject /Subtype /Image /Width " + std::to_string(width) + " /Height " +
                          std::to_string(height) + " /ColorSpace /" + colorSpace + " /BitsPerComponent 8" +
                          (filter.empty() ? "" : " /Filter /" + filter) + " /Length " + std::to_string(data.size()) +
                          " >>\nstream\n" + data + "\nendstream");
    }
    for (int p = 0; p < pages; ++p) {
        objects.push_back("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Resources << /XObject << /Im " +
                          std::to_string(firstImage + p % imageCount) + " 0 R >> >> /Contents 3 0 R >>");
    }
    return WritePdf(file, objects);
}

// A photo-like picture: colour gradients with grain, stored raw, one per page (each differs).
inline bool MakePhotoPdf(const fs::path& file, int pages, int side) {
    std::vector<std::string> images;
    uint32_t seed = 12345;
    for (int p = 0; p < pages; ++p) {
        std::string pixels(static_cast<size_t>(side) * side * 3, '\0');
        size_t i = 0;
        for (int y = 0; y < side; ++y) {
            for (int x = 0; x < side; ++x) {
                seed = seed * 1664525u + 1013904223u;
                const int grain = static_cast<int>((seed >> 24) & 31) - 16;
                const int base[3] = {x * 255 / side, y * 255 / side, ((x + y) * 128 / side + p * 60) % 256};
                for (int c = 0; c < 3; ++c) pixels[i++] = static_cast<char>(std::clamp(base[c] + grain, 0, 255));
            }
        }
        images.push_back(std::move(pixels));
    }
    return WriteImagePdf(file, side, side, pages, images, "");
}

// Many pages that each make Ghostscript decode and resample one very large image (stored
// small as run-length data): a job that runs for many seconds.
inline bool MakeLongPdf(const fs::path& file, int pages, int side = 4000) {
    const int width = side / 128 * 128;  // whole runs of 128 bytes per row
    const int runsPerRow = width * 3 / 128;
    std::string data;
    data.reserve(static_cast<size_t>(side) * runsPerRow * 2 + 1);
    for (int y = 0; y < side; ++y) {
        for (int r = 0; r < runsPerRow; ++r) {
            data.push_back(static_cast<char>(129));  // the next byte repeated 128 times
            data.push_back(static_cast<char>((r * 37 + y * 11) & 0xFF));
        }
    }
    data.push_back(static_cast<char>(128));  // end of data
    return WriteImagePdf(file, width, side, pages, {data}, "RunLengthDecode");
}

// A scanned grey page: paper with grain and dark lines of "text", stored raw as one 8-bit grey
// image of width x height pixels on a letter page (width / 8.5 dpi).
inline bool MakeGreyScanPdf(const fs::path& file, int width, int height) {
    std::string pixels(static_cast<size_t>(width) * height, '\0');
    uint32_t seed = 777;
    const int lineHeight = std::max(height / 60, 4);
    for (int y = 0; y < height; ++y) {
        const bool inkRow = y % lineHeight < lineHeight / 2 && y > height / 12 && y < height * 11 / 12;
        for (int x = 0; x < width; ++x) {
            seed = seed * 1664525u + 1013904223u;
            const int grain = static_cast<int>((seed >> 24) & 15) - 8;
            // Words: runs of ink broken every so often, as a printed line looks from afar.
            const bool ink = inkRow && x > width / 10 && x < width * 9 / 10 && ((x / 7 + y / lineHeight) % 9) > 1 &&
                             ((seed >> 16) & 3) != 0;
            pixels[static_cast<size_t>(y) * width + x] = static_cast<char>(std::clamp((ink ? 40 : 235) + grain, 0, 255));
        }
    }
    return WriteImagePdf(file, width, height, 1, {pixels}, "", "DeviceGray");
}

// The content stream of a letter page of Helvetica text: 30 lines naming the page.
inline std::string TextPageContent(int page) {
    std::string content;
    for (int line = 0; line < 30; ++line) {
        content += "BT /F1 14 Tf 72 " + std::to_string(740 - line * 22) + " Td (Page " + std::to_string(page) +
                   " line " + std::to_string(line) + " of plain text for the tests.) Tj ET\n";
    }
    return content;
}

// How MakeTextPagesPdf spoils its file: page 2's content stream garbled (its opening, then bytes
// of noise), or cut in half while its /Length still counts the whole; or every page whole but
// the cross-reference table off.
enum class Damage { kNone, kGarbledContent, kCutContent, kBrokenXref };

// Two letter pages of text with uncompressed content streams, damaged as `damage` says.
inline bool MakeTextPagesPdf(const fs::path& file, Damage damage) {
    std::string second = TextPageContent(2);
    size_t declared = second.size();
    if (damage == Damage::kGarbledContent) {
        std::string noise;
        uint32_t seed = 1;
        for (int i = 0; i < 2000; ++i) {
            seed = seed * 1664525u + 1013904223u;
            noise.push_back(static_cast<char>(seed >> 24));
        }
        second = second.substr(0, 200) + noise;
        declared = second.size();
    }
    if (damage == Damage::kCutContent) second.resize(second.size() / 2);
    const std::string first = TextPageContent(1);
    const std::string page = "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Resources 4 0 R /Contents ";
    const std::vector<std::string> objects = {
        "<< /Type /Catalog /Pages 2 0 R >>",
        "<< /Type /Pages /Kids [5 0 R 7 0 R] /Count 2 >>",
        "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>",
        "<< /Font << /F1 3 0 R >> >>",
        page + "6 0 R >>",
        "<< /Length " + std::to_string(first.size()) + " >>\nstream\n" + first + "\nendstream",
        page + "8 0 R >>",
        "<< /Length " + std::to_string(declared) + " >>\nstream\n" + second + "\nendstream",
    };
    return WritePdf(file, objects, damage == Damage::kBrokenXref ? 7 : 0);
}

// The driver tests' files: text.pdf (3 pages), twelve.pdf, many.pdf (33), photo.pdf (3 image
// pages), encrypted.pdf (user password), truncated.pdf (photo.pdf cut inside its image data,
// before its page objects), cut-early.pdf (text.pdf cut before its catalog), empty.pdf and
// fake.pdf (text named .pdf); the two-page text files of MakeTextPagesPdf: pages.pdf (whole),
// garbled-content.pdf, cut-content.pdf and broken-xref.pdf.
inline bool MakeFixtureSet(const fs::path& d) {
    if (!MakeTextPdf(d / "text.pdf", 3) || !MakeTextPdf(d / "twelve.pdf", 12) || !MakeTextPdf(d / "many.pdf", 33) ||
        !MakePhotoPdf(d / "photo.pdf", 3, 800) || !MakeEncryptedPdf(d / "text.pdf", d / "encrypted.pdf") ||
        !MakeTextPagesPdf(d / "pages.pdf", Damage::kNone) ||
        !MakeTextPagesPdf(d / "garbled-content.pdf", Damage::kGarbledContent) ||
        !MakeTextPagesPdf(d / "cut-content.pdf", Damage::kCutContent) ||
        !MakeTextPagesPdf(d / "broken-xref.pdf", Damage::kBrokenXref)) {
        return false;
    }
    const std::string photo = ReadBytes(d / "photo.pdf");
    const std::string text = ReadBytes(d / "text.pdf");
    return WriteBytes(d / "truncated.pdf", photo.substr(0, photo.size() / 2)) &&
           WriteBytes(d / "cut-early.pdf", text.substr(0, 400)) && WriteBytes(d / "empty.pdf", "") &&
           WriteBytes(d / "fake.pdf", "This is not a PDF file.\n");
}

}  // namespace pdf_fixtures
