/*
 * Checks the layout engine from attribute strings to final pixel rectangles. Most placement rules
 * sit in one table: a helper builds a small window tree from XML, sets the scale, moves the outer
 * window and returns the rectangle of the child named "t". Further tests cover which branches are
 * laid out again after a change, unit rounding, rejected positions, the fixed text measurer and
 * scrolling. The last one loads the embedded layouts and looks for placement errors in the log.
 */
#include "SLayout.h"

#include <gtest/gtest.h>

#include "KitTestApp.h"
#include "SFixedTextMeasurer.h"
#include "SHostWnd.h"
#include "SResProviderPE.h"
#include "SScrollView.h"
#include "SWindow.h"

using namespace SOUI;
using testing_support::KitTestApp;

namespace {

// Lays `children` out in a 400 x 300 parent with `parentAttrs` at `scale`; the rectangle of
// the child named "t".
CRect LayOut(const std::wstring& parentAttrs, const std::wstring& children, int scale) {
    SWindow outer;
    // The parent is anchored to all four edges, so it fills the outer window and the cases can
    // count on 400 x 300.
    const std::wstring xml = L"<window name='parent' pos='0,0,-0,-0' " + parentAttrs + L">" + children + L"</window>";
    EXPECT_TRUE(outer.CreateChildrenFromXml(xml.c_str()));
    // The scale is set before the move, so that the layout which the move causes already uses it.
    outer.SSendMessage(UM_SETSCALE, static_cast<WPARAM>(scale));
    outer.Move(CRect(0, 0, 400, 300));
    SWindow* t = outer.FindChildByName(L"t");
    EXPECT_NE(t, nullptr);
    // A missing child is reported above; the empty rectangle lets the remaining cases run instead
    // of reading through null.
    return t != nullptr ? t->GetWindowRect() : CRect();
}

// One row of the table. The scale is a percentage, so 150 turns 10 units into 15 pixels, and the
// wanted rectangle is in pixels of the outer window.
struct LayoutCase {
    const wchar_t* what;
    const wchar_t* parent;
    const wchar_t* children;
    int scale;
    CRect want;
};

// A negative coordinate counts back from the far edge: -10 at 150 gives 400 - 15 = 385. "[5"
// starts 5 after the previous visible sibling: 10 + 50 + 5 = 65. Start and size are rounded
// separately: 29 and @1 at 150 give 44 and 2, so the bottom is 46. Weights share what fixed
// children and intervals leave: 400 - 9 - 2 = 389 splits into 194 and 195, so the second child
// spans 195 to 390. Narrow text at 12 px takes 6 px a character, which makes "abcd" 24 wide.
const LayoutCase kCases[] = {
    {L"plain anchors", L"", L"<window name='t' pos='10,20' size='30,40'/>", 100, {10, 20, 40, 60}},
    {L"plain anchors scaled", L"", L"<window name='t' pos='10,20' size='30,40'/>", 150, {15, 30, 60, 90}},
    {L"pixels do not scale", L"", L"<window name='t' pos='10px,20px' size='30px,40px'/>", 150, {10, 20, 40, 60}},
    {L"far edges", L"", L"<window name='t' pos='10,20,-10,-20'/>", 100, {10, 20, 390, 280}},
    {L"far edges scaled", L"", L"<window name='t' pos='10,20,-10,-20'/>", 150, {15, 30, 385, 270}},
    {L"percent", L"", L"<window name='t' pos='%50,%25' size='10,10'/>", 100, {200, 75, 210, 85}},
    {L"percent box", L"", L"<window name='t' pos='%10,%10,%90,%90'/>", 150, {40, 30, 360, 270}},
    {L"centre", L"", L"<window name='t' pos='|-5,|0' size='10,10'/>", 100, {195, 150, 205, 160}},
    {L"centred by offset", L"", L"<window name='t' pos='|0,|0' offset='-0.5,-0.5' size='20,10'/>", 100,
     {190, 145, 210, 155}},
    {L"after previous sibling", L"", L"<window pos='10,10' size='50,20'/><window name='t' pos='[5,10' size='10,10'/>",
     100, {65, 10, 75, 20}},
    {L"below previous sibling", L"", L"<window pos='10,10' size='50,20'/><window name='t' pos='0,[4' size='10,10'/>",
     150, {0, 51, 15, 66}},
    {L"hidden sibling is skipped", L"",
     L"<window pos='10,10' size='50,20'/><window pos='100,0' size='5,5' visible='0'/>"
     L"<window name='t' pos='[5,0' size='10,10'/>",
     100, {65, 0, 75, 10}},
    {L"match parent", L"padding='10'", L"<window name='t' size='-2,-2'/>", 100, {10, 10, 390, 290}},
    {L"fill inside padding", L"padding='10,20'", L"<window name='t' pos='0,0,-0,-0'/>", 150, {15, 30, 385, 270}},
    // "@N" at the end coordinates: a size of N from the start coordinate.
    {L"a band of a size below the top", L"", L"<window name='t' pos='0,1,-0,@28'/>", 100, {0, 1, 400, 29}},
    {L"a rule of a size scaled", L"", L"<window name='t' pos='0,29,-0,@1'/>", 150, {0, 44, 400, 46}},
    {L"both sizes", L"", L"<window name='t' pos='10,20,@30,@40'/>", 150, {15, 30, 60, 90}},
    {L"sizes from far and centre starts", L"", L"<window name='t' pos='-50,|-5,@20,@10'/>", 100,
     {350, 145, 370, 155}},
    {L"a size after the previous sibling", L"",
     L"<window pos='10,10' size='50,20'/><window name='t' pos='[5,0,@10,[4'/>", 100, {65, 0, 75, 34}},
    {L"a size of nothing", L"", L"<window name='t' pos='7,8,@0,@0'/>", 100, {7, 8, 7, 8}},
    {L"content sized text", L"", L"<text name='t' text='abcd'/>", 100, {0, 0, 24, 15}},
    {L"content sized text scaled", L"", L"<text name='t' text='abcd'/>", 150, {0, 0, 36, 23}},
    {L"content sized wide text", L"", L"<text name='t' font='size:10'>确定ab</text>", 100, {0, 0, 30, 13}},
    {L"content sized two lines", L"", L"<text name='t' padding='1'>ab\nabcd</text>", 100, {0, 0, 26, 32}},
    {L"minimum size raises a small content", L"", L"<text name='t' minSize='76,30'>ab</text>", 150,
     {0, 0, 114, 45}},
    {L"minimum size under a large content", L"", L"<text name='t' minWidth='10'>abcd</text>", 100, {0, 0, 24, 15}},
    {L"fixed size beats the minimum", L"", L"<window name='t' size='20,10' minSize='76,30'/>", 100, {0, 0, 20, 10}},
    {L"a fixed width measures its children in it", L"layout='hbox'",
     L"<window name='t' width='60' layout='vbox'><text multiLines='1'>aaaa bbbb cccc</text></window>", 100,
     {0, 0, 60, 30}},
    {L"minimum in a box", L"layout='hbox'", L"<text name='t' minHeight='40' padding='2'>ab</text>", 100,
     {0, 0, 16, 40}},
    {L"vbox weight takes the rest", L"layout='vbox'",
     L"<window size='-2,50'/><window name='t' size='-2,0' weight='1'/><window size='-2,30'/>", 100, {0, 50, 400, 270}},
    {L"vbox weights share", L"layout='vbox'", L"<window size='-2,0' weight='1'/><window name='t' size='-2,0' weight='3'/>",
     100, {0, 75, 400, 300}},
    // 400 / 3 leaves a pixel over: the last weighted child takes it, so the row still ends at 400.
    {L"uneven weights: a middle child gets its share only", L"layout='hbox'",
     L"<window size='-2,-2' weight='1'/><window name='t' size='-2,-2' weight='1'/><window size='-2,-2' weight='1'/>",
     100, {133, 0, 266, 300}},
    {L"uneven weights: the last child takes the leftover pixel", L"layout='hbox'",
     L"<window size='-2,-2' weight='1'/><window size='-2,-2' weight='1'/><window name='t' size='-2,-2' weight='1'/>",
     100, {266, 0, 400, 300}},
    {L"uneven weights: the leftover goes to the last, not the heaviest", L"layout='hbox'",
     L"<window name='t' size='-2,-2' weight='2'/><window size='-2,-2' weight='1'/>", 100, {0, 0, 266, 300}},
    {L"uneven weights before a fixed child", L"layout='hbox' interval='1'",
     L"<window size='-2,-2' weight='1'/><window name='t' size='-2,-2' weight='1'/><window size='9,-2'/>", 100,
     {195, 0, 390, 300}},
    {L"hbox interval and extend", L"layout='hbox' interval='10'",
     L"<window size='100,-2'/><window name='t' size='50,20' extend='5,5,5,5'/>", 100, {115, 5, 165, 25}},
    {L"hbox interval and extend scaled", L"layout='hbox' interval='10'",
     L"<window size='100,-2'/><window name='t' size='50,20' extend='5,5,5,5'/>", 150, {173, 8, 248, 38}},
    {L"vbox gravity centre", L"layout='vbox' gravity='center'", L"<window name='t' size='100,20'/>", 100,
     {150, 0, 250, 20}},
    {L"child gravity wins", L"layout='vbox' gravity='center'", L"<window name='t' size='100,20' layout_gravity='right'/>",
     100, {300, 0, 400, 20}},
    {L"hbox gravity bottom", L"layout='hbox' gravity='bottom'", L"<window name='t' size='10,20'/>", 100,
     {0, 280, 10, 300}},
    {L"stretch spacer", L"layout='hbox'", L"<window size='50,-2'/><stretch/><window name='t' size='50,-2'/>", 100,
     {350, 0, 400, 300}},
    {L"box padding", L"layout='vbox' padding='4'", L"<window name='t' size='-2,10'/>", 100, {4, 4, 396, 14}},
    {L"box sized to content", L"",
     L"<window name='t' layout='vbox' interval='2'><window size='30,10'/><window size='50,20'/></window>", 100,
     {0, 0, 50, 32}},
    {L"anchored content", L"", L"<window name='t' padding='5'><window pos='10,10' size='20,20'/></window>", 100,
     {0, 0, 40, 40}},
    {L"scroll view content", L"",
     L"<scrollview size='-2,-2' viewSize='-1,1000'><window name='t' pos='0,-100' size='10,10'/></scrollview>", 100,
     {0, 900, 10, 910}},
};

// Counts how often it lays its children out.
class CountingWindow : public SWindow {
public:
    int layouts = 0;

protected:
    void OnRelayout(const CRect& rc) override {
        ++layouts;
        // The base call does the real work; without it the children would not be placed and the
        // counts below would mean nothing.
        SWindow::OnRelayout(rc);
    }
};

}  // namespace

