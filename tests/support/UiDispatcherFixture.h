#pragma once
// Dispatcher tests: a window procedure playing the window base's part (flush at WM_INITDIALOG,
// run 31027 when it is the dispatcher's window) and a fixture that resets the dispatcher.

#include "MessagePump.h"
#include "UiDispatcher.h"

namespace testing_support {

LRESULT DispatcherWindowRole(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);

// The test thread is the dispatcher's UI thread; no window, queue or handler is left over.
class UiDispatcherFixture : public CleanQueueTest {
protected:
    void SetUp() override;
    void TearDown() override;
};

}  // namespace testing_support
