/*
 * Checks the timed life of a toast: opaque at first, then fading, then hidden, with a new Show
 * starting the count again. A small subclass supplies the content hook and counts its calls. Time
 * comes from the fixture's clock, which the tests advance by whole ticks, so the opacity after a
 * given tick is exact.
 */
#include "SDlgToastBase.h"

#include <gtest/gtest.h>

#include <memory>

#include "ProgramUiFixture.h"
#include "SOffscreenPresenter.h"

using SOUI::SDlgToastBase;

namespace {

// The least a toast needs: it counts its rebuilds.
class CountingToast : public SDlgToastBase {
public:
    CountingToast() : SDlgToastBase(L"LAYOUT:dlg_toast_own") {}
    int rebuilds = 0;

protected:
    // Expected once for a Show on a created toast and not at all for one without a window.
    void RebuildContent() override { ++rebuilds; }
};

class SDlgToastBaseTest : public uikit_testing::ProgramUiFixture {
protected:
    void SetUp() override {
        ProgramUiFixture::SetUp();
        m_toast = std::make_unique<CountingToast>();
        ASSERT_NE(m_toast->Create(), nullptr);
        // No modal loop starts this window, so the fixture sends the initialising message itself
        // and then hides it. Tests thus begin with a toast that is ready but not visible.
        m_toast->SendMessage(WM_INITDIALOG);
        m_toast->ShowWindow(SW_HIDE);
    }
    void TearDown() override {
        // The toast must go while the environment set up by the base class still stands.
        m_toast.reset();
        ProgramUiFixture::TearDown();
    }

    bool Visible() const { return m_toast->IsWindowVisible() != FALSE; }
    BYTE Alpha() const { return dynamic_cast<SOUI::SOffscreenPresenter&>(*m_toast->GetPresenter()).GetAlpha(); }
    void Ticks(int n) { m_clock->Advance(static_cast<ULONGLONG>(n) * SDlgToastBase::kTickMs); }

    std::unique_ptr<CountingToast> m_toast;
};

}  // namespace

TEST_F(SDlgToastBaseTest, TheToastStaysOpaqueFor79TicksFadesOverTheNext20AndHidesAtThe100th) {
    m_toast->Show();
    EXPECT_EQ(m_toast->rebuilds, 1);
    EXPECT_EQ(m_toast->GetRemaining(), 1000.0f);
    EXPECT_EQ(m_toast->GetStep(), 10.0f);
    ASSERT_TRUE(Visible());
    for (int tick = 1; tick < 80; ++tick) {
        Ticks(1);
        ASSERT_EQ(Alpha(), 255) << "tick " << tick;
    }
    // Ticks 80 to 99: remaining / 200 of full opacity, truncated.
    const BYTE kFade[] = {255, 242, 229, 216, 204, 191, 178, 165, 153, 140,
                          127, 114, 101, 89,  76,  63,  50,  38,  25,  12};
    // Each tick takes 10 off the 1000. At tick 80, 200 remain, giving 255; at tick 81, 190 / 200 *
    // 255 = 242.25 becomes 242; at tick 99, 10 remain and 12.75 becomes 12.
    for (int i = 0; i < 20; ++i) {
        Ticks(1);
        EXPECT_EQ(Alpha(), kFade[i]) << "tick " << 80 + i;
        EXPECT_TRUE(Visible()) << "tick " << 80 + i;
    }
    Ticks(1);
    EXPECT_FALSE(Visible());
    EXPECT_EQ(m_toast->GetRemaining(), 1000.0f);
    Ticks(50);  // the timer is gone: nothing counts any more
    EXPECT_EQ(m_toast->GetRemaining(), 1000.0f);
    EXPECT_FALSE(Visible());
}

TEST_F(SDlgToastBaseTest, AShowWhileFadingRestartsTheCountOpaque) {
    m_toast->Show();
    Ticks(85);
    ASSERT_EQ(Alpha(), 191);
    m_toast->Show();
    EXPECT_EQ(m_toast->GetRemaining(), 1000.0f);
    EXPECT_EQ(Alpha(), 255);
    // Counted from the second Show. Had the old count gone on, the toast would have vanished after
    // 15 more ticks.
    Ticks(99);
    EXPECT_TRUE(Visible());
    Ticks(1);
    EXPECT_FALSE(Visible());
}

TEST_F(SDlgToastBaseTest, AShowAfterAFadeStartsOpaque) {
    m_toast->Show();
    Ticks(100);
    ASSERT_FALSE(Visible());
    m_toast->Show();
    EXPECT_TRUE(Visible());
    // The last fading tick left the opacity at 12, so Show has to set it back.
    EXPECT_EQ(Alpha(), 255);
}

TEST_F(SDlgToastBaseTest, ShowingMakesTheToastTopmostWithoutActivatingItOrMovingIt) {
    m_toast->SetWindowPos(nullptr, 300, 200, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
    const RECT before = WindowRect(m_toast->GetHwnd());
    m_toast->Show();
    EXPECT_NE(m_toast->GetExStyle() & WS_EX_TOPMOST, 0u);
    EXPECT_NE(GetForegroundWindow(), m_toast->GetHwnd());
    const RECT after = WindowRect(m_toast->GetHwnd());
    EXPECT_EQ(after.left, before.left);
    EXPECT_EQ(after.top, before.top);
}

TEST_F(SDlgToastBaseTest, AToastWithoutItsWindowShowsNothing) {
    CountingToast unmade;
    unmade.Show();
    EXPECT_EQ(unmade.rebuilds, 0);
    // Zero, not 1000: without a window, Show leaves even the countdown untouched.
    EXPECT_EQ(unmade.GetRemaining(), 0.0f);
}
