/*
 * Covers the progress state that ITaskbarList4 objects keep for window buttons, read back through
 * GetTaskbarProgress. The state belongs to the window and not to the list object, so separate
 * lists act on the same buttons. It starts out absent, appears with the first call for that window
 * and goes away when the window is destroyed.
 */
#include "TaskbarList.h"

#include <gtest/gtest.h>

#include "ComObject.h"
#include "TestWindow.h"

using testing_support::TestWindow;

namespace {

// ASSERT macros need a function returning void, so failures are recorded with EXPECT and the list
// may come back null.
win32::TComPtr<ITaskbarList4> MakeList() {
    win32::TComPtr<ITaskbarList4> list;
    EXPECT_EQ(CoCreateInstance(CLSID_TaskbarList, nullptr, CLSCTX_ALL, IID_ITaskbarList4, list.PutVoid()), S_OK);
    if (list) { EXPECT_EQ(list->HrInit(), S_OK); }
    return list;
}

}  // namespace

TEST(TaskbarListTest, AValueShowsProgressUnlessTheButtonShowsAStateOfItsOwn) {
    // Setting a value turns no-progress and indeterminate into normal, but error and paused stay
    // as they are. The numbers are stored in every case.
    const struct {
        TBPFLAG before;
        TBPFLAG after;
    } kCases[] = {
        {TBPF_NOPROGRESS, TBPF_NORMAL},
        {TBPF_INDETERMINATE, TBPF_NORMAL},
        {TBPF_NORMAL, TBPF_NORMAL},
        {TBPF_ERROR, TBPF_ERROR},
        {TBPF_PAUSED, TBPF_PAUSED},
    };
    const win32::TComPtr<ITaskbarList4> list = MakeList();
    ASSERT_TRUE(list);
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.before);
        // A new window for each case keeps the state of the previous row from leaking into this
        // one.
        const TestWindow window;
        ASSERT_EQ(list->SetProgressState(window.Handle(), c.before), S_OK);
        ASSERT_EQ(list->SetProgressValue(window.Handle(), 30, 120), S_OK);
        const auto button = win32::GetTaskbarProgress(window.Handle());
        ASSERT_TRUE(button.has_value());
        EXPECT_EQ(button->state, c.after);
        EXPECT_EQ(button->completed, 30u);
        EXPECT_EQ(button->total, 120u);
    }
}

TEST(TaskbarListTest, ButtonsAreKeptPerWindowAndSharedByEveryList) {
    const TestWindow a;
    const TestWindow b;
    const win32::TComPtr<ITaskbarList4> first = MakeList();
    const win32::TComPtr<ITaskbarList4> second = MakeList();
    EXPECT_FALSE(win32::GetTaskbarProgress(a.Handle()).has_value());
    first->SetProgressValue(a.Handle(), 1, 4);
    second->SetProgressValue(b.Handle(), 3, 4);
    // Goes through the list that did not set the value on this window, so the change is visible
    // only if both lists share one record.
    second->SetProgressState(a.Handle(), TBPF_NOPROGRESS);
    EXPECT_EQ(win32::GetTaskbarProgress(a.Handle())->state, TBPF_NOPROGRESS);
    EXPECT_EQ(win32::GetTaskbarProgress(b.Handle())->state, TBPF_NORMAL);
    EXPECT_EQ(win32::GetTaskbarProgress(b.Handle())->completed, 3u);
}

TEST(TaskbarListTest, ADeadWindowHasNoButton) {
    const win32::TComPtr<ITaskbarList4> list = MakeList();
    HWND gone = nullptr;
    {
        // The window dies at the end of this block, while the copied handle lives on for the
        // checks below.
        const TestWindow window;
        gone = window.Handle();
        list->SetProgressValue(gone, 1, 2);
        ASSERT_TRUE(win32::GetTaskbarProgress(gone).has_value());
    }
    EXPECT_FALSE(win32::GetTaskbarProgress(gone).has_value());
    // A dead handle is refused, so a late call cannot bring the button back.
    EXPECT_EQ(list->SetProgressValue(gone, 1, 2), E_INVALIDARG);
    EXPECT_EQ(list->SetProgressState(nullptr, TBPF_NORMAL), E_INVALIDARG);
}
