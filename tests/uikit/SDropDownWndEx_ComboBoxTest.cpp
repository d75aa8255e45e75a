/*
 * Checks which tooltip a combo box's drop-down uses: the tooltip manager by default, the
 * platform's default when cusToolTip is off. A counting factory stands in for the application's,
 * so the tests can tell how many default tooltips were made and given back. Open builds a host
 * with a two-item combo from XML; dropping down then creates the window under test, and closing it
 * must undo what it installed.
 */
#include "SDropDownWndEx_ComboBox.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "CountingTipFactory.h"
#include "ProgramUiFixture.h"
#include "SComboBoxEx.h"
#include "SMgrTooltip.h"
#include "STooltipCmn.h"

using namespace SOUI;

namespace {

class DropDownWndExComboBoxTest : public uikit_testing::ProgramUiFixture {
protected:
    void SetUp() override {
        ProgramUiFixture::SetUp();
        // Installed before any host is created, so the counts include the host's own tooltip.
        m_kit.App().SetToolTipFactory(m_factory);
    }
    void TearDown() override {
        // The host returns its tooltip when it goes, so it has to go before the application is
        // taken down.
        m_host.reset();
        ProgramUiFixture::TearDown();
    }
    // The attributes are pasted into the comboboxEx element as they are, so they must be valid
    // XML, such as cusToolTip='0'.
    void Open(const std::string& attrs) {
        m_kit.AddXml("layout", "combo_host",
                     "<SOUI width='300' height='200'><root><comboboxEx name='cb' pos='10,10' size='150,28' " + attrs +
                         "><items><item text='a'/><item text='b'/></items></comboboxEx></root></SOUI>");
        m_host = std::make_unique<SHostWnd>(L"LAYOUT:combo_host");
        ASSERT_NE(m_host->Create(nullptr, WS_POPUP, 0, 100, 100, 300, 200), nullptr);
        m_combo = m_host->FindChildByName2<SComboBoxEx>(L"cb");
        ASSERT_NE(m_combo, nullptr);
    }

    std::shared_ptr<uikit_testing::CountingTipFactory> m_factory = std::make_shared<uikit_testing::CountingTipFactory>();
    std::unique_ptr<SHostWnd> m_host;
    SComboBoxEx* m_combo = nullptr;
};

}  // namespace

TEST_F(DropDownWndExComboBoxTest, TheComboDropDownSwapsInTheTooltipManagerForItsLife) {
    Open("");
    EXPECT_EQ(m_factory->created, 1);  // the host's
    m_combo->DropDown();
    auto* drop = dynamic_cast<SDropDownWndEx_ComboBox*>(m_combo->GetDropDownWnd());
    ASSERT_NE(drop, nullptr);
    EXPECT_TRUE(drop->HasOwnToolTip());
    auto* manager = dynamic_cast<SMgrTooltip*>(drop->GetToolTip());
    ASSERT_NE(manager, nullptr);
    SMessageLoop* loop = m_kit.App().GetMsgLoop();
    // The manager sees the messages as a filter of the loop, so it must be registered while the
    // list is open and removed again by CloseUp.
    EXPECT_TRUE(uikit_testing::IsFilterOf(loop, manager));
    EXPECT_FALSE(drop->HasDefaultToolTip());
    EXPECT_GE(m_factory->destroyed, 1);  // the drop-down's default went back at once
    m_combo->CloseUp();
    EXPECT_FALSE(uikit_testing::IsFilterOf(loop, manager));
    m_host.reset();
    // With the host gone no default tooltip may remain; a larger number destroyed would mean that
    // one was returned twice.
    EXPECT_EQ(m_factory->created, m_factory->destroyed);  // each default tooltip went back once
}

TEST_F(DropDownWndExComboBoxTest, WithoutCusToolTipThePlatformsDropDownKeepsTheDefaultTooltip) {
    Open("cusToolTip='0'");
    m_combo->DropDown();
    SDropDownWnd* drop = m_combo->GetDropDownWnd();
    ASSERT_NE(drop, nullptr);
    EXPECT_EQ(dynamic_cast<SDropDownWndEx_ComboBox*>(drop), nullptr);
    EXPECT_TRUE(drop->HasDefaultToolTip());
    EXPECT_EQ(m_factory->destroyed, 0);
    m_combo->CloseUp();
    // Two were made, one for the host and one for the drop-down. Only the second is back, as the
    // host is still alive.
    EXPECT_EQ(m_factory->created, 2);
    EXPECT_EQ(m_factory->destroyed, 1);
}

TEST_F(DropDownWndExComboBoxTest, WithoutItsFlagTheWindowKeepsTheDefaultTooltip) {
    Open("");
    // Built directly, not by the combo's DropDown, so nothing asks this window for its own
    // tooltip.
    SDropDownWndEx_ComboBox drop(m_combo);
    // Screen coordinates just below the combo: host at 100 plus 10 gives 110, the combo's height
    // of 28 gives 138, and its width of 150 gives 260.
    ASSERT_TRUE(drop.Create(CRect(110, 138, 260, 200)));
    EXPECT_TRUE(drop.HasDefaultToolTip());
    drop.EndDropDown();
    EXPECT_EQ(m_factory->created, 2);
    EXPECT_EQ(m_factory->destroyed, 1);
}

TEST_F(DropDownWndExComboBoxTest, TheTipFollowsTheHoveredItem) {
    Open("");
    // A row shown shortened answers with the whole text it was given as its own tip.
    ASSERT_TRUE(m_combo->GetListBox()->SetItemTip(1, L"b, the whole of it"));
    m_combo->DropDown();
    SDropDownWnd* drop = m_combo->GetDropDownWnd();
    ASSERT_NE(drop, nullptr);
    auto* manager = dynamic_cast<SMgrTooltip*>(drop->GetToolTip());
    ASSERT_NE(manager, nullptr);
    auto* tip = dynamic_cast<STooltipCmn*>(manager->GetDefaultToolTip());
    ASSERT_NE(tip, nullptr);
    const int rowHeight = m_combo->GetListBox()->GetItemHeight();
    // Going back to the first row shows that the longer tip is replaced and does not stick.
    const struct {
        int row;
        const wchar_t* text;
    } kMoves[] = {{0, L"a"}, {1, L"b, the whole of it"}, {0, L"a"}};
    for (const auto& m : kMoves) {
        SCOPED_TRACE(m.row);
        // Aims at the middle of the row, row * height + height / 2, so rounding can't land on a
        // neighbour.
        Mouse(drop->GetHwnd(), WM_MOUSEMOVE, 20, m.row * rowHeight + rowHeight / 2);
        EXPECT_EQ(tip->GetTipText(), m.text);
        // Both rows belong to the one list box window, so the tip's window stays the same and only
        // its text tells the rows apart.
        EXPECT_EQ(tip->GetTipId().swnd, m_combo->GetListBox()->GetSwnd());
    }
}
