/*
 * Checks listboxEx controls built straight from XML, with no host window around them. The tests
 * cover the class chain, attributes that accept or reject a value, the arithmetic behind the
 * desired size, and the mapping between points and rows. Lists come from Make and belong to the
 * test, while the application that creates them lives in the fixture and outlasts them. Attribute
 * cases begin from a value set in the XML, which shows whether a rejected one left it alone.
 */
#include "SListBoxEx.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include <pugixml.hpp>

#include "KitTestApp.h"
#include "WindowTextFit.h"

using namespace SOUI;

namespace {

class ListBoxExTest : public ::testing::Test {
protected:
    // The attributes are pasted into the element as text, so they need single or double quotes of
    // their own and no characters that would break the XML.
    std::unique_ptr<SListBoxEx> Make(const std::string& attrs = "") {
        std::unique_ptr<SListBoxEx> list(static_cast<SListBoxEx*>(kit.App().CreateWindowByName(L"listboxEx")));
        pugi::xml_document doc;
        EXPECT_TRUE(doc.load_string(("<listboxEx " + attrs + "/>").c_str()));
        list->InitFromXml(doc.document_element());
        return list;
    }
    uikit_testing::KitTestApp kit;
};

}  // namespace

TEST_F(ListBoxExTest, ClassChainFollowsTheListBase) {
    const std::unique_ptr<SListBoxEx> list = Make();
    EXPECT_STREQ(list->GetObjectClass(), L"listboxEx");
    for (const wchar_t* cls : {L"listboxEx", L"listbox", L"scrollview", L"div", L"window"}) {
        EXPECT_TRUE(list->IsClass(cls)) << cls;
    }
    // Class names are compared with case, unlike what the C++ type name might suggest.
    EXPECT_FALSE(list->IsClass(L"ListBoxEx"));
}

TEST_F(ListBoxExTest, ImageTypeTakesExactlyItsFourNames) {
    const struct {
        const wchar_t* value;
        HRESULT hr;
        int type;  // after setting it from "radio"
    } kCases[] = {
        {L"icon", S_OK, 0},      {L"check", S_OK, 1},  {L"radio", S_OK, 2}, {L"autoIcon", S_OK, 3},
        {L"Icon", E_FAIL, 2},    // case counts
        {L"autoicon", E_FAIL, 2}, {L"", E_FAIL, 2},    {L"1", E_FAIL, 2},   {L"icon ", E_FAIL, 2},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(testing::Message() << "'" << SStringW(c.value).c_str() << "'");
        // Starting from radio, type 2, tells a rejected value that changes nothing from one that
        // falls back to 0.
        const std::unique_ptr<SListBoxEx> list = Make("imageType='radio'");
        EXPECT_EQ(list->SetAttribute(L"imageType", c.value), c.hr);
        EXPECT_EQ(list->GetImageType(), c.type);
    }
}

TEST_F(ListBoxExTest, IconSizeAndItemPaddingNeedTheirExactCounts) {
    const struct {
        const wchar_t* name;
        const wchar_t* value;
        HRESULT hr;
        CRect want;  // padding; icon size as (cx, cy, 0, 0)
    } kCases[] = {
        {L"iconSize", L"16,20", S_OK, CRect(16, 20, 0, 0)},
        {L"iconSize", L"16", E_FAIL, CRect(8, 9, 0, 0)},
        {L"iconSize", L"1,2,3", E_FAIL, CRect(8, 9, 0, 0)},
        {L"iconSize", L"a,2", E_FAIL, CRect(8, 9, 0, 0)},
        {L"iconSize", L"16,", E_FAIL, CRect(8, 9, 0, 0)},
        {L"itemPadding", L"1,2,3,4", S_OK, CRect(1, 2, 3, 4)},
        {L"itemPadding", L"1,2,3", E_FAIL, CRect(5, 6, 7, 8)},
        {L"itemPadding", L"1,2,3,4,5", E_FAIL, CRect(5, 6, 7, 8)},
        {L"itemPadding", L"1,2,x,4", E_FAIL, CRect(5, 6, 7, 8)},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(testing::Message() << SStringW(c.name).c_str() << "=" << SStringW(c.value).c_str());
        // A fresh list for each case, with values that differ from those being set. A partly
        // parsed "1,2,x,4" would show up as a changed padding instead of 5,6,7,8.
        const std::unique_ptr<SListBoxEx> list = Make("iconSize='8,9' itemPadding='5,6,7,8'");
        EXPECT_EQ(list->SetAttribute(c.name, c.value), c.hr);
        // The table has one column for both attributes, so an icon size is compared through the
        // rectangle's left and top alone.
        if (SStringW(c.name) == L"iconSize") {
            EXPECT_EQ(list->GetIconSizePx(), CSize(c.want.left, c.want.top));
        } else {
            EXPECT_EQ(list->GetItemPaddingPx(), c.want);
        }
    }
}

