/*
 * Checks that Install, told there is no display, returns false and leaves fixed text metrics, an
 * offscreen presenter and a 1920-pixel-wide fixed screen in place.
 */
#include "SDisplaySetup.h"

#include <gtest/gtest.h>

#include "FixedScreen.h"
#include "KitTestApp.h"
#include "SFixedTextMeasurer.h"
#include "SOffscreenPresenter.h"

using namespace SOUI;

TEST(SDisplaySetupTest, WithoutADisplayTheKitsDefaultsStay) {
    testing_support::KitTestApp kit;
    // Clears a screen that an earlier test may have set, so the default is what gets checked.
    win32::SetScreen(nullptr);
    EXPECT_FALSE(SDisplaySetup::Install(kit.app(), false));
    EXPECT_NE(dynamic_cast<const SFixedTextMeasurer*>(&kit.app().GetTextMeasurer()), nullptr);
    const std::unique_ptr<IHostPresenter> presenter = kit.app().CreatePresenter(nullptr);
    EXPECT_NE(dynamic_cast<SOffscreenPresenter*>(presenter.get()), nullptr);
    EXPECT_NE(std::dynamic_pointer_cast<win32::FixedScreen>(win32::GetScreen()), nullptr);
    EXPECT_EQ(GetSystemMetrics(SM_CXSCREEN), 1920);
}
