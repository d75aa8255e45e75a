/*
 * Checks two rules of a single item panel without a pool or host: which skin frame a state
 * selects, and what the panel takes over from its XML template.
 */
#include "SItemPanel.h"

#include <gtest/gtest.h>

#include <pugixml.hpp>

using namespace SOUI;

TEST(ItemPanelTest, RowSkinFramesAreNormalHoverSelectedAndDisabled) {
    const struct {
        DWORD state;
        int frame;
    } kCases[] = {
        {WndState_Normal, 0},
        {WndState_Hover, 1},
        {WndState_Check, 2},
        {WndState_Check | WndState_Hover, 2},  // a hovered selected row stays selected
        {WndState_PushDown, 2},
        {WndState_Disable | WndState_Check, 3},
    };
    for (const auto& c : kCases) EXPECT_EQ(SItemPanel::RowSkinIndex(c.state), c.frame) << c.state;
}

TEST(ItemPanelTest, ATemplateGivesItsOwnAttributesButNotItsChildren) {
    pugi::xml_document doc;
    ASSERT_TRUE(doc.load_string("<template itemHeight='20' skin='rowbk' padding='1,2,3,4'><text name='c'/></template>"));
    SWindow frame;
    SItemPanel panel(&frame, nullptr);
    // The skin and padding are applied to the panel itself, while the text element inside the
    // template creates no child here.
    panel.InitFromTemplate(doc.first_child());
    EXPECT_EQ(panel.GetSkinName(), L"rowbk");
    EXPECT_EQ(panel.GetPaddingPx(), CRect(1, 2, 3, 4));
    EXPECT_EQ(panel.GetChildrenCount(), 0);
    panel.InitFromTemplate(pugi::xml_node());  // none: nothing changes
    EXPECT_EQ(panel.GetSkinName(), L"rowbk");
}
