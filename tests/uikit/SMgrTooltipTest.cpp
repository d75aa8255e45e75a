/*
 * Checks how a tooltip manager shares out messages, tips, relays and clears between tooltips bound
 * to single controls and one default tooltip window. Recording tips write to one common log, which
 * makes the order of calls across several tooltips visible. Real tooltip windows take their place
 * where showing, hiding or window lifetime matters. The fixture supplies the manager, its default
 * tooltip m_cmn, the controls and a clock that moves only when a test advances it.
 */
#include "SMgrTooltip.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "STooltip.h"
#include "TooltipHost.h"

using SOUI::CRect;
using SOUI::IToolTip;
using SOUI::SMgrTooltip;
using SOUI::SStringW;
using SOUI::TIPID;
using uikit_testing::kRectRow1;
using uikit_testing::kRectRow2;

namespace {

using Log = std::vector<std::wstring>;

// A tooltip that is no window: writes "<name>:<call>" for each call.
class RecordingTip : public IToolTip {
public:
    // The log is borrowed and must outlive the tip. The eats flag affects nothing but the answer
    // of the message filter.
    RecordingTip(std::wstring name, Log* log, bool eats = false) : m_name(std::move(name)), m_log(log), m_eats(eats) {}
    BOOL PreTranslateMessage(MSG* /*pMsg*/) override {
        // Logged before answering, so a message that gets eaten still leaves its entry.
        Write(L"filter");
        return m_eats ? TRUE : FALSE;
    }
    void UpdateTip(const TIPID& /*id*/, const CRect& /*rc*/, const SStringW& text, int /*scale*/) override {
        Write(L"update " + text.str());
    }
    void ClearTip() override { Write(L"clear"); }
    void RelayEvent(const MSG* /*pMsg*/) override { Write(L"relay"); }

private:
    void Write(const std::wstring& call) { m_log->push_back(m_name + L":" + call); }

    std::wstring m_name;
    Log* m_log;
    bool m_eats;
};

class SMgrTooltipTest : public uikit_testing::TooltipHostTest {
protected:
    // Built from the control's window handle, the value a binding is looked up by, and not from
    // its control ID.
    TIPID IdOf(const wchar_t* control) { return TIPID{Control(control)->GetSwnd(), 0}; }
    MSG MouseMove() const { return MSG{Host(), WM_MOUSEMOVE, 0, MAKELPARAM(500, 500), 0, POINT{500, 500}}; }

    Log m_log;
};

}  // namespace

TEST_F(SMgrTooltipTest, TheDefaultTooltipIsAHiddenNonActivatingTopmostPopupWithoutOwner) {
    const HWND hwnd = m_cmn->GetHwnd();
    ASSERT_TRUE(IsWindow(hwnd));
    EXPECT_FALSE(IsWindowVisible(hwnd));
    EXPECT_EQ(m_cmn->GetOwnerHwnd(), nullptr);
    // Masked first, so that further style bits do not fail the comparison.
    EXPECT_EQ(m_cmn->GetStyle() & (WS_POPUP | WS_CLIPCHILDREN | 3), WS_POPUP | WS_CLIPCHILDREN | 3);
    const DWORD ex = WS_EX_NOACTIVATE | WS_EX_TOOLWINDOW | WS_EX_TOPMOST;
    EXPECT_EQ(m_cmn->GetExStyle() & ex, ex);
    EXPECT_EQ(FindWindowW(nullptr, L"template_stooltipcmn"), hwnd);
    EXPECT_EQ(m_cmn->GetShowDelay(), 300);
    EXPECT_EQ(m_cmn->GetHideDelay(), 5000);
    // The tooltip window keeps the kit's plain tooltip for itself.
    EXPECT_TRUE(m_cmn->HasDefaultToolTip());
}

TEST_F(SMgrTooltipTest, FiltersAreAskedInControlOrderUntilOneEatsTheMessage) {
    RecordingTip first(L"a", &m_log), eater(L"b", &m_log, true), last(L"row1", &m_log);
    m_manager->SetToolTip(Control(L"row1"), &last);
    m_manager->SetToolTip(Control(L"b"), &eater);
    // Bound in the reverse of the expected order, which shows that filters follow the order of the
    // controls and not that of the bindings. The one on row1 is never asked, because b eats the
    // message first.
    m_manager->SetToolTip(Control(L"a"), &first);
    MSG msg = MouseMove();
    EXPECT_TRUE(m_manager->PreTranslateMessage(&msg));
    EXPECT_EQ(m_log, (Log{L"a:filter", L"b:filter"}));
}

TEST_F(SMgrTooltipTest, ATipGoesToTheControlsOwnTooltipElseToTheDefaultOne) {
    RecordingTip own(L"own", &m_log);
    m_manager->SetToolTip(Control(L"a"), &own);
    m_manager->UpdateTip(IdOf(L"a"), CRect(1, 2, 3, 4), L"for a", 100);
    m_manager->UpdateTip(IdOf(L"plain"), CRect(1, 2, 3, 4), L"for plain", 100);
    // A single entry also proves that the tip for the unbound control did not reach this tooltip.
    EXPECT_EQ(m_log, (Log{L"own:update for a"}));
    EXPECT_EQ(m_cmn->GetTipText(), L"for plain");
    EXPECT_EQ(m_cmn->GetToolRect(), CRect(1, 2, 3, 4));
}

