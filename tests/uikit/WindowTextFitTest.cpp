#include "WindowTextFit.h"

#include <gtest/gtest.h>

#include <string>

#include "KitTestApp.h"

using SOUI::CRect;
using SOUI::CSize;
using SOUI::SStringW;
using SOUI::SWindow;

namespace {

// The fixed measurer: at 12 px a narrow character is 6 px wide, a wide one 12, a line 15 px
// high; "..." is 18 px.
const std::wstring kAlphabet = L"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789_-+=()!@";

// One child `xml` named "w" in a parent of 1000 x 100, laid out.
class Fixture {
public:
    explicit Fixture(const wchar_t* xml) {
        EXPECT_TRUE(m_outer.CreateChildrenFromXml(xml));
        m_outer.Move(CRect(0, 0, 1000, 100));
    }
    SWindow* W() { return m_outer.FindChildByName(L"w"); }

private:
    SWindow m_outer;
};

}  // namespace

TEST(WindowTextFitTest, MeasuringUsesTheWindowsOwnFormatWithoutItsAlignment) {
    uikit_testing::KitTestApp kit;
    const struct {
        const wchar_t* xml;
        const wchar_t* text;
        CSize want;
    } kCases[] = {
        {L"<text name='w' font='size:12' align='center' valign='bottom'/>", L"abcd", CSize(24, 15)},
        {L"<text name='w' font='size:14'/>", L"确定", CSize(28, 18)},
        {L"<text name='w' font='size:12'/>", L"ab\nabcd", CSize(42, 15)},  // single line: the feed is a space
        {L"<text name='w' font='size:12' multiLines='1' size='30,30'/>", L"ab\nabcd", CSize(24, 30)},
        // Wrapping formats wrap only at 10000 px, whatever the window's own width.
        {L"<text name='w' font='size:12' multiLines='1' size='30,30'/>", L"aaaa bbbb cccc", CSize(84, 15)},
        {L"<edit name='w' font='size:14' multiLines='1' autoSize='1' size='50,20' padding='5'/>", L"aaaa bbbb",
         CSize(63, 18)},
        {L"<text name='w'/>", L"", CSize(0, 0)},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.xml);
        Fixture f(c.xml);
        EXPECT_EQ(SOUI::MeasureWindowText(f.W(), c.text), c.want);
    }
    EXPECT_EQ(SOUI::MeasureWindowText(nullptr, L"abc"), CSize(0, 0));
}

TEST(WindowTextFitTest, TheMiddleMakesWayForThreeDotsAtTheExactBoundaries) {
    uikit_testing::KitTestApp kit;
    const std::wstring name420 = kAlphabet;               // 70 characters, 420 px
    const std::wstring name300 = kAlphabet.substr(0, 50);  // 300 px
    const struct {
        const char* what;
        const wchar_t* size;
        std::wstring text;
        std::wstring want;
    } kCases[] = {
        // (300 - 18) / 2 = 141: 23 characters (138 px) at each end.
        {"420 px in 300", L"300,20", name420, name420.substr(0, 23) + L"..." + name420.substr(70 - 23)},
        {"padding is not room", L"310,20' padding='4,0,6,0", name420,
         name420.substr(0, 23) + L"..." + name420.substr(70 - 23)},
        {"exactly as wide is shortened", L"300,20", name300, name300.substr(0, 23) + L"..." + name300.substr(50 - 23)},
        {"a pixel more room keeps it", L"301,20", name300, name300},
        {"narrower than the dots", L"17,20", name300, L""},
        {"just the dots", L"18,20", name300, L"..."},
        {"wide characters", L"60,20", L"确定取消保存", L"确...存"},  // half 21: one 12 px character each
        {"empty stays empty", L"60,20", L"", L""},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.what);
        const std::wstring xml = L"<text name='w' font='size:12' size='" + std::wstring(c.size) + L"'/>";
        Fixture f(xml.c_str());
        EXPECT_EQ(SOUI::EllipsizeTextMiddle(c.text, f.W()), c.want);
    }
    EXPECT_EQ(SOUI::EllipsizeTextMiddle(L"abc", nullptr), L"abc");
}
