// The real-window tests' main. After each test the X server is brought up to date with the
// test's GDK connection: the kit destroys a closed window's GTK window at once, but GDK sends the
// request only when its loop runs again, and the next test of the process may never run it. A
// window the last test closed would then stay on the display, lying over the program's window
// or taken for the window the next test looks for.
#include <gdk/gdk.h>
#include <gtest/gtest.h>

#include <memory>

namespace {

class DisplayCatchUp : public ::testing::EmptyTestEventListener {
    // Called once the test's fixture is destroyed, and with it the test's windows.
    void OnTestEnd(const ::testing::TestInfo&) override {
        if (GdkDisplay* display = gdk_display_get_default(); display != nullptr) gdk_display_sync(display);
    }
};

}  // namespace

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    // GoogleTest owns its listeners.
    ::testing::UnitTest::GetInstance()->listeners().Append(std::make_unique<DisplayCatchUp>().release());
    return RUN_ALL_TESTS();
}
