/*
 * Tests drop target registration by the references it holds. A window takes one reference on its
 * target and gives it back when revoked or destroyed, and refused calls leave the count alone.
 */
#include "OleDragDrop.h"

#include <gtest/gtest.h>

#include "CountingDropTarget.h"
#include "TestWindow.h"

using testing_support::CountingDropTarget;
using testing_support::TestWindow;

TEST(OleDragDropTest, AWindowHoldsOneTargetUntilRevoked) {
    CountingDropTarget first;
    CountingDropTarget second;
    // Declared after the targets, so it is destroyed before them and can't outlive a target still
    // registered with it.
    TestWindow window;
    const HWND hwnd = window.Handle();
    EXPECT_EQ(RegisterDragDrop(hwnd, nullptr), E_INVALIDARG);
    EXPECT_EQ(win32::GetRegisteredDropTarget(hwnd), nullptr);

    EXPECT_EQ(RegisterDragDrop(hwnd, &first), S_OK);
    EXPECT_EQ(first.refs, 1u);
    EXPECT_EQ(win32::GetRegisteredDropTarget(hwnd), &first);
    // A second registration is refused and takes no reference.
    EXPECT_EQ(RegisterDragDrop(hwnd, &second), DRAGDROP_E_ALREADYREGISTERED);
    EXPECT_EQ(second.refs, 0u);
    EXPECT_EQ(win32::GetRegisteredDropTarget(hwnd), &first);

    EXPECT_EQ(RevokeDragDrop(hwnd), S_OK);
    EXPECT_EQ(first.refs, 0u);
    EXPECT_EQ(win32::GetRegisteredDropTarget(hwnd), nullptr);
    EXPECT_EQ(RevokeDragDrop(hwnd), DRAGDROP_E_NOTREGISTERED);
    // Revoking frees the place, so the target refused earlier is now accepted.
    EXPECT_EQ(RegisterDragDrop(hwnd, &second), S_OK);
    EXPECT_EQ(RevokeDragDrop(hwnd), S_OK);
}

TEST(OleDragDropTest, ADyingWindowLetsGoOfItsTargetAndDeadOnesTakeNone) {
    CountingDropTarget target;
    // Kept outside the block so that the handle can still be tried after its window is gone.
    HWND hwnd = nullptr;
    {
        TestWindow window;
        hwnd = window.Handle();
        ASSERT_EQ(RegisterDragDrop(hwnd, &target), S_OK);
        EXPECT_EQ(target.refs, 1u);
    }
    EXPECT_EQ(target.refs, 0u);
    EXPECT_EQ(win32::GetRegisteredDropTarget(hwnd), nullptr);
    EXPECT_EQ(RegisterDragDrop(hwnd, &target), DRAGDROP_E_INVALIDHWND);
    EXPECT_EQ(RegisterDragDrop(nullptr, &target), DRAGDROP_E_INVALIDHWND);
    // Revoking on a dead window reports a missing registration, while registering on it reports a
    // bad window.
    EXPECT_EQ(RevokeDragDrop(hwnd), DRAGDROP_E_NOTREGISTERED);
    EXPECT_EQ(target.refs, 0u);
}