TEST(SLayoutTest, PositionsAndSizesGiveTheseRectangles) {
    KitTestApp kit;
    for (const LayoutCase& c : kCases) {
        SCOPED_TRACE(c.what);
        // Every case builds its own window tree, so no layout state carries over from one row to
        // the next.
        const CRect got = LayOut(c.parent, c.children, c.scale);
        EXPECT_EQ(got, c.want) << "got " << got.left << "," << got.top << "," << got.right << "," << got.bottom;
    }
}

TEST(SLayoutTest, AChangedTextLaysOutItsOwnBranchOnlyAndStillMovesItsSiblings) {
    KitTestApp kit;
    SWindow outer;
    ASSERT_TRUE(outer.CreateChildrenFromXml(
        L"<window pos='0,0' size='-2,20' layout='hbox'><text name='t' text='ab'/><window name='after' size='10,10'/>"
        L"</window>"));
    auto* other = new CountingWindow;
    auto* inner = new CountingWindow;
    other->SetAttribute(L"pos", L"0,40,100,80", FALSE);
    // The inner window fills the other one, so its count shows whether a layout went down into
    // that branch.
    inner->SetAttribute(L"pos", L"0,0,-0,-0", FALSE);
    outer.InsertChild(other);
    other->InsertChild(inner);
    const CRect all(0, 0, 400, 300);
    outer.Move(all);
    // Two characters of 6 px put the next window at 12.
    ASSERT_EQ(outer.FindChildByName(L"after")->GetWindowRect().left, 12);
    ASSERT_EQ(other->layouts, 1);

    // A longer text moves the next window; the branch that keeps its place is left alone.
    outer.FindChildByName(L"t")->SetWindowText(L"abcdef");
    // The same rectangle as before, so nothing but the marks left by the text change can cause
    // work. Six characters move the neighbour to 36, while both counters stay at 1.
    outer.Move(all);
    EXPECT_EQ(outer.FindChildByName(L"after")->GetWindowRect().left, 36);
    EXPECT_EQ(other->layouts, 1);
    EXPECT_EQ(inner->layouts, 1);

    // A branch shown again is laid out whole.
    other->SetVisible(FALSE);
    // Becoming visible marks the whole branch, so its child is laid out too although neither
    // rectangle changed.
    other->SetVisible(TRUE);
    outer.Move(all);
    EXPECT_EQ(other->layouts, 2);
    EXPECT_EQ(inner->layouts, 2);

    // A new rectangle lays out again, whatever was marked.
    outer.Move(CRect(0, 0, 300, 200));
    EXPECT_EQ(other->layouts, 2);  // anchored top-left with a fixed size: it keeps its place
    inner->SetAttribute(L"padding", L"1", FALSE);
    // The outer rectangle is unchanged again; this time the padding set on the inner window is
    // what makes it lay out once more.
    outer.Move(CRect(0, 0, 300, 200));
    EXPECT_EQ(inner->layouts, 3);
}

