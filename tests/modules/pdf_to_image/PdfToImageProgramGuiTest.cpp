// The PDF-to-image page in the real program, driven as a user drives it: a PDF dragged from a
// GTK window onto the page, its pages chosen in the page-selection dialog, PNG and a resolution
// picked, the batch started with real clicks; then the pictures, the untouched source and a
// clean exit are checked.

#include <set>
#include <string>
#include <vector>

#include "PageProgramFixture.h"
#include "PdfFixtures.h"
#include "PdfImageFixtures.h"

namespace {

using namespace program_testing;

// Window points of this page at 96 DPI (the window's 7-pixel shadow included): the PNG radio,
// the resolution combo, and the first row's page-selection button; then of the page-selection
// dialog (518 x 392 with its shadow): the odd/even radio and OK.
constexpr int kPngRadioX = 990, kFormatY = 160, kDpiComboX = 1080, kDpiComboY = 237;
constexpr int kFirstRowSelectX = 540, kFirstRowY = 197;
constexpr int kStatusLeft = 560, kStatusRight = 740;  // the status column
constexpr int kFirstRowRemoveX = 830;                 // the remove button, the last of the row
constexpr int kOddRadioX = 60, kOddRadioY = 217, kDialogOkX = 448, kDialogOkY = 350;

class PdfToImageProgramGuiTest : public PageProgramFixture {
protected:
    PdfToImageProgramGuiTest() : PageProgramFixture("pdf2image") {}
};

TEST_F(PdfToImageProgramGuiTest, AUserRendersTheOddPagesOfADroppedPdfAsPng) {
    ASSERT_TRUE(pdf_image_test::MakeUniformPdf(In("five pages.pdf"), 5, 200, 200));
    const std::string source = ReadAll(In("five pages.pdf"));

    std::optional<Window> main;
    ASSERT_NO_FATAL_FAILURE(OpenPage(main, CardButtonX(3)));
    const std::set<Window> baseWindows = Windows();
    ASSERT_NO_FATAL_FAILURE(DragOntoPage(*main, {In("five pages.pdf")}));
    ASSERT_TRUE(WaitWindowsBack(baseWindows, 30)) << "a dialog stayed after the drop";
    ASSERT_TRUE(WaitFor([&] { return Log().find("files loaded: module 9, 1 taken of 1") != std::string::npos; }, 30))
        << Log();
    ASSERT_TRUE(WaitWindowsBack(baseWindows, 30)) << "the loading dialog stayed";
    ASSERT_TRUE(WaitRowColour(*main, kFirstRowY, kStatusLeft, kStatusRight, kPendingBlue).has_value())
        << "the row is not listed";
    ShotWhenPainted(*main, "pdf2image_listed.png");

    // The row's page-selection button opens the dialog; "仅选择 奇数 页", then OK.
    ClickAt(m_display, *main, kFirstRowSelectX, kFirstRowY);
    // The dialog, not the mask a modal dialog lays over the main window.
    const std::optional<Window> dialog = WaitBox(*main, 518, 392, 10);
    if (!dialog) Screenshot(*main, "pdf2image_no_dialog.png");
    ASSERT_TRUE(dialog.has_value()) << "no page-selection dialog";
    ASSERT_TRUE(WaitPainted(*dialog)) << "the page-selection dialog did not settle";
    // The radio's circle sits left of its label, where the click lands.
    const Shot allPages(m_display, *dialog, kOddRadioX - 30, kOddRadioY - 8, 40, 16);
    ClickAt(m_display, *dialog, kOddRadioX, kOddRadioY);
    ASSERT_TRUE(WaitChanged(*dialog, allPages, kOddRadioX - 30, kOddRadioY - 8, 40, 16)) << "the odd radio was not checked";
    ShotWhenPainted(*dialog, "pdf2image_select_pages.png");
    ClickAt(m_display, *dialog, kDialogOkX, kDialogOkY);
    ASSERT_TRUE(WaitWindowsBack(baseWindows, 10)) << "the dialog stayed";

    // PNG, and "普通品质（100%）", the second of the resolution combo's five items.
    ClickAt(m_display, *main, kPngRadioX, kFormatY);
    std::optional<Window> dropDown = PickInCombo(*main, kDpiComboX, kDpiComboY, 1, 5, baseWindows,
                                                 "pdf2image_dpi_dropdown.png");
    ASSERT_TRUE(dropDown.has_value()) << "the resolution combo did not open";
    ASSERT_TRUE(WaitWindowsBack(baseWindows, 5));
    ShotWhenPainted(*main, "pdf2image_ready.png");

    ClickAt(m_display, *main, kStartX, kStartY);
    ASSERT_TRUE(WaitFor([&] { return Log().find("run ended:") != std::string::npos; }, 60)) << Log();
    EXPECT_NE(Log().find("run ended: 1 succeeded, 0 failed, 0 cancelled"), std::string::npos) << Log();
    // The success box (not the mask over the main window); closed by its window manager's close.
    const std::optional<Window> report = WaitBox(*main, 0, 0, 10);
    EXPECT_TRUE(report.has_value()) << "no success box";
    if (report.has_value()) {
        ShotWhenPainted(*report, "pdf2image_report.png");
        SendDelete(m_display, *report);
    }
    ASSERT_TRUE(WaitWindowsBack(baseWindows, 10)) << "the report stayed";
    // The row shows its end once the progress timer has ticked.
    EXPECT_TRUE(WaitRowColour(*main, kFirstRowY, kStatusLeft, kStatusRight, kSucceededGreen).has_value())
        << "the row does not show its success";
    ShotWhenPainted(*main, "pdf2image_after.png");

    // Pages 1, 3 and 5 at 96 dpi in the PDF's own folder next to it (inside the product folder
    // when the settings ask for it).
    std::vector<fs::path> pictures;
    for (const auto& entry : fs::recursive_directory_iterator(m_root / "in")) {
        if (entry.is_regular_file() && entry.path().extension() != ".pdf") pictures.push_back(entry.path());
    }
    std::set<std::string> names;
    for (const fs::path& picture : pictures) {
        names.insert(picture.filename().string());
        EXPECT_EQ(picture.parent_path().filename(), "five pages") << picture;
        const pdf_image_test::ImageFacts facts = pdf_image_test::ReadImageFacts(picture);
        EXPECT_EQ(facts.format, "png") << picture;
        EXPECT_NEAR(facts.width, 200 * 96 / 72, 1) << picture;
        EXPECT_NEAR(facts.dpiX, 96, 0.5) << picture;
    }
    EXPECT_EQ(names, (std::set<std::string>{"1.png", "3.png", "5.png"}));
    EXPECT_EQ(ReadAll(In("five pages.pdf")), source);

    const std::optional<int> code = CloseAndConfirm(*main);
    ASSERT_TRUE(code.has_value()) << "the program did not end";
    EXPECT_EQ(*code, 0);
}

// The pointer resting on a failed row (its PDF went after it was listed): its status shows the
// error's code and reason, its remove button its name.
TEST_F(PdfToImageProgramGuiTest, ThePointerRestingOnAFailedRowShowsTheTipsOfItsStatusAndButtons) {
    ASSERT_TRUE(pdf_image_test::MakeUniformPdf(In("gone.pdf"), 1, 200, 200));
    std::optional<Window> main;
    ASSERT_NO_FATAL_FAILURE(OpenPage(main, CardButtonX(3)));
    CheckTipsOfAGoneSourcesRow(*main, In("gone.pdf"),
                               {9, kDropX, kDropY, kStartX, kStartY, kFirstRowY, kStatusLeft, kStatusRight,
                                kFirstRowRemoveX, "pdf2image_remove_button_tip"});
}

// The report opens over a page that shows the batch's end.
TEST_F(PdfToImageProgramGuiTest, TheReportOpensOverTheFinalRows) {
    ASSERT_TRUE(pdf_image_test::MakeUniformPdf(In("a.pdf"), 2, 200, 200));
    ASSERT_TRUE(pdf_image_test::MakeUniformPdf(In("b.pdf"), 1, 200, 200));
    std::optional<Window> main;
    ASSERT_NO_FATAL_FAILURE(OpenPage(main, CardButtonX(3)));
    CheckReportOverFinalRows(*main, {In("a.pdf"), In("b.pdf")},
                             {9, kDropX, kDropY, kStartX, kStartY, kFirstRowY, kStatusLeft, kStatusRight});
}

// Closing at once after the start: under the close question the page's total goes on moving.
TEST_F(PdfToImageProgramGuiTest, TheTotalMovesUnderTheCloseQuestion) {
    ASSERT_TRUE(pdf_fixtures::MakeLongPdf(In("long.pdf"), 40));
    std::optional<Window> main;
    ASSERT_NO_FATAL_FAILURE(OpenPage(main, CardButtonX(3)));
    CheckTheTotalMovesUnderTheCloseQuestion(*main, {In("long.pdf")},
                                            {9, kDropX, kDropY, kStartX, kStartY, kFirstRowY, kStatusLeft, kStatusRight});
}

}  // namespace
