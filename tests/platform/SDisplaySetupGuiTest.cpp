/*
 * Installs the display-backed services into a test app and checks, by their concrete types, that
 * the text measurer, presenter and screen were replaced while the program's locale survived.
 */
#include "SDisplaySetup.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cstdlib>
#include <string>

#include "KitTestApp.h"
#include "SGdkScreen.h"
#include "SGtkPresenter.h"
#include "SPangoTextMeasurer.h"

using namespace SOUI;

TEST(SDisplaySetupGuiTest, WithADisplayHostsTextAndScreenAreReal) {
    if (std::getenv("DISPLAY") == nullptr || std::getenv("PELLORA_HEADLESS") != nullptr) GTEST_SKIP() << "no display";
    testing_support::KitTestApp kit;
    // GTK's start would take the locale from the environment ("C" here); the program's stays.
    const std::string savedEnv = std::getenv("LC_ALL") != nullptr ? std::getenv("LC_ALL") : "";
    setenv("LC_ALL", "C", 1);
    const std::string savedLocale = std::setlocale(LC_ALL, nullptr);
    // This differs from the environment's "C", so a locale reset during Install would show in
    // localeAfter.
    ASSERT_NE(std::setlocale(LC_ALL, "C.UTF-8"), nullptr);

    const bool installed = SDisplaySetup::Install(kit.app());
    const std::string localeAfter = std::setlocale(LC_ALL, nullptr);
    // Locale and environment are put back before the ASSERT on the result, which could return
    // early and leave later tests with changed values.
    std::setlocale(LC_ALL, savedLocale.c_str());
    if (savedEnv.empty()) unsetenv("LC_ALL");
    if (!savedEnv.empty()) setenv("LC_ALL", savedEnv.c_str(), 1);

    ASSERT_TRUE(installed);
    EXPECT_EQ(localeAfter, "C.UTF-8");
    EXPECT_NE(dynamic_cast<const SPangoTextMeasurer*>(&kit.app().GetTextMeasurer()), nullptr);
    const std::unique_ptr<IHostPresenter> presenter = kit.app().CreatePresenter(nullptr);
    EXPECT_NE(dynamic_cast<SGtkPresenter*>(presenter.get()), nullptr);
    EXPECT_NE(std::dynamic_pointer_cast<SGdkScreen>(win32::GetScreen()), nullptr);
    // The screen is set through a free function, not on the app, so it is cleared by hand.
    win32::SetScreen(nullptr);
}
