#pragma once
// A dialog test on the display over a plain main window (900 x 600 at 40,40), with real clicks
// on named widgets. Include it last: it brings Xlib's macros (RealInput.h).

#include <memory>

#include "DialogGuiFixture.h"
#include "SHostWnd.h"

#include "RealInput.h"

class MainOverDisplayFixture : public DialogGuiFixture {
protected:
    void SetUp() override {
        DialogGuiFixture::SetUp();
        if (IsSkipped()) return;
        m_kit.AddXml("layout", "main",
                     "<SOUI name='main' width='900' height='600' title='main'>"
                     "<root colorBkgnd='#F5F7FA'><text pos='20,20' font='size:14'>主窗口</text></root>"
                     "</SOUI>");
        m_display = XOpenDisplay(nullptr);
        ASSERT_NE(m_display, nullptr);
        m_main = MakeMain();
        ASSERT_NE(m_main->Create(nullptr, WS_POPUP, 0, 40, 40, 0, 0), nullptr);
        m_main->ShowWindow(SW_SHOW);
        ASSERT_TRUE(testing_support::PumpUntil([&] { return uikit_testing::IsLaidOut(*m_main); }));
    }
    void TearDown() override {
        if (m_main != nullptr && m_main->IsWindow()) m_main->DestroyWindow();
        m_main.reset();
        if (m_display != nullptr) XCloseDisplay(m_display);
        DialogGuiFixture::TearDown();
    }
    // The main window on layout "LAYOUT:main"; a test may record what reaches it.
    virtual std::unique_ptr<SOUI::SHostWnd> MakeMain() { return std::make_unique<SOUI::SHostWnd>(L"LAYOUT:main"); }

    // A real click in the middle of the widget `name` of `host`.
    bool Click(SOUI::SHostWnd& host, const wchar_t* name) {
        SOUI::SWindow* w = host.FindChildByName(name);
        return w != nullptr && uikit_testing::ClickAt(m_display, host, w->GetWindowRect().CenterPoint());
    }
    static RECT Rect(const SOUI::SHostWnd& host) {
        RECT rc{};
        host.GetWindowRect(&rc);
        return rc;
    }

    Display* m_display = nullptr;
    std::unique_ptr<SOUI::SHostWnd> m_main;
};
