/*
 * Creates two host windows with the GTK presenter and checks that each handle leads to its own
 * empty container for native children, placed in that host's toplevel. Destroying one host must
 * end its lookup and leave the other's container as it was.
 */
#include "SNativeChildLayer.h"

#include <gtest/gtest.h>

#include "KitTestApp.h"
#include "MessagePump.h"
#include "SGtkPresenter.h"
#include "SHostWnd.h"

using namespace SOUI;

namespace {

class NativeChildLayerTest : public ::testing::Test {
protected:
    void SetUp() override {
        // A skip in SetUp keeps the test body from running, so no window is created without a
        // display.
        if (!SGtkPresenter::CanPresent()) GTEST_SKIP() << "no display";
        kit.WriteRes("layout", "main.xml", "<SOUI width='200' height='120'><root/></SOUI>");
        kit.app().SetPresenterFactory(SGtkPresenter::MakeFactory());
    }
    testing_support::KitTestApp kit;
};

TEST_F(NativeChildLayerTest, EachHostHasItsOwnLayerUntilItsWindowGoes) {
    SHostWnd first(L"LAYOUT:main"), second(L"LAYOUT:main");
    ASSERT_NE(first.Create(nullptr, WS_POPUP, 0, 0, 0, 0, 0), nullptr);
    ASSERT_NE(second.Create(nullptr, WS_POPUP, 0, 250, 0, 0, 0), nullptr);
    GtkContainer* a = GetNativeChildContainer(first.GetHostHwnd());
    GtkContainer* b = GetNativeChildContainer(second.GetHostHwnd());
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    EXPECT_NE(a, b);
    EXPECT_TRUE(GTK_IS_FIXED(a));
    // The layer lies over the host's window and holds nothing of the kit's own.
    EXPECT_EQ(gtk_widget_get_toplevel(GTK_WIDGET(a)),
              GTK_WIDGET(dynamic_cast<SGtkPresenter*>(first.GetPresenter())->GetGtkWindow()));
    // GTK returns a newly allocated list that the caller frees; an empty one is null, which
    // g_list_free accepts.
    GList* children = gtk_container_get_children(a);
    EXPECT_EQ(children, nullptr);
    g_list_free(children);

    // Saved before the window goes, as the stale handle is what the next lookup needs.
    const HWND gone = first.GetHostHwnd();
    first.DestroyWindow();
    EXPECT_EQ(GetNativeChildContainer(gone), nullptr);
    EXPECT_EQ(GetNativeChildContainer(second.GetHostHwnd()), b);
    EXPECT_EQ(GetNativeChildContainer(nullptr), nullptr);
}

}  // namespace
