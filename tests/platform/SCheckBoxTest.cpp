#include "SCheckBox.h"

#include <gtest/gtest.h>

#include "KitTestApp.h"
#include "PaintTestPixels.h"
#include "SHostWnd.h"
#include "SRadioBox.h"

using namespace SOUI;
using paint_test::InkBounds;
using paint_test::ToPixel;
using testing_support::KitTestApp;

namespace {

const COLORREF kText = RGBA(0x10, 0x10, 0x10, 0xFF);

// Checks and radios sized to their content in a horizontal row, with and without a mark skin
// (a 16 x 10 frame; the drawn mark is the font size plus two).
const char kCheckBoxLayout[] =
    "<SOUI width='400' height='60'><root colorBkgnd='#FFFFFF' layout='hbox' interval='10'>"
    "<check name='chk' colorText='#101010'>保存</check>"
    "<radio name='rdo' colorText='#101010'>保存</radio>"
    "<check name='skinned' skin='mark' colorText='#101010' padding='3,0,5,0'>保存</check>"
    "<check name='bare' colorText='#101010'/>"
    "</root></SOUI>";

class CheckBoxTest : public ::testing::Test {
protected:
    CheckBoxTest() {
        paint_test::WriteSolidSkinLayout(kit, "chk", "mark", CSize(16, 10), RGBA(0x20, 0x80, 0x20, 0xFF), kCheckBoxLayout);
        EXPECT_NE(host.Create(nullptr, WS_POPUP, 0, 0, 0, 400, 60), nullptr);
        host.ShowWindow(SW_SHOWNORMAL);
    }

    KitTestApp kit;
    SHostWnd host{L"LAYOUT:chk"};
};

}  // namespace

TEST_F(CheckBoxTest, SizedToContentTheMarkTheGapAndTheWholeTextFit) {
    const struct {
        const wchar_t* name;
        int mark;     // width
        int markCy;
        int padding;  // left + right
    } kCases[] = {
        {L"chk", 14, 14, 0},
        {L"rdo", 14, 14, 0},
        {L"skinned", 16, 10, 8},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(testing::PrintToString(std::wstring(c.name)));
        SWindow* w = host.FindChildByName(c.name);
        ASSERT_NE(w, nullptr);
        const CSize text = w->MeasureText(L"保存");
        const CSize want(c.padding + c.mark + 4 + text.cx, std::max(c.markCy, text.cy));
        EXPECT_EQ(w->GetDesiredSize(-1, -1), want);
        EXPECT_EQ(w->GetWindowRect().Size(), want);
        // Drawn whole: the text's ink ends where its measured width does, no ellipsis cut.
        const CRect ink = InkBounds(host.RenderBackBuffer(), w->GetWindowRect(),
                                    [](uint32_t p) { return p == ToPixel(kText); });
        const CRect client = w->GetClientRect();
        EXPECT_GE(ink.left, client.left + c.mark + 4);
        EXPECT_LE(ink.right, client.right);
        EXPECT_GE(ink.right, client.right - 3);
    }
    // Without text: the mark alone, no gap.
    EXPECT_EQ(host.FindChildByName(L"bare")->GetDesiredSize(-1, -1), CSize(14, 14));
}