TEST(SLayoutTest, DpBecomePixelsRoundedHalfAway) {
    const struct {
        float dp;
        int scale;
        int px;
    } kCases[] = {{10, 100, 10}, {10, 125, 13}, {10, 150, 15}, {5, 150, 8}, {3, 150, 5}, {1, 125, 1}, {7, 175, 12},
                  {0, 300, 0}};
    for (const auto& c : kCases) {
        // Packs both inputs into one number for the failure message: 10 at 125 shows as 10125.
        SCOPED_TRACE(c.dp * 1000 + c.scale);
        EXPECT_EQ(SLayoutSize::DpToPx(c.dp, c.scale), c.px);
    }
}

TEST(SLayoutTest, BadPositionsAreRejectedLoggedAndLeaveTheOldOne) {
    KitTestApp kit;
    SWindow w;
    ASSERT_EQ(w.SetAttribute(L"pos", L"1,2"), S_OK);
    // A position has two or four coordinates, so one, three and five are refused, as are unknown
    // prefixes, missing numbers, doubled signs and an empty string.
    const wchar_t* kBad[] = {L"{1,2", L"]1,2", L"@1,2", L"1,2,3", L"1", L"a,b", L"1,2,3,4,5", L"--1,2", L"%,2", L"",
                             // a size stands only at the end coordinates, and is a plain length
                             L"@1,2,3,4", L"1,@2,3,4", L"1,2,@-3,4", L"1,2,@,4", L"1,2,@%3,4", L"1,2,3,@|4"};
    for (const wchar_t* bad : kBad) {
        SCOPED_TRACE(bad);
        // Cleared for every value, so that the message found below belongs to this one and not to
        // an earlier failure.
        kit.log.clear();
        EXPECT_EQ(w.SetAttribute(L"pos", bad), E_FAIL);
        EXPECT_TRUE(kit.LogContains(L"bad value"));
    }
    // Nothing is stored halfway: even "1,2,3,@|4", whose first three parts are fine, leaves the
    // two coordinates set at the start.
    EXPECT_EQ(w.GetLayoutParam()->nPosCount, 2);
    EXPECT_EQ(w.GetLayoutParam()->pos[0].value.fSize, 1.0f);
}

