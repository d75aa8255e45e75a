/*
 * Checks how a ctrlheader reads its columns from XML and fits them to its width. Most tests build
 * the XML text, create the header from it without a host window, and then move it to a rectangle,
 * since that is when the widths are fitted. With matchParent on, the difference between the
 * header's width and the sum of the columns is shared out by weight. Other tests cover item text
 * and attributes, the first item's text and the class names.
 */
#include "SCtrlHeaderCtrl.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include <pugixml.hpp>

#include "KitTestApp.h"
#include "SApplication.h"

using namespace SOUI;

namespace {

struct Column {
    int width;
    int weight;
};

std::string HeaderXml(const std::vector<Column>& cols, const std::string& attrs) {
    std::string xml = "<ctrlheader " + attrs + "><items>";
    for (const Column& c : cols) {
        xml += "<item width='" + std::to_string(c.width) + "' weight='" + std::to_string(c.weight) + "'>c</item>";
    }
    return xml + "</items></ctrlheader>";
}

class CtrlHeaderCtrlTest : public ::testing::Test {
protected:
    // Creates the header by its registered name and hands ownership to the caller. The result of
    // InitFromXml is only reported through ok, so a caller expecting failure passes it and the
    // others may leave it null.
    std::unique_ptr<SCtrlHeaderCtrl> Make(const std::string& xml, BOOL* ok = nullptr) {
        std::unique_ptr<SCtrlHeaderCtrl> hdr(static_cast<SCtrlHeaderCtrl*>(kit.App().CreateWindowByName(L"ctrlheader")));
        pugi::xml_document doc;
        EXPECT_TRUE(doc.load_string(xml.c_str()));
        const BOOL created = hdr->InitFromXml(doc.document_element());
        if (ok != nullptr) *ok = created;
        return hdr;
    }
    uikit_testing::KitTestApp kit;
};

// The widths add up to 734 and only the first column has a weight, so it alone takes up the
// difference.
const std::vector<Column> kFileColumns = {{260, 1}, {88, 0}, {88, 0}, {180, 0}, {118, 0}};

}  // namespace

// At 800 the remainder is 800 - 734 = 66, giving 260 + 66 = 326; at 700 it is -34, giving 226,
// unless weightEx keeps the column from shrinking. Weights 1 and 3 split a remainder of 100 into
// 25 and 75. When the weights add up to zero, the first column takes the whole 100 and the second
// keeps its width.
TEST_F(CtrlHeaderCtrlTest, FreeWidthIsSharedAmongWeightedColumnsByWeight) {
    const struct {
        const char* what;
        std::vector<Column> cols;
        std::string attrs;
        int width;
        std::vector<int> want;
    } kCases[] = {
        {"wider", kFileColumns, "matchParent='1'", 800, {326, 88, 88, 180, 118}},
        {"narrower", kFileColumns, "matchParent='1'", 700, {226, 88, 88, 180, 118}},
        {"narrower, weightEx keeps the first", kFileColumns, "matchParent='1' weightEx='1'", 700, {260, 88, 88, 180, 118}},
        {"weightEx with a positive remainder", kFileColumns, "matchParent='1' weightEx='true'", 800, {326, 88, 88, 180, 118}},
        {"two weights", {{100, 1}, {100, 3}}, "matchParent='1'", 300, {125, 175}},
        {"no weight", {{100, 0}, {100, 0}}, "matchParent='1'", 300, {100, 100}},
        {"weights that cancel out", {{100, 1}, {100, -1}}, "matchParent='1'", 300, {200, 100}},
        {"hex matchParent", {{100, 1}, {100, 3}}, "matchParent='0x1'", 300, {125, 175}},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.what);
        auto hdr = Make(HeaderXml(c.cols, c.attrs));
        hdr->Move(CRect(0, 0, c.width, 24));
        std::vector<int> got;
        for (int i = 0; i < hdr->GetItemCount(); ++i) got.push_back(hdr->GetItemWidth(i));
        EXPECT_EQ(got, c.want);
    }
}

TEST_F(CtrlHeaderCtrlTest, FittingWorksInLayoutUnitsAtEveryScale) {
    auto hdr = Make(HeaderXml(kFileColumns, "matchParent='1'"));
    // At 150 % the 1200 px are 800 layout units, so the first column again gets 326 units, which
    // is 489 px; the 88 units of the second come to 132 px.
    hdr->SSendMessage(UM_SETSCALE, 150);
    hdr->Move(CRect(0, 0, 1200, 24));
    EXPECT_FLOAT_EQ(hdr->GetItem(0)->cx.fSize, 326.0f);
    EXPECT_EQ(hdr->GetItem(0)->cx.unit, kit.App().GetDefaultUnit());
    EXPECT_EQ(hdr->GetItemWidth(0), 489);
    EXPECT_EQ(hdr->GetItemWidth(1), 132);
}