// The width is that of the text with the most characters plus extras, the height that of the rows,
// the gaps between them and extras. Margin 2,3,4,5 adds 2 + 4 = 6 across and 3 + 5 = 8 down. Three
// rows of 28 with interval 3 have two gaps: 3 * 28 + 2 * 3 = 90. A negative icon-x adds nothing.
TEST_F(ListBoxExTest, DesiredSizeCountsTheLongestTextGapsMarginsAndPadding) {
    const struct {
        const char* attrs;
        int itemHeight;
        int extraWidth;   // beyond the text
        int extraHeight;  // beyond the items
        int gap;
    } kCases[] = {
        {"itemHeight='20'", 20, 0, 0, 0},
        {"itemHeight='20' margin='2,3,4,5'", 20, 6, 8, 0},
        {"itemHeight='20' padding='1,2,3,4'", 20, 0, 6, 0},  // padding counts in height only
        {"itemHeight='28' interval='3'", 28, 0, 0, 3},
        {"itemHeight='20' icon-x='4' text-x='6'", 20, 10, 0, 0},
        {"itemHeight='20' icon-x='-4' text-x='0'", 20, 0, 0, 0},
        {"itemHeight='20' imageType='autoIcon' iconSize='16,16'", 20, 16, 0, 0},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.attrs);
        const std::unique_ptr<SListBoxEx> list = Make(c.attrs);
        // Four characters beat three wide ones, although the wide ones take more pixels.
        list->AddString(L"\u4e2d\u4e2d\u4e2d");
        list->AddString(L"abcd");
        // Ties with "abcd" at four characters; the expected width is that of the first of the two.
        list->AddString(L"xyzw");
        const int wide = MeasureWindowText(list.get(), L"\u4e2d\u4e2d\u4e2d").cx;
        const int text = MeasureWindowText(list.get(), L"abcd").cx;
        // Without this difference in pixels the case could not tell counting characters from
        // measuring them.
        ASSERT_GT(wide, text);
        const CSize sz = list->GetDesiredSize(-1, -1);
        EXPECT_EQ(sz.cx, text + c.extraWidth);
        EXPECT_EQ(sz.cy, 3 * c.itemHeight + 2 * c.gap + c.extraHeight);
    }
    EXPECT_EQ(Make("margin='1,2,3,4'")->GetDesiredSize(-1, -1), CSize(4, 6));  // no items
}

TEST_F(ListBoxExTest, HitTestingAndPaintingShareTheInterval) {
    const std::unique_ptr<SListBoxEx> list = Make("itemHeight='20' interval='5'");
    for (int i = 0; i < 4; ++i) list->AddString(L"row");
    list->Move(CRect(0, 0, 100, 200));
    const struct {
        int y;
        // Rows repeat every 20 + 5 = 25 pixels, so row i covers 25i to 25i + 19. The gap 20 to 24
        // belongs to no row, and row 3 ends at 94, which leaves 100 past the end.
        int item;
    } kCases[] = {{0, 0}, {19, 0}, {20, -1}, {24, -1}, {25, 1}, {44, 1}, {50, 2}, {75, 3}, {94, 3}, {100, -1}};
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.y);
        EXPECT_EQ(list->HitTest(CPoint(10, c.y)), c.item);
    }
    // The painting rectangle uses the same step: row 2 starts at 2 * 25 = 50.
    EXPECT_EQ(list->GetItemRect(2), CRect(0, 50, 100, 70));
}
