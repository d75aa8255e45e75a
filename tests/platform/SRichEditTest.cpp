#include "SRichEdit.h"

#include <gtest/gtest.h>

#include <memory>
#include <utility>
#include <vector>

#include "KitTestApp.h"
#include "MessagePump.h"
#include "PaintTestPixels.h"
#include "SClipboard.h"
#include "SHostWnd.h"
#include "SRecordingClipboard.h"

using namespace SOUI;
using paint_test::ToPixel;
using testing_support::KitTestApp;

namespace {

// 12 px text: 6 px a character, 15 px a line. The edit's client starts at (10, 10) and is
// 200 px wide: "alpha beta gamma delta epsilon" [0, 30) over "zeta eta theta" [31, 45).
const char kLayout[] =
    "<SOUI width='300' height='200'><root colorBkgnd='#FFFFFF'>"
    "<richedit name='re' pos='10,10' size='200,100' multiLines='1' readOnly='1' font='size:12'/>"
    "<button name='other' pos='10,150' size='40,20'/>"
    "</root></SOUI>";
const wchar_t kText[] = L"alpha beta gamma delta epsilon zeta eta theta";

constexpr uint32_t kWhite = 0xFFFFFFFFu;

class SRichEditTest : public ::testing::Test {
protected:
    SRichEditTest() {
        SClipboard::Install(clipboard);
        kit.WriteRes("layout", "edit.xml", kLayout);
        EXPECT_NE(host.Create(), nullptr);
        edit = host.FindChildByName2<SRichEdit>(L"re");
        edit->SetWindowText(kText);
        win32::PumpPending();
    }
    ~SRichEditTest() override { SClipboard::Install(nullptr); }

    // A point just right of the boundary before `offset`, half-way down its line.
    CPoint At(int offset) const {
        const CPoint pt = edit->PosFromChar(offset);
        return CPoint(pt.x + 1, pt.y + 7);
    }
    void Mouse(UINT msg, const CPoint& pt, WPARAM keys = 0) { KitTestApp::PostMouse(host, msg, pt.x, pt.y, keys); }
    void Drag(int from, int to) {
        Mouse(WM_LBUTTONDOWN, At(from), MK_LBUTTON);
        Mouse(WM_MOUSEMOVE, At((from + to) / 2), MK_LBUTTON);
        Mouse(WM_MOUSEMOVE, At(to), MK_LBUTTON);
        Mouse(WM_LBUTTONUP, At(to));
    }
    void Keys(const std::vector<std::pair<UINT, WPARAM>>& keys) {
        for (const auto& k : keys) PostMessageW(host, k.first, k.second, 1);
        win32::PumpPending();
    }
    void CtrlKey(WPARAM vk) {
        Keys({{WM_KEYDOWN, VK_CONTROL}, {WM_KEYDOWN, vk}, {WM_KEYUP, vk}, {WM_KEYUP, VK_CONTROL}});
    }
    uint32_t Px(const CPoint& pt) { return SBitmap::GetPixel(host.RenderBackBuffer(), pt.x, pt.y); }

    std::shared_ptr<SRecordingClipboard> clipboard = std::make_shared<SRecordingClipboard>();
    KitTestApp kit;
    SHostWnd host{L"LAYOUT:edit"};
    SRichEdit* edit = nullptr;
};

}  // namespace

TEST_F(SRichEditTest, ADragSelectsFromThePressToTheReleaseInEitherDirection) {
    const struct {
        int from;
        int to;
        const wchar_t* selected;
    } kCases[] = {
        {6, 35, L"beta gamma delta epsilon zeta"},  // onto the wrapped line
        {35, 6, L"beta gamma delta epsilon zeta"},
        {11, 16, L"gamma"},
        {40, 40, L""},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.selected);
        Drag(c.from, c.to);
        EXPECT_EQ(edit->GetSelText(), c.selected);
        EXPECT_EQ(edit->GetTextModel().GetAnchor(), c.from);
        EXPECT_EQ(edit->GetTextModel().GetCaret(), c.to);
    }
    EXPECT_TRUE(edit->IsFocused());
    EXPECT_EQ(host.GetCapture(), 0u);
}

TEST_F(SRichEditTest, ShiftPressExtendsAndADoubleClickTakesAWord) {
    Drag(11, 11);
    Mouse(WM_LBUTTONDOWN, At(22), MK_LBUTTON | MK_SHIFT);
    Mouse(WM_LBUTTONUP, At(22), MK_SHIFT);
    EXPECT_EQ(edit->GetSelText(), L"gamma delta");

    Mouse(WM_LBUTTONDBLCLK, At(26), MK_LBUTTON);
    Mouse(WM_LBUTTONUP, At(26));
    EXPECT_EQ(edit->GetSelText(), L"epsilon");
    Mouse(WM_LBUTTONDBLCLK, At(37), MK_LBUTTON);  // on the wrapped line
    EXPECT_EQ(edit->GetSelText(), L"eta");
}