TEST_F(CtrlHeaderCtrlTest, WithoutMatchParentNothingIsFittedAndColumnsStayResizable) {
    auto plain = Make(HeaderXml({{100, 1}, {50, 0}}, "fixWidth='0'"));
    plain->Move(CRect(0, 0, 400, 24));
    EXPECT_EQ(plain->GetItemWidth(0), 100);
    EXPECT_FALSE(plain->IsFixWidth());
    auto fitted = Make(HeaderXml({{100, 1}, {50, 0}}, "matchParent='1' fixWidth='0'"));
    // Fitting overrides the attribute: fixWidth='0' does not make a fitted header resizable.
    EXPECT_TRUE(fitted->IsFixWidth());
    // The value 2 does not switch fitting on, unlike 1 or 0x1.
    auto two = Make(HeaderXml({{100, 1}, {50, 0}}, "matchParent='2'"));
    two->Move(CRect(0, 0, 400, 24));
    EXPECT_EQ(two->GetItemWidth(0), 100);
}

TEST_F(CtrlHeaderCtrlTest, ColumnsAddedByCodeAreNotFitted) {
    auto hdr = Make(HeaderXml({{100, 1}}, "matchParent='1'"));
    hdr->InsertItem(-1, L"extra", 40);
    hdr->Move(CRect(0, 0, 300, 24));
    // The column from the XML is fitted to the full 300 as if the inserted one were absent, so
    // together they are 340 wide.
    EXPECT_EQ(hdr->GetItemWidth(0), 300);
    EXPECT_EQ(hdr->GetItemWidth(1), 40);
}

TEST_F(CtrlHeaderCtrlTest, ItemTextLosesAsciiBlanksButKeepsAnIdeographicSpace) {
    // The bytes E3 80 80 are U+3000 in UTF-8. It survives at the front of the name, while the
    // blanks, tab and line breaks around it are trimmed.
    auto hdr = Make(
        "<ctrlheader><items><item> \t\r\n\xE3\x80\x80Name \n</item><item userData='0x10' sortFlag='2'>x</item>"
        "</items></ctrlheader>");
    ASSERT_EQ(hdr->GetItemCount(), 2);
    EXPECT_EQ(hdr->GetItem(0)->strRawText, L"\u3000Name");
    // An item without a width attribute gets 50.
    EXPECT_EQ(hdr->GetItemWidth(0), 50);
    EXPECT_EQ(hdr->GetItemData(1), 16);
    EXPECT_EQ(hdr->GetItemSort(1), ST_DOWN);
}

TEST_F(CtrlHeaderCtrlTest, SetFirstItemTextNeedsAColumnAndAnItemsChildIsRequired) {
    BOOL ok = TRUE;
    // Without an items child the initialisation fails; an empty one is accepted but leaves no
    // column to take a text.
    auto none = Make("<ctrlheader/>", &ok);
    EXPECT_FALSE(ok);
    auto empty = Make("<ctrlheader><items/></ctrlheader>", &ok);
    EXPECT_TRUE(ok);
    EXPECT_FALSE(empty->SetFirstItemText(L"files (3)"));
    EXPECT_EQ(empty->GetItemCount(), 0);
    auto hdr = Make(HeaderXml({{100, 0}, {50, 0}}, ""));
    EXPECT_TRUE(hdr->SetFirstItemText(L"files (3)"));
    EXPECT_EQ(hdr->GetItem(0)->strText, L"files (3)");
    // Only the first column's text is replaced.
    EXPECT_EQ(hdr->GetItem(1)->strText, L"c");
}

TEST_F(CtrlHeaderCtrlTest, ClassTestAcceptsItsOwnNameThenTheHeaders) {
    auto hdr = Make(HeaderXml({}, ""));
    EXPECT_STREQ(hdr->GetObjectClass(), L"ctrlheader");
    for (const wchar_t* name : {L"ctrlheader", L"header", L"window"}) EXPECT_TRUE(hdr->IsClass(name)) << name;
    EXPECT_FALSE(hdr->IsClass(L"header2"));
}
