// The real program on the test's display: it starts to its main window, a home card's button and
// a module tab switch pages under real clicks, and a close through the window manager's delete
// request and the confirmation's OK ends it with 0, leaving no splash and no socket behind.

#include <gtest/gtest.h>

#include "ProgramUnderTest.h"
#include "TestOutput.h"

namespace {

using namespace program_testing;

constexpr int kShadow = 7;
// Client points of the layout at 96 DPI: the PDF card's start button, the module tabs' row.
constexpr int kPdfCardButtonX = kShadow + 40 + 2 * 226 + 103;
constexpr int kTabRowTop = kShadow + 41;
constexpr int kFirstTabLeft = kShadow + 16 + 96 + 33;
constexpr int kTabWidth = 112;

using ProgramGuiTest = ProgramFixture;

TEST_F(ProgramGuiTest, StartsSwitchesPagesAndClosesCleanly) {
    Start();
    std::optional<Window> main;
    const int foundY = WaitForHomePage(main, kPdfCardButtonX);
    ASSERT_TRUE(main.has_value()) << "no main window";
    ASSERT_GE(foundY, 0) << "home page not painted";
    {
        Shot home(m_display, *main);
        ASSERT_TRUE(home.SavePng(testing_support::TestOutputPath("program_home.png")));
    }

    // The PDF card's "开始转换": the module page with the PDF tab (first) checked.
    ClickAt(m_display, *main, kPdfCardButtonX, foundY + 12);
    const int underlineY = kTabRowTop + 46;
    const int pdfTabX = kFirstTabLeft + kTabWidth / 2;
    const int imageTabX = kFirstTabLeft + kTabWidth + kTabWidth / 2;
    ASSERT_TRUE(WaitFor(
        [&] {
            Shot shot(m_display, *main);
            return shot.Valid() && IsAccent(shot.At(pdfTabX, underlineY)) && !IsAccent(shot.At(imageTabX, underlineY));
        },
        10))
        << "the PDF card did not open the PDF page";
    {
        Shot pdf(m_display, *main);
        ASSERT_TRUE(pdf.SavePng(testing_support::TestOutputPath("program_module_pdf.png")));
    }

    // The image compression tab (second).
    ClickAt(m_display, *main, imageTabX, kTabRowTop + 24);
    ASSERT_TRUE(WaitFor(
        [&] {
            Shot shot(m_display, *main);
            return shot.Valid() && IsAccent(shot.At(imageTabX, underlineY)) && !IsAccent(shot.At(pdfTabX, underlineY));
        },
        10))
        << "the image tab did not switch the page";
    {
        Shot image(m_display, *main);
        ASSERT_TRUE(image.SavePng(testing_support::TestOutputPath("program_module_image.png")));
    }

    // The window manager's close request, then OK in the confirmation.
    SendDelete(m_display, *main);
    std::optional<Window> box;
    ASSERT_TRUE(WaitFor(
        [&] {
            box = FindWindow(m_display, [&](Window w, const XWindowAttributes& a) {
                return w != *main && a.width < kMainWidth;
            });
            return box.has_value();
        },
        10))
        << "no confirmation box" << [&] {
               std::string list;
               for (Window w : MappedTopLevels(m_display)) {
                   XWindowAttributes a{};
                   XGetWindowAttributes(m_display, w, &a);
                   list += " [" + WindowTitle(m_display, w) + " " + std::to_string(a.width) + "x" + std::to_string(a.height) + "]";
               }
               return list;
           }();
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    XWindowAttributes boxAttrs{};
    XGetWindowAttributes(m_display, *box, &boxAttrs);
    {
        Shot confirm(m_display, *box);
        ASSERT_TRUE(confirm.SavePng(testing_support::TestOutputPath("program_close_confirm.png")));
    }
    // "btn_ok": bottom right, 30 from the body's right and 20 from its bottom, 76 x 30.
    ClickAt(m_display, *box, boxAttrs.width - kShadow - 30 - 38, boxAttrs.height - kShadow - 20 - 15);

    const std::optional<int> code = WaitExit(20);
    ASSERT_TRUE(code.has_value()) << "the program did not end";
    EXPECT_EQ(*code, 0);
    EXPECT_TRUE(WaitFor([&] { return SplashProcesses(m_runtime.path() / "rt").empty(); }, 5)) << "a splash is left";
    std::vector<std::string> leftovers;
    for (const auto& entry : fs::directory_iterator(m_runtime.path() / "rt")) {
        if (entry.is_socket()) leftovers.push_back(entry.path().filename());
    }
    EXPECT_TRUE(leftovers.empty()) << leftovers.front();
}

}  // namespace