TEST_F(SRichEditTest, CtrlASelectsAllAndCtrlCCopiesTheSelection) {
    Drag(0, 0);
    CtrlKey('C');  // nothing selected: nothing copied
    EXPECT_TRUE(clipboard->GetCopies().empty());
    Keys({{WM_KEYDOWN, 'A'}, {WM_KEYUP, 'A'}});  // without Ctrl, just a key
    EXPECT_FALSE(edit->GetTextModel().HasSelection());

    CtrlKey('A');
    EXPECT_EQ(edit->GetSelText(), kText);
    CtrlKey('C');
    EXPECT_EQ(clipboard->GetCopies(), std::vector<SStringW>{kText});

    Drag(6, 10);
    Keys({{WM_KEYDOWN, VK_CONTROL}, {WM_KEYDOWN, 'C'}});
    EXPECT_EQ(clipboard->GetText(), L"beta");
    EXPECT_EQ(clipboard->GetCopies().size(), 2u);
}

TEST_F(SRichEditTest, AReadOnlyEditTakesCharactersAndChangesNothing) {
    Drag(0, 5);
    Keys({{WM_CHAR, L'x'}, {WM_CHAR, VK_BACK}, {WM_KEYDOWN, VK_DELETE}});
    EXPECT_EQ(edit->GetWindowText(), kText);
    EXPECT_EQ(edit->GetSelText(), L"alpha");
    // Arrows and characters are the edit's; Return, Tab and Esc stay the dialog's.
    EXPECT_EQ(edit->OnGetDlgCode(), SC_WANTARROWS | SC_WANTCHARS);
    EXPECT_TRUE(edit->IsFocusable());
}

TEST_F(SRichEditTest, TheSelectionShowsWhileTheEditHasTheFocus) {
    // The row above a line's glyph boxes: highlight where selected, white elsewhere.
    const CPoint inBeta(edit->PosFromChar(7).x, edit->PosFromChar(7).y);
    const CPoint inAlpha(edit->PosFromChar(1).x, edit->PosFromChar(1).y);
    Drag(6, 10);
    EXPECT_EQ(Px(inBeta), ToPixel(SRichEdit::kSelectionColor));
    EXPECT_EQ(Px(inAlpha), kWhite);
    EXPECT_NE(Px(CPoint(inAlpha.x, inAlpha.y + 5)), kWhite);  // the text itself

    const CRect other = host.FindChildByName(L"other")->GetWindowRect();
    KitTestApp::Click(host, other.left + 5, other.top + 5);
    EXPECT_FALSE(edit->IsFocused());
    EXPECT_EQ(Px(inBeta), kWhite);
    EXPECT_EQ(edit->GetSelText(), L"beta");  // kept, only not shown
}

TEST(SRichEditSizeTest, AnAutoSizedEditWrapsToTheWidthOffered) {
    KitTestApp kit;
    // 12 px, padding 2: "aaaa bbbb cccc" is 84 px on one line.
    const struct {
        const wchar_t* attrs;
        int offered;
        CSize want;
    } kCases[] = {
        {L"autoSize='1' multiLines='1'", -1, CSize(88, 19)},
        {L"autoSize='1' multiLines='1'", 64, CSize(58, 34)},   // "aaaa bbbb" / "cccc"
        {L"autoSize='1' multiLines='1'", 40, CSize(28, 49)},   // a word a line
        {L"autoSize='1' multiLines='1' wordWrap='0'", 40, CSize(88, 19)},
        {L"autoSize='1'", 40, CSize(88, 19)},                  // single-line
        {L"autoSize='1' multiLines='1' width='64'", -1, CSize(64, 34)},
        {L"multiLines='1'", 64, CSize(4, 19)},                 // not sized by its text
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.attrs);
        SWindow outer;
        const std::wstring xml = std::wstring(L"<richedit name='e' padding='2' font='size:12' ") + c.attrs + L"/>";
        ASSERT_TRUE(outer.CreateChildrenFromXml(xml.c_str()));
        SWindow* e = outer.FindChildByName(L"e");
        e->SetWindowText(L"aaaa bbbb cccc");
        EXPECT_EQ(e->GetDesiredSize(c.offered, -1), c.want);
    }
}

TEST(SRichEditSizeTest, TheContentIsNotTranslated) {
    KitTestApp kit;
    kit.WriteRes("lang", "en.xml", "<language><context name='text'><item src='确定' dst='OK'/></context></language>");
    ASSERT_TRUE(kit.app().LoadLanguage(L"LANG:en"));
    SWindow outer;
    ASSERT_TRUE(outer.CreateChildrenFromXml(L"<richedit name='e'/><text name='t'/>"));
    outer.SetAttribute(L"trCtx", L"text");
    for (const wchar_t* name : {L"e", L"t"}) outer.FindChildByName(name)->SetWindowText(L"确定");
    outer.SDispatchMessage(UM_SETLANGUAGE);
    EXPECT_EQ(outer.FindChildByName(L"t")->GetWindowText(), L"OK");  // a label is
    auto* e = outer.FindChildByName2<SRichEdit>(L"e");
    EXPECT_EQ(e->GetWindowText(), L"确定");
    EXPECT_EQ(e->GetTextModel().GetText(), L"确定");
}
