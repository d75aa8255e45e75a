/*
 * Tests the helper that shows progress on a window's taskbar button, reading the result back by
 * window handle through win32::GetTaskbarProgress. The helper has one shared instance bound to the
 * main window and makes its taskbar list through a COM class factory when it is first needed.
 * Tests replace that factory to count the lists made or to make their creation fail. Instance and
 * factories are process-wide, so the fixture resets both around each test.
 */
#include "CTaskbarHelper.h"

#include <gtest/gtest.h>

#include "TestWindow.h"

using testing_support::TestWindow;

namespace {

class CTaskbarHelperTest : public ::testing::Test {
protected:
    void SetUp() override { Reset(); }
    void TearDown() override { Reset(); }
    static void Reset() {
        CTaskbarHelper::DestroyInstance();
        win32::ResetComClassFactoriesForTesting();
    }

    // Counts the taskbar lists made from now on.
    void CountCreations() {
        // Setting a factory returns the one in place before, so putting in an empty one is a way
        // to get hold of the real one. The wrapper set next counts and then forwards to it.
        win32::ComClassFactory real = win32::SetComClassFactory(CLSID_TaskbarList, {});
        // Captures the fixture, which is fine because TearDown resets the factories before the
        // fixture is destroyed.
        win32::SetComClassFactory(CLSID_TaskbarList, [this, real] {
            ++m_created;
            return real();
        });
    }

    TestWindow m_main;
    int m_created = 0;
};

}  // namespace

// The amount done is held between zero and the total, so 9 of 7 shows as 7 and -5 of 100 as 0. The
// bar is removed once the total is reached, which 0 of 0 also counts as.
TEST_F(CTaskbarHelperTest, ProgressShowsDoneOfTotalAndIsClearedOnceDone) {
    const struct {
        int done;
        int total;
        TBPFLAG state;
        ULONGLONG completed;
    } kCases[] = {
        {99, 100, TBPF_NORMAL, 99},
        {100, 100, TBPF_NOPROGRESS, 100},
        {0, 100, TBPF_NORMAL, 0},
        {3, 7, TBPF_NORMAL, 3},      // files loaded of files to load
        {9, 7, TBPF_NOPROGRESS, 7},  // past the total
        {0, 0, TBPF_NOPROGRESS, 0},  // nothing to load
        {-5, 100, TBPF_NORMAL, 0},   // below zero is nothing done
    };
    CTaskbarHelper::CreateInstance(m_main.Handle());
    CTaskbarHelper* helper = CTaskbarHelper::GetInstance();
    ASSERT_NE(helper, nullptr);
    for (const auto& c : kCases) {
        SCOPED_TRACE(testing::Message() << c.done << " of " << c.total);
        helper->SetProgress(c.done, c.total);
        const auto button = win32::GetTaskbarProgress(m_main.Handle());
        // Empty for a window whose button was never given a state, so this also shows that the
        // call got through.
        ASSERT_TRUE(button.has_value());
        EXPECT_EQ(button->state, c.state);
        EXPECT_EQ(button->completed, c.completed);
    }
    // Puts a bar up first, so that the clear has something to take away.
    helper->SetProgress(99, 100);
    helper->ClearProgress();
    EXPECT_EQ(win32::GetTaskbarProgress(m_main.Handle())->state, TBPF_NOPROGRESS);
}

TEST_F(CTaskbarHelperTest, BeforeTheWindowIsSetNothingIsShownButTheListIsMadeOnce) {
    CountCreations();
    // Built directly rather than through CreateInstance, so it has no window. The first call still
    // makes the list, and the other two reuse it.
    CTaskbarHelper helper;
    helper.SetProgress(50, 100);
    helper.ClearProgress();
    helper.SetProgress(60, 100);
    EXPECT_TRUE(helper.HasTaskbarList());
    EXPECT_EQ(m_created, 1);
    EXPECT_FALSE(win32::GetTaskbarProgress(m_main.Handle()).has_value());
}

TEST_F(CTaskbarHelperTest, TheMainWindowMakesTheInstanceOnceAndEndsIt) {
    CountCreations();
    EXPECT_EQ(CTaskbarHelper::GetInstance(), nullptr);
    CTaskbarHelper::CreateInstance(m_main.Handle());
    CTaskbarHelper* first = CTaskbarHelper::GetInstance();
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->GetHwnd(), m_main.Handle());
    // CreateInstance itself already clears the button, so a state is on record before any progress
    // is set.
    EXPECT_EQ(win32::GetTaskbarProgress(m_main.Handle())->state, TBPF_NOPROGRESS);

    first->SetProgress(40, 100);
    TestWindow second;
    // A second call keeps the object and its list and only moves it to the new window.
    CTaskbarHelper::CreateInstance(second.Handle());
    EXPECT_EQ(CTaskbarHelper::GetInstance(), first);
    EXPECT_EQ(first->GetHwnd(), second.Handle());
    EXPECT_EQ(m_created, 1);

    // The new window starts cleared: the 40 of 100 shown on the first one is not carried over.
    EXPECT_EQ(win32::GetTaskbarProgress(second.Handle())->state, TBPF_NOPROGRESS);
    CTaskbarHelper::DestroyInstance();
    EXPECT_EQ(CTaskbarHelper::GetInstance(), nullptr);
}

TEST_F(CTaskbarHelperTest, EndingTheInstanceClearsTheProgress) {
    CTaskbarHelper::CreateInstance(m_main.Handle());
    CTaskbarHelper::GetInstance()->SetProgress(40, 100);
    // Confirms that a bar is up, without which the check after the end would prove nothing.
    ASSERT_EQ(win32::GetTaskbarProgress(m_main.Handle())->state, TBPF_NORMAL);
    CTaskbarHelper::DestroyInstance();
    EXPECT_EQ(CTaskbarHelper::GetInstance(), nullptr);
    EXPECT_EQ(win32::GetTaskbarProgress(m_main.Handle())->state, TBPF_NOPROGRESS);
    CTaskbarHelper::DestroyInstance();  // twice is harmless
}

TEST_F(CTaskbarHelperTest, AListThatCannotBeMadeLeavesEveryCallWithoutEffect) {
    // An empty factory makes the creation fail; the helper is still created, and its calls just do
    // nothing.
    win32::SetComClassFactory(CLSID_TaskbarList, {});
    CTaskbarHelper::CreateInstance(m_main.Handle());
    CTaskbarHelper* helper = CTaskbarHelper::GetInstance();
    ASSERT_NE(helper, nullptr);
    helper->SetProgress(40, 100);
    helper->ClearProgress();
    EXPECT_FALSE(helper->HasTaskbarList());
    EXPECT_FALSE(win32::GetTaskbarProgress(m_main.Handle()).has_value());

    // Made on the next use once it can be.
    win32::ResetComClassFactoriesForTesting();
    // The window given to CreateInstance was kept through the failed calls, so progress works
    // without creating the instance again.
    helper->SetProgress(40, 100);
    EXPECT_TRUE(helper->HasTaskbarList());
    EXPECT_EQ(win32::GetTaskbarProgress(m_main.Handle())->completed, 40u);
}