TEST_F(SMgrTooltipTest, ClearingAndRelayingReachEveryTooltip) {
    RecordingTip one(L"one", &m_log), two(L"two", &m_log);
    m_manager->SetToolTip(Control(L"a"), &one);
    m_manager->SetToolTip(Control(L"b"), &two);
    // Gives the default tooltip a text, without which the check for an empty text at the end would
    // prove nothing.
    m_manager->UpdateTip(IdOf(L"plain"), CRect(1, 2, 3, 4), L"x", 100);
    const MSG msg = MouseMove();
    m_manager->RelayEvent(&msg);
    m_manager->ClearTip();
    EXPECT_EQ(m_log, (Log{L"one:relay", L"two:relay", L"one:clear", L"two:clear"}));
    EXPECT_TRUE(m_cmn->GetTipText().IsEmpty());
}

TEST_F(SMgrTooltipTest, ALaterBindingReplacesAnEarlierOneAndNullsAreIgnored) {
    RecordingTip old(L"old", &m_log), now(L"new", &m_log);
    m_manager->SetToolTip(Control(L"a"), &old);
    m_manager->SetToolTip(Control(L"a"), &now);
    // A null tooltip does not unbind: the update below still reaches the second binding.
    m_manager->SetToolTip(Control(L"a"), nullptr);
    // A null control must not replace the default tooltip, as the last check confirms.
    m_manager->SetToolTip(nullptr, &old);
    m_manager->UpdateTip(IdOf(L"a"), CRect(), L"t", 100);
    EXPECT_EQ(m_log, (Log{L"new:update t"}));
    EXPECT_EQ(m_manager->GetDefaultToolTip(), m_cmn);
}

TEST_F(SMgrTooltipTest, TooltipsAreKeyedByControlNotIdSoRowsWithEqualIdsKeepTheirOwn) {
    // Without equal IDs the test could not tell a lookup by ID from one by control.
    ASSERT_EQ(Control(L"row1")->GetID(), Control(L"row2")->GetID());
    auto made = std::make_unique<SOUI::STooltip>();
    ASSERT_TRUE(made->CreateTipWindow());
    // Until the window exists the pointer owns the object, so a failed assertion frees it. From
    // here on the object deletes itself when its window is destroyed.
    SOUI::STooltip* bubble = made.release();
    m_manager->SetToolTip(Control(L"row1"), bubble);

    RestOn(kRectRow2);
    // Row 2 has no tooltip of its own, so the default one appears, after its show delay of 300.
    m_clock->Advance(300);
    EXPECT_TRUE(Visible(*m_cmn));
    EXPECT_EQ(ShownText(*m_cmn), L"two");
    EXPECT_FALSE(Visible(*bubble));

    RestOn(kRectRow1);
    // An advance of 10, far below the default's delay, is enough to show the bubble and hide the
    // default.
    m_clock->Advance(10);
    EXPECT_TRUE(Visible(*bubble));
    EXPECT_EQ(ShownText(*bubble), L"one");
    EXPECT_FALSE(Visible(*m_cmn));
    DestroyWindow(bubble->GetHwnd());
}

TEST_F(SMgrTooltipTest, ABoundTooltipWindowDestroyedFirstIsDroppedAndItsControlFallsBackToTheDefault) {
    auto made = std::make_unique<SOUI::STooltip>();
    ASSERT_TRUE(made->CreateTipWindow());
    SOUI::STooltip* bubble = made.release();
    m_manager->SetToolTip(Control(L"a"), bubble);
    DestroyWindow(bubble->GetHwnd());  // the page went first: the object deleted itself

    // The bubble's pointer is dead by now, so each manager call that reaches bound tooltips is
    // made once to show that none still uses it.
    MSG msg = MouseMove();
    EXPECT_FALSE(m_manager->PreTranslateMessage(&msg));
    m_manager->RelayEvent(&msg);
    m_manager->ClearTip();
    m_manager->UpdateTip(IdOf(L"a"), CRect(1, 2, 3, 4), L"to the default", 100);
    EXPECT_EQ(m_cmn->GetTipText(), L"to the default");
    EXPECT_EQ(m_manager->GetToolTipFor(IdOf(L"a").swnd), m_cmn);
}

TEST_F(SMgrTooltipTest, ABubbleWithoutItsWindowIsNotBound) {
    // CreateTipWindow is not called, so there is no window and the binding is refused in favour of
    // the default.
    SOUI::STooltip unmade;
    m_manager->SetToolTip(Control(L"a"), &unmade);
    EXPECT_EQ(m_manager->GetToolTipFor(IdOf(L"a").swnd), m_cmn);
}

TEST_F(SMgrTooltipTest, TheManagerDestroysItsDefaultWindowButNotTheBoundOnes) {
    auto made = std::make_unique<SOUI::STooltip>();
    ASSERT_TRUE(made->CreateTipWindow());
    SOUI::STooltip* bubble = made.release();
    // Both handles are kept outside the inner scope, so the windows can still be queried once the
    // manager is gone.
    const HWND bubbleHwnd = bubble->GetHwnd();
    HWND defaultHwnd = nullptr;
    {
        // A second manager with a default window of its own, independent of the fixture's; the end
        // of the scope destroys it.
        SMgrTooltip manager;
        ASSERT_NE(manager.GetDefaultToolTip(), nullptr);
        defaultHwnd = dynamic_cast<SOUI::STooltipCmn*>(manager.GetDefaultToolTip())->GetHwnd();
        manager.SetToolTip(Control(L"a"), bubble);
        EXPECT_TRUE(IsWindow(defaultHwnd));
    }
    EXPECT_FALSE(IsWindow(defaultHwnd));
    EXPECT_TRUE(IsWindow(bubbleHwnd));
    // The bound window outlived the manager, so the test has to end it, and the bubble object goes
    // with it.
    DestroyWindow(bubbleHwnd);
}
