// The images-to-PDF page in the real program, driven as a user drives it: images dragged from a
// GTK window onto the page, a row moved up and the one-PDF option ticked with real clicks, the
// batch started and the report closed by a click; then the merged PDF's pages are read back.

#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "ImagePdfFixtures.h"
#include "PageProgramFixture.h"

namespace {

using namespace program_testing;
using image2pdf_testing::LoadPdf;
using image2pdf_testing::Rgb;
using image2pdf_testing::SamplePage;

// Window points of the layout at 96 DPI (the window's shadow included).
constexpr int kImage2PdfCardButtonX = CardButtonX(4);
constexpr int kThirdRowMoveUpX = 502, kThirdRowY = 285;
constexpr int kOnePdfBoxX = 905, kOnePdfBoxY = 209;

class Image2PdfProgramGuiTest : public PageProgramFixture {
protected:
    Image2PdfProgramGuiTest() : PageProgramFixture("image2pdf") {}
};

TEST_F(Image2PdfProgramGuiTest, AUserMergesReorderedImagesIntoOnePdf) {
    for (const auto& [name, colour] : std::vector<std::pair<std::string, std::string>>{
             {"x.png", "red"}, {"y.jpg", "blue"}, {"z.gif", "lime"}}) {
        image2pdf_testing::MakeImage(In(name), {"-size", "60x40", "xc:" + colour});
    }
    std::optional<Window> main;
    ASSERT_NO_FATAL_FAILURE(OpenPage(main, kImage2PdfCardButtonX));
    const std::set<Window> baseWindows = Windows();
    ASSERT_NO_FATAL_FAILURE(DragOntoPage(*main, {In("x.png"), In("y.jpg"), In("z.gif")}));
    ASSERT_TRUE(WaitWindowsBack(baseWindows, 30)) << "a dialog stayed after the drop";
    std::this_thread::sleep_for(std::chrono::milliseconds(500));

    // z.gif one up, then one PDF for the list, both by real clicks.
    ClickAt(m_display, *main, kThirdRowMoveUpX, kThirdRowY);
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    ClickAt(m_display, *main, kOnePdfBoxX, kOnePdfBoxY);
    std::this_thread::sleep_for(std::chrono::milliseconds(1500));  // a tick of the list's timer
    Screenshot(*main, "image2pdf_ready.png");

    ClickAt(m_display, *main, kStartX, kStartY);
    ASSERT_TRUE(WaitFor([&] { return Log().find("run ended:") != std::string::npos; }, 120)) << Log();
    // The success box (the mask a modal box lays over the main window is as large as it).
    std::optional<Window> report;
    ASSERT_TRUE(WaitFor(
        [&] {
            report = FindWindow(m_display, [&](Window w, const XWindowAttributes& a) {
                return w != *main && a.c_class == InputOutput && a.width > 20 && a.width < 900;
            });
            return report.has_value();
        },
        15))
        << "no report";
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    Screenshot(*report, "image2pdf_report.png");
    EXPECT_NE(Log().find("run ended: 1 succeeded, 0 failed, 0 cancelled"), std::string::npos) << Log();
    // Closed by its close button, top right.
    XWindowAttributes a{};
    XGetWindowAttributes(m_display, *report, &a);
    ClickAt(m_display, *report, a.width - kShadow - 20, kShadow + 20);
    ASSERT_TRUE(WaitWindowsBack(baseWindows, 10)) << "the report stayed";
    std::this_thread::sleep_for(std::chrono::milliseconds(1500));
    Screenshot(*main, "image2pdf_after.png");

    // One PDF beside the first image (in the product sub-folder, which a new settings file
    // switches on), its pages in the new order: red, lime, blue.
    const fs::path output = m_root / "in" / "PelloraRODiver" / "x_合并.pdf";
    auto doc = LoadPdf(output);
    ASSERT_TRUE(doc) << "no merged PDF\n" << Log();
    ASSERT_EQ(doc->pages(), 3);
    const Rgb want[] = {{255, 0, 0}, {0, 255, 0}, {0, 0, 255}};
    for (int page = 0; page < 3; ++page) {
        SCOPED_TRACE(page);
        const Rgb got = SamplePage(*doc, page, 0.5, 0.5);
        EXPECT_NEAR(got.r, want[page].r, 16);
        EXPECT_NEAR(got.g, want[page].g, 16);
        EXPECT_NEAR(got.b, want[page].b, 16);
    }
    // Nothing else was written; the temporary folder is empty again.
    std::set<std::string> inFolder;
    for (const auto& entry : fs::directory_iterator(m_root / "in")) inFolder.insert(entry.path().filename());
    EXPECT_EQ(inFolder, (std::set<std::string>{"x.png", "y.jpg", "z.gif", "PelloraRODiver"}));
    EXPECT_EQ(std::distance(fs::directory_iterator(output.parent_path()), fs::directory_iterator()), 1);
    const fs::path temp = m_data.path() / "ZoVIRAzovezidEr" / "temp";
    std::error_code error;
    EXPECT_TRUE(!fs::exists(temp, error) || fs::is_empty(temp, error));

    const std::optional<int> code = CloseAndConfirm(*main);
    ASSERT_TRUE(code.has_value()) << "the program did not end";
    EXPECT_EQ(*code, 0);
}

}  // namespace
