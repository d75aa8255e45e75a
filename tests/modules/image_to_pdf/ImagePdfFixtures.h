#pragma once
// Images made by ImageMagick for the image-to-PDF tests, and PDF pages read back with poppler.

#include <gtest/gtest.h>
#include <poppler-document.h>
#include <poppler-image.h>
#include <poppler-page-renderer.h>
#include <poppler-page.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "ChildProgram.h"

namespace image2pdf_testing {

struct Rgb {
    int r, g, b;
};

inline std::unique_ptr<poppler::document> LoadPdf(const std::filesystem::path& pdf) {
    return std::unique_ptr<poppler::document>(poppler::document::load_from_file(pdf.string()));
}

// The colour at (x, y), as fractions of the page, of a page rendered at 72 dpi.
inline Rgb SamplePage(poppler::document& doc, int page, double x, double y) {
    std::unique_ptr<poppler::page> p(doc.create_page(page));
    poppler::page_renderer renderer;
    const poppler::image image = renderer.render_page(p.get(), 72, 72);
    const int px = static_cast<int>(x * image.width());
    const int py = static_cast<int>(y * image.height());
    const auto* row = reinterpret_cast<const unsigned char*>(image.const_data()) + py * image.bytes_per_row();
    const unsigned char* pixel = row + px * 4;  // ARGB32: B, G, R, A in memory
    return {pixel[2], pixel[1], pixel[0]};
}

inline double PageWidth(poppler::document& doc, int page) {
    std::unique_ptr<poppler::page> p(doc.create_page(page));
    return p->page_rect().width();
}

// An image at `file` made by ImageMagick's `convert` with `arguments` before the output name.
inline std::filesystem::path MakeImage(const std::filesystem::path& file, const std::vector<std::string>& arguments) {
    std::vector<std::string> argv = {"convert"};
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    std::filesystem::create_directories(file.parent_path());
    argv.push_back(file.string());
    EXPECT_EQ(testing_support::RunProgram(argv), 0) << file;
    return file;
}

}  // namespace image2pdf_testing
