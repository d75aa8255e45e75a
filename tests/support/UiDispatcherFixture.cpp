/*
 * Plays the window's part for the dispatcher and resets that shared instance before and after each
 * test.
 */
#include "UiDispatcherFixture.h"

namespace testing_support {

LRESULT DispatcherWindowRole(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    UiDispatcher& dispatcher = UiDispatcher::Instance();
    if (msg == WM_INITDIALOG) {
        dispatcher.FlushQueued();
        return 0;
    }
    if (msg == kUiDispatcherMessage) {
        // The message is swallowed without running anything when another window than the target
        // receives it.
        if (hwnd != dispatcher.GetTargetWindow()) return 0;
        // An id without a handler is skipped.
        if (const auto handler = dispatcher.FindHandler(static_cast<int>(wParam))) {
            handler->RunOutstanding(reinterpret_cast<const DispatcherMessage*>(lParam));
        }
        return 0;
    }
    return DefWindowProcW(hwnd, msg, wParam, lParam);
}

void UiDispatcherFixture::SetUp() {
    CleanQueueTest::SetUp();
    UiDispatcher::Instance().ResetForTesting();
}

void UiDispatcherFixture::TearDown() {
    UiDispatcher::Instance().ResetForTesting();
    CleanQueueTest::TearDown();
}

}  // namespace testing_support
