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
constexpr int kFirstRowY = 197;                       // the middle of the list's first row
constexpr int kFirstRowStartX = 766, kFirstRowRemoveX = 830;  // its first and last button
constexpr int kStatusLeft = 570, kStatusRight = 740;  // the status column
constexpr int kNameLeft = 30;                         // the name column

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
    ASSERT_TRUE(WaitLog("files loaded: module 10, 3 taken of 3")) << Log();
    ASSERT_TRUE(WaitWindowsBack(baseWindows, 30)) << "a dialog stayed after the drop";
    ASSERT_TRUE(WaitRowColour(*main, kThirdRowY, kStatusLeft, kStatusRight, kPendingBlue).has_value())
        << "the third row is not listed";

    // z.gif one up (the third row's name changes), then one PDF for the list (the rows' start
    // buttons go grey at the list's next tick), both by real clicks.
    const Shot thirdName(m_display, *main, kNameLeft, kThirdRowY - 10, 120, 20);
    ClickAt(m_display, *main, kThirdRowMoveUpX, kThirdRowY);
    ASSERT_TRUE(WaitChanged(*main, thirdName, kNameLeft, kThirdRowY - 10, 120, 20)) << "the row did not move up";
    const Shot startButton(m_display, *main, kFirstRowStartX - 8, kFirstRowY - 8, 16, 16);
    ClickAt(m_display, *main, kOnePdfBoxX, kOnePdfBoxY);
    ASSERT_TRUE(WaitChanged(*main, startButton, kFirstRowStartX - 8, kFirstRowY - 8, 16, 16))
        << "the rows' start buttons did not go grey for one PDF";
    ShotWhenPainted(*main, "image2pdf_ready.png");

    ClickAt(m_display, *main, kStartX, kStartY);
    ASSERT_TRUE(WaitFor([&] { return Log().find("run ended:") != std::string::npos; }, 120)) << Log();
    // The success box.
    const std::optional<Window> report = WaitBox(*main);
    ASSERT_TRUE(report.has_value()) << "no report";
    ShotWhenPainted(*report, "image2pdf_report.png");
    EXPECT_NE(Log().find("run ended: 1 succeeded, 0 failed, 0 cancelled"), std::string::npos) << Log();
    // Closed by its close button, top right.
    XWindowAttributes a{};
    XGetWindowAttributes(m_display, *report, &a);
    ClickAt(m_display, *report, a.width - kShadow - 20, kShadow + 20);
    ASSERT_TRUE(WaitWindowsBack(baseWindows, 10)) << "the report stayed";
    // Every row shows its success once the progress timer has ticked.
    for (int row = 0; row < 3; ++row) {
        SCOPED_TRACE(row);
        EXPECT_TRUE(
            WaitRowColour(*main, kFirstRowY + row * kRowHeight, kStatusLeft, kStatusRight, kSucceededGreen).has_value());
    }
    ShotWhenPainted(*main, "image2pdf_after.png");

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

// The pointer resting on a failed row (its image went after it was listed): its status shows the
// error's code and reason, its remove button its name.
TEST_F(Image2PdfProgramGuiTest, ThePointerRestingOnAFailedRowShowsTheTipsOfItsStatusAndButtons) {
    image2pdf_testing::MakeImage(In("gone.png"), {"-size", "60x40", "xc:red"});
    std::optional<Window> main;
    ASSERT_NO_FATAL_FAILURE(OpenPage(main, kImage2PdfCardButtonX));
    CheckTipsOfAGoneSourcesRow(*main, In("gone.png"),
                               {10, kDropX, kDropY, kStartX, kStartY, kFirstRowY, kStatusLeft, kStatusRight,
                                kFirstRowRemoveX, "image2pdf_remove_button_tip"});
}

// The report opens over a page that shows the batch's end.
TEST_F(Image2PdfProgramGuiTest, TheReportOpensOverTheFinalRows) {
    image2pdf_testing::MakeImage(In("a.png"), {"-size", "60x40", "xc:red"});
    image2pdf_testing::MakeImage(In("b.jpg"), {"-size", "60x40", "xc:blue"});
    std::optional<Window> main;
    ASSERT_NO_FATAL_FAILURE(OpenPage(main, kImage2PdfCardButtonX));
    CheckReportOverFinalRows(*main, {In("a.png"), In("b.jpg")},
                             {10, kDropX, kDropY, kStartX, kStartY, kFirstRowY, kStatusLeft, kStatusRight});
}

}  // namespace