TEST(SLayoutTest, FixedMeasurerAdvancesHalfForNarrowAndFullForWideCharacters) {
    SFixedTextMeasurer m;
    const struct {
        const wchar_t* text;
        int px;
        int width;
        // Half a size is rounded up per character: at 13 px a narrow one takes 7, so three take
        // 21, and at 9 px "a确" takes 5 + 9 = 14. The height is 1.25 times the size, rounded: 13
        // gives 16. Empty text has no width but keeps the line height.
        int height;
    } kCases[] = {{L"abc", 12, 18, 15}, {L"abc", 13, 21, 16}, {L"确定", 12, 24, 15}, {L"a确", 9, 14, 11}, {L"", 12, 0, 15}};
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.text);
        const CSize s = m.MeasureLine(c.text, c.px);
        EXPECT_EQ(s.cx, c.width);
        EXPECT_EQ(s.cy, c.height);
    }
}

TEST(SLayoutTest, ScrollOriginMovesTheViewWithinItsRange) {
    KitTestApp kit;
    SWindow outer;
    ASSERT_TRUE(outer.CreateChildrenFromXml(
        L"<scrollview name='sv' size='-2,-2' viewSize='600,1000'><window name='t' pos='0,0' size='10,10'/></scrollview>"));
    outer.Move(CRect(0, 0, 400, 300));
    auto* sv = outer.FindChildByName2<SScrollView>(L"sv");
    EXPECT_EQ(sv->GetViewSize(), CSize(600, 1000));
    // Both bars show and take 12 px each: the client is 388 x 288.
    sv->SetViewOrigin(CPoint(50, 2000));
    // The lowest origin that still fills the client is 1000 - 288 = 712, so 2000 is cut to it; 50
    // is within 600 - 388 = 212 and stays.
    EXPECT_EQ(sv->GetViewOrigin(), CPoint(50, 712));
    // Children move against the origin, which puts the child at the view's left-top at (-50,-712).
    EXPECT_EQ(outer.FindChildByName(L"t")->GetWindowRect(), CRect(-50, -712, -40, -702));
    EXPECT_EQ(sv->SetAttribute(L"viewSize", L"wide,10"), E_FAIL);
}

