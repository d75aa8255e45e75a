/*
 * Proves that a message sent from another thread is answered while DoModal runs its loop: the hook
 * starts the worker, whose SendMessageW waits until the main window's procedure, run on the
 * dialog's thread, ends the dialog and returns.
 */
#include "SHostDialog.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "KitTestApp.h"
#include "MessagePump.h"
#include "TestWindow.h"

using namespace SOUI;
using testing_support::KitTestApp;
using testing_support::TestWindow;

namespace {

constexpr UINT kWorkerAsks = WM_USER + 21;

}  // namespace

TEST(SHostDialogThreadTest, ASendFromAnotherThreadIsServedWhileTheDialogIsModal) {
    KitTestApp kit;
    testing_support::LoopWatchdog watchdog;
    kit.WriteRes("layout", "dlg.xml", "<SOUI width='100' height='50'><root/></SOUI>");
    SHostDialog dlg(L"LAYOUT:dlg");
    bool servedInLoop = false;
    TestWindow main([&](HWND h, UINT m, WPARAM w, LPARAM l) -> LRESULT {
        if (m != kWorkerAsks) return DefWindowProcW(h, m, w, l);
        servedInLoop = dlg.IsInModalLoop();
        dlg.EndDialog(static_cast<INT_PTR>(w));
        return 77;
    });
    std::atomic<LRESULT> answer{0};
    std::thread worker;
    SHostDialog::SetModalHook([&](SHostDialog*, const SStringW&) {
        worker = std::thread([&] { answer = SendMessageW(main.Handle(), kWorkerAsks, 9, 0); });
        return std::optional<INT_PTR>();
    });
    EXPECT_EQ(dlg.DoModal(main.Handle()), 9);
    SHostDialog::SetModalHook(nullptr);
    // Joined only after DoModal has returned: a join inside the hook would block the very thread
    // that has to answer the worker's send.
    worker.join();
    EXPECT_TRUE(servedInLoop);
    EXPECT_EQ(answer.load(), 77);
    EXPECT_TRUE(IsWindowEnabled(main.Handle()));
    EXPECT_FALSE(watchdog.Fired());
}
