#pragma once
// A real display with the kit's global skins loaded, for the shell's dialog GUI tests; skips the
// test without a display. Include before Xlib's headers (RealInput.h).

#include <cstdlib>

#include <gtest/gtest.h>

#include "GlobalUiResources.h"
#include "KitTestApp.h"
#include "SDisplaySetup.h"
#include "SHostDialog.h"
#include "Screen.h"

class DialogGuiFixture : public ::testing::Test {
protected:
    void SetUp() override {
        if (std::getenv("DISPLAY") == nullptr || !SOUI::SDisplaySetup::Install(m_kit.App())) {
            GTEST_SKIP() << "no display";
        }
        SOUI::LoadGlobalUiResources(m_resources, nullptr, L"default");
        m_loaded = true;
    }
    void TearDown() override {
        SOUI::SHostDialog::SetModalHook(nullptr);
        if (m_loaded) SOUI::ReleaseGlobalUiResources(m_resources);
        win32::SetScreen(nullptr);
    }
    uikit_testing::KitTestApp m_kit;
    SOUI::GlobalUiResources m_resources;
    bool m_loaded = false;
};
