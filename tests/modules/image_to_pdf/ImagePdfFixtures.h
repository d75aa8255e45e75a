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

inline double PageHeight(poppler::document& doc, int page) {
    std::unique_ptr<poppler::page> p(doc.create_page(page));
    return p->page_rect().height();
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

// Images whose page colour is known: what the script must take as it is, flatten or convert.
struct ColourCase {
    const char* name;
    std::vector<std::string> make;  // ImageMagick's arguments before the output name
    double x;                       // where to look, as a fraction of the page's width
    Rgb want;
    int tolerance;
};

inline const std::vector<ColourCase>& ColourCases() {
    static const std::vector<ColourCase> cases = {
        {"red.png", {"-size", "64x48", "xc:red"}, 0.5, {255, 0, 0}, 8},
        {"lime.jpg", {"-size", "40x64", "xc:lime", "-quality", "95"}, 0.5, {0, 255, 0}, 12},
        // Only the first frame of an animation becomes a page.
        {"blue-then-yellow.gif", {"-size", "64x64", "xc:blue", "xc:yellow", "-loop", "0"}, 0.5, {0, 0, 255}, 8},
        {"png-named.jpg", {"-size", "32x32", "xc:black"}, 0.5, {0, 0, 0}, 8},
        {"sixteen-bit.png", {"-size", "64x64", "xc:rgb(200,100,50)", "-define", "png:format=png48"}, 0.5,
         {200, 100, 50}, 8},
        // Printing inks, not screen colours: red stays clearly red.
        {"cmyk.jpg", {"-size", "64x64", "xc:red", "-colorspace", "CMYK"}, 0.5, {235, 30, 35}, 40},
        {"half-blue.png", {"-size", "64x64", "xc:rgba(0,0,255,0.5)"}, 0.5, {127, 127, 255}, 8},
        {"half-red-16.png", {"-size", "64x64", "xc:rgba(255,0,0,0.5)", "-define", "png:format=png64"}, 0.5,
         {255, 127, 127}, 8},
        // A transparent colour shows the white page: red on the left, white on the right.
        {"left-red.gif",
         {"-size", "64x64", "xc:white", "-fill", "red", "-draw", "rectangle 0,0 31,63", "-transparent", "white"}, 0.25,
         {255, 0, 0}, 8},
        {"right-clear.gif",
         {"-size", "64x64", "xc:white", "-fill", "red", "-draw", "rectangle 0,0 31,63", "-transparent", "white"}, 0.75,
         {255, 255, 255}, 8},
    };
    return cases;
}

// The case's image in `folder`; "png-named.jpg" is a PNG under a JPEG name.
inline std::filesystem::path MakeColourImage(const std::filesystem::path& folder, const ColourCase& c) {
    if (std::string(c.name) != "png-named.jpg") return MakeImage(folder / c.name, c.make);
    // ImageMagick would write a JPEG for this name; the PNG goes in under it.
    const std::filesystem::path png = MakeImage(folder / "png-named-source.png", c.make);
    std::filesystem::rename(png, folder / c.name);
    return folder / c.name;
}

// Every page of `pdf` shows its case's colour, in order.
inline void ExpectColourPages(const std::filesystem::path& pdf, const std::vector<ColourCase>& cases) {
    auto doc = LoadPdf(pdf);
    ASSERT_TRUE(doc) << pdf;
    ASSERT_EQ(doc->pages(), static_cast<int>(cases.size()));
    for (size_t i = 0; i < cases.size(); ++i) {
        const ColourCase& c = cases[i];
        SCOPED_TRACE(c.name);
        const Rgb got = SamplePage(*doc, static_cast<int>(i), c.x, 0.5);
        EXPECT_NEAR(got.r, c.want.r, c.tolerance);
        EXPECT_NEAR(got.g, c.want.g, c.tolerance);
        EXPECT_NEAR(got.b, c.want.b, c.tolerance);
    }
}

}  // namespace image2pdf_testing
