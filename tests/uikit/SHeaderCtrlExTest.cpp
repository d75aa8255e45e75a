/*
 * Builds header2 controls from XML and checks how their columns get their widths. With matchParent
 * the declared widths act as proportions of the control's width, without it they are plain pixels.
 * The tests create their own application first and let Make build the header through its factory,
 * then size or message the control and read the widths back.
 */
#include "SHeaderCtrlEx.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include <pugixml.hpp>

#include "KitTestApp.h"

using namespace SOUI;

namespace {

// The caller owns the header and has to drop it before kit, whose application created it. EXPECT
// is used because ASSERT can't leave a function that returns a value.
std::unique_ptr<SHeaderCtrlEx> Make(uikit_testing::KitTestApp& kit, const std::string& xml) {
    std::unique_ptr<SHeaderCtrlEx> hdr(static_cast<SHeaderCtrlEx*>(kit.App().CreateWindowByName(L"header2")));
    pugi::xml_document doc;
    EXPECT_TRUE(doc.load_string(xml.c_str()));
    EXPECT_TRUE(hdr->InitFromXml(doc.document_element()));
    return hdr;
}

}  // namespace

TEST(SHeaderCtrlExTest, TheWholeWidthIsSharedByDeclaredWidths) {
    uikit_testing::KitTestApp kit;
    const struct {
        std::vector<int> widths;
        int width;
        std::vector<int> want;
    } kCases[] = {
        {{1, 1, 2}, 401, {101, 100, 200}},
        {{0, 1, 3}, 400, {0, 100, 300}},  // the first non-zero column takes the remainder
        {{0, 0}, 300, {300, 0}},          // all zero: the first column takes everything
        {{2, 3, -5}, 100, {100, 0, 0}},   // proportions cancelling out give nothing
    };
    for (const auto& c : kCases) {
        std::string xml = "<header2 matchParent='1'><items>";
        for (int w : c.widths) xml += "<item width='" + std::to_string(w) + "'>c</item>";
        auto hdr = Make(kit, xml + "</items></header2>");
        EXPECT_TRUE(hdr->IsFixWidth());
        // The widths are shared out for this size: 401 over 1+1+2 gives 100, 100 and 200, and the
        // pixel left over makes the first column 101.
        hdr->Move(CRect(0, 0, c.width, 24));
        std::vector<int> got;
        for (int i = 0; i < hdr->GetItemCount(); ++i) got.push_back(hdr->GetItemWidth(i));
        EXPECT_EQ(got, c.want) << c.width;
    }
}

TEST(SHeaderCtrlExTest, WidthsArePixelsAndClassTestChainsToHeader) {
    uikit_testing::KitTestApp kit;
    auto hdr = Make(kit, "<header2><items><item width='80'>a</item></items></header2>");
    // A scale of 150 is set first, so a width that followed the scale would no longer read 80.
    hdr->SSendMessage(UM_SETSCALE, 150);
    EXPECT_EQ(hdr->GetItemWidth(0), 80);
    EXPECT_FALSE(hdr->IsFixWidth());
    EXPECT_STREQ(hdr->GetObjectClass(), L"header2");
    for (const wchar_t* name : {L"header2", L"header", L"window"}) EXPECT_TRUE(hdr->IsClass(name)) << name;
    EXPECT_FALSE(hdr->IsClass(L"ctrlheader"));
}