// The program's own layouts, as far as the kit's widgets reach into them: every placement they
// write is one the kit reads.
TEST(SLayoutTest, TheProgramsLayoutsLoadWithoutABadValue) {
    KitTestApp kit;
    kit.app().AddResProvider(std::make_shared<SResProviderPE>());
    int loaded = 0;
    for (const SStringW& path : SResProviderPE::ListEmbedded()) {
        const std::wstring rel = path.str();
        const size_t slash = rel.find(L'/');
        const std::wstring type = rel.substr(0, slash);
        // Resources of other types hold no window trees to place.
        if (type != L"layout" && type != L"layoutglobal") continue;
        SCOPED_TRACE(rel);
        const std::wstring file = rel.substr(slash + 1);
        // Turns a listed path into a resource name: "layout/abc.xml" becomes "layout:abc".
        const SStringW res((type + L":" + file.substr(0, file.rfind(L'.'))).c_str());
        pugi::xml_document doc;
        ASSERT_TRUE(kit.app().LoadXmlDocument(doc, res));
        // Cleared after the document is read, so the lines checked below come from building the
        // windows.
        kit.log.clear();
        // Such a document is a fragment without a host element, so it is pulled into a bare parent
        // through an include tag; the others are created as full host windows.
        if (std::string(doc.document_element().name()) == "include") {
            SWindow parent;
            EXPECT_TRUE(parent.CreateChildrenFromXml(SStringW(L"<include src='") + res + L"'/>"));
        } else {
            SHostWnd host(res);
            EXPECT_NE(host.Create(), nullptr);
        }
        for (const std::wstring& line : kit.log) EXPECT_EQ(line.find(L"bad value"), std::wstring::npos) << line;
        ++loaded;
    }
    // Without this the test would also pass when the listing is empty and no layout was tried.
    EXPECT_GT(loaded, 0);
}
