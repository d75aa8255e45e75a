/*
 * Checks the sizes SStatic asks for and the ellipsis flags its attributes set, without a window or
 * any painting. Controls are built from XML under a bare SWindow, or directly on the stack, and
 * asked for their desired size or text format. The expected sizes are exact because the test kit's
 * text metrics are fixed.
 */
#include "SStatic.h"

#include <gtest/gtest.h>

#include "KitTestApp.h"
#include "SRenderTarget.h"
#include "Utf.h"

using namespace SOUI;
using testing_support::KitTestApp;

// Fixed metrics at the default 12 px: narrow 6, wide 12, line 15. "aaaa bbbb cccc" is
// 84 px on one line; "aaaa bbbb" is 54.
TEST(SStaticTest, MultiLineTextWrapsToTheWidthItGetsWhenSizedToContent) {
    KitTestApp kit;
    // Padding counts inside the given width but is added to the wrapped height: width 60 with
    // padding 5 leaves 50 px, too few for the 54 px of "aaaa bbbb", so three lines give 3 * 15 +
    // 10 = 55. With maxWidth in place of width the result shrinks to the widest line, 24 + 10 =
    // 34. A trailing line break adds no line of its own.
    const struct {
        const wchar_t* xml;
        int offered;  // the width the parent offers, -1 unknown
        CSize want;
    } kCases[] = {
        {L"<text multiLines='1' width='60'>aaaa bbbb cccc</text>", -1, CSize(60, 30)},
        {L"<text multiLines='1'>aaaa bbbb cccc</text>", 40, CSize(24, 45)},
        {L"<text multiLines='1'>aaaa bbbb cccc</text>", 60, CSize(54, 30)},
        {L"<text multiLines='1'>aaaa bbbb cccc</text>", -1, CSize(84, 15)},  // no width: one line
        {L"<text multiLines='1' width='60' padding='5'>aaaa bbbb cccc</text>", -1, CSize(60, 55)},  // wraps at 50
        {L"<text multiLines='1' width='60' height='20'>aaaa bbbb cccc</text>", -1, CSize(60, 20)},
        {L"<text multiLines='1'>ab\r\nabcd\n</text>", -1, CSize(24, 30)},
        {L"<text multiLines='1' width='30'>中文字符</text>", -1, CSize(30, 30)},
        {L"<text width='60'>aaaa bbbb cccc</text>", -1, CSize(60, 15)},  // single line: no wrapping
        {L"<text>aaaa bbbb cccc</text>", 40, CSize(84, 15)},
        // "maxWidth" caps the width, padding included; below it the text keeps its own.
        {L"<text multiLines='1' maxWidth='60'>aaaa bbbb cccc</text>", -1, CSize(54, 30)},
        {L"<text multiLines='1' maxWidth='60'>aaaa bbbb cccc</text>", 40, CSize(24, 45)},
        {L"<text multiLines='1' maxWidth='60' padding='5'>aaaa bbbb cccc</text>", -1, CSize(34, 55)},
        {L"<text multiLines='1' maxWidth='100'>ab</text>", -1, CSize(12, 15)},
        {L"<text maxWidth='60'>aaaa bbbb cccc</text>", -1, CSize(60, 15)},  // one line, cut
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(testing::Message() << "offered " << c.offered << " case " << (&c - kCases));
        SWindow parent;
        ASSERT_TRUE(parent.CreateChildrenFromXml(c.xml));
        // Child indexes start at 1. The cast checks nothing, so the class name is asserted before
        // the size is used.
        auto* text = static_cast<SStatic*>(parent.GetChild(1));
        ASSERT_TRUE(text->IsClass(SStatic::GetClassName()));
        EXPECT_EQ(text->GetDesiredSize(c.offered, -1), c.want);
    }
}

TEST(SStaticTest, MeasureTextAtAWidthGivesTheWrappedParagraph) {
    KitTestApp kit;
    SWindow parent;
    // The font size is set on the control so that the results differ from those of the default 12
    // px.
    ASSERT_TRUE(parent.CreateChildrenFromXml(L"<text font='size:10'/>"));
    const SWindow* text = parent.GetChild(1);
    // 10 px: narrow 5, line 13.
    EXPECT_EQ(text->MeasureText(L"aa bb cc dd ee", 25), CSize(25, 39));
    // Without a width nothing wraps: 14 characters of 5 px make 70. At 25 px "aa bb" fits exactly,
    // which gives three lines of 13. Empty text has no height either, not even one line.
    EXPECT_EQ(text->MeasureText(L"aa bb cc dd ee"), CSize(70, 13));
    EXPECT_EQ(text->MeasureText(L""), CSize(0, 0));
}

TEST(SStaticTest, DottedAndEllipsisAskForTheEllipsisTheyName) {
    KitTestApp kit;
    constexpr UINT kEllipses = DT_END_ELLIPSIS | DT_PATH_ELLIPSIS;
    const struct {
        const wchar_t* name;
        const wchar_t* value;
        UINT want;
    } kCases[] = {
        {L"dotted", L"1", DT_END_ELLIPSIS},   {L"dotted", L"end", DT_END_ELLIPSIS},
        {L"dotted", L"word", DT_END_ELLIPSIS}, {L"dotted", L"path", DT_PATH_ELLIPSIS},
        {L"dotted", L"0", 0},                  {L"ellipsis", L"1", DT_END_ELLIPSIS},
        {L"ellipsis", L"true", DT_END_ELLIPSIS}, {L"Ellipsis", L"PATH", DT_PATH_ELLIPSIS},
        {L"ellipsis", L"false", 0},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(win32::EncodeUtf8(std::wstring(c.name) + L"=" + c.value));
        SStatic text;
        // The mask leaves out the other format bits. A new control has neither flag, so the flag
        // seen afterwards comes from the attribute.
        EXPECT_EQ(static_cast<SWindow&>(text).GetTextFormat() & kEllipses, 0u);
        // Values that switch the ellipsis off are accepted as well, and names and values match in
        // any case, as "Ellipsis" with "PATH" shows.
        EXPECT_EQ(text.SetAttribute(c.name, c.value, TRUE), S_OK);
        EXPECT_EQ(static_cast<SWindow&>(text).GetTextFormat() & kEllipses, c.want);
    }
    // "ellipsis" wins over "dotted"; a value of neither kind is refused and shortens nothing.
    SStatic both;
    both.SetAttribute(L"dotted", L"1", TRUE);
    both.SetAttribute(L"ellipsis", L"path", TRUE);
    // The path flag has to stand alone: the end flag asked for by "dotted" is dropped, not
    // combined with it.
    EXPECT_EQ(static_cast<SWindow&>(both).GetTextFormat() & kEllipses, DT_PATH_ELLIPSIS);
    SStatic wrong;
    EXPECT_EQ(wrong.SetAttribute(L"dotted", L"middle", TRUE), E_FAIL);
    EXPECT_EQ(static_cast<SWindow&>(wrong).GetTextFormat() & kEllipses, 0u);
}
