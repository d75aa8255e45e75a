#pragma once
// Tests of the program's own windows on their real layouts and skins (the embedded resources
// and the global UI definitions), on a virtual clock, headless. Test layouts go to the kit's
// folder provider. Also: mouse input that passes the loop's filters as a running loop does.

#include <gtest/gtest.h>

#include <string>

#include "CRect.h"
#include "GlobalUiResources.h"
#include "KitTestApp.h"
#include "MessagePump.h"
#include "SHostWnd.h"
#include "UiDispatcher.h"

namespace uikit_testing {

class ProgramUiFixture : public testing_support::CleanQueueTest {
protected:
    void SetUp() override {
        CleanQueueTest::SetUp();
        UiDispatcher::Instance().ResetForTesting();
        SOUI::LoadGlobalUiResources(m_globals, nullptr, L"default");
    }
    void TearDown() override {
        SOUI::ReleaseGlobalUiResources(m_globals);
        UiDispatcher::Instance().ResetForTesting();
        CleanQueueTest::TearDown();
    }

    // A mouse message at a client point of `hwnd`: offered to the main loop's filters, then
    // dispatched unless one ate it; what it posted is pumped too.
    void Mouse(HWND hwnd, UINT msg, int x, int y, WPARAM keys = 0) {
        MSG m{hwnd, msg, keys, MAKELPARAM(x, y), GetTickCount(), POINT{x, y}};
        if (!m_kit.App().GetMsgLoop()->PreTranslateMessage(&m)) DispatchMessageW(&m);
        win32::PumpPending();
    }
    // The pointer comes to rest on a client point: it arrives, then moves one pixel on.
    void RestAt(HWND hwnd, int x, int y) {
        Mouse(hwnd, WM_MOUSEMOVE, x, y);
        Mouse(hwnd, WM_MOUSEMOVE, x + 1, y);
    }

    static SOUI::CRect WindowRect(HWND hwnd) {
        SOUI::CRect rc;
        GetWindowRect(hwnd, &rc);
        return rc;
    }

    testing_support::ScopedVirtualClock m_clock;
    KitTestApp m_kit;
    SOUI::GlobalUiResources m_globals;
};

// True when `filter` is among `loop`'s filters (it is put back at the end).
inline bool IsFilterOf(SOUI::SMessageLoop* loop, SOUI::IMessageFilter* filter) {
    if (loop == nullptr || !loop->RemoveMessageFilter(filter)) return false;
    loop->AddMessageFilter(filter);
    return true;
}

}  // namespace uikit_testing
