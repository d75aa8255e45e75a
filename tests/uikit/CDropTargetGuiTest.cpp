/*
 * Drags two files with the real pointer from a GTK source onto a zone of a hosted layout and
 * checks what the zone's owner hears. Pointer input goes out through XTest on the test's own X
 * connection, while PumpUntil runs the message loop until the effect shows. The drag then travels
 * from the host window's dispatcher to the CDropTarget registered for the zone, and on to the
 * owner. Without a display the test is skipped.
 */
#include "CDropTarget.h"
#include "TestOutput.h"

#include <gtk/gtk.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "DropFileNames.h"
#include "GtkUriSource.h"
#include "KitTestApp.h"
#include "MessagePump.h"
#include "SDisplaySetup.h"
#include "SGtkPresenter.h"
#include "SHostWnd.h"
#include "SUnknownImpl.h"
#include "Screen.h"
#include "Utf.h"
#include "WindowTreeUtils.h"

// Last: it brings Xlib's macros.
#include "RealInput.h"

using SOUI::CPoint;
using SOUI::SHostWnd;
using testing_support::PumpUntil;
using uikit_testing::FileUri;
using uikit_testing::UriSource;

namespace {

const char kLayout[] =
    "<SOUI name='drophost' width='320' height='220' title='drop'>"
    "<root colorBkgnd='#FFFFFF'>"
    "<window name='zone' pos='20,20' size='280,180' colorBkgnd='#DDEEFF'>"
    "<text name='hint' pos='20,20' size='240,30' colorText='#333333'>拖放文件到这里</text>"
    "</window></root></SOUI>";

// Keeps what the page would: the hint state and the names of the dropped files.
class RecordingOwner : public IFileDropHandler {
public:
    // A null drop is counted too but leaves the names as they were.
    void OnDrop(HDROP hDrop) override {
        ++drops;
        if (hDrop != nullptr) files = testing_support::DropFileNames(hDrop);
    }
    void OnDragEnter() override { ++enters; }
    void OnDragLeave() override { ++leaves; }
    int drops = 0;
    int enters = 0;
    int leaves = 0;
    std::vector<std::wstring> files;
};

class CDropTargetGuiTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (std::getenv("DISPLAY") == nullptr || !SOUI::SDisplaySetup::Install(m_kit.App())) {
            GTEST_SKIP() << "no display";
        }
        // Has to come before Create, because m_host was built with the name of this layout.
        m_kit.AddXml("layout", "drophost", kLayout);
        m_display = XOpenDisplay(nullptr);
        ASSERT_NE(m_display, nullptr);
        ASSERT_NE(m_host.Create(nullptr, WS_POPUP, 0, 300, 60, 0, 0), nullptr);
        m_host.ShowWindow(SW_SHOW);
        ASSERT_TRUE(PumpUntil([&] { return uikit_testing::IsLaidOut(m_host); }));
    }
    void TearDown() override {
        // TearDown also runs after a skip or a failed SetUp, when the window or the display may
        // not exist yet.
        if (m_host.IsWindow()) m_host.DestroyWindow();
        if (m_display != nullptr) XCloseDisplay(m_display);
        win32::SetScreen(nullptr);
    }

    // The real pointer to a screen point, as a hand would move it: in steps.
    void MoveTo(int x, int y) {
        // Screen -1 means the one the pointer is on, and CurrentTime asks for no delay.
        XTestFakeMotionEvent(m_display, -1, x, y, CurrentTime);
        // Xlib buffers requests, so without the flush the move could stay in this connection's
        // queue while the test waits for its effect.
        XFlush(m_display);
    }
    CPoint ScreenOf(const CPoint& client) const {
        // Layout positions are relative to the host's client area, whereas XTest wants screen
        // coordinates.
        POINT pt{client.x, client.y};
        ::ClientToScreen(m_host.GetHostHwnd(), &pt);
        return CPoint(pt.x, pt.y);
    }

    uikit_testing::KitTestApp m_kit;
    Display* m_display = nullptr;
    SHostWnd m_host{L"LAYOUT:drophost"};
};

}  // namespace

TEST_F(CDropTargetGuiTest, TwoFilesDraggedFromAGtkSourceReachTheOwnerAsTheirPaths) {
    RecordingOwner owner;
    {
        // The test's own reference ends with this block, so during the drag the target lives on
        // the one its registration holds.
        const SOUI::SComPtr<CDropTarget> target(new CDropTarget(&owner));
        ASSERT_TRUE(SOUI::RegisterDropTargetTree(m_host.FindChildByName(L"zone"), target.get()));
    }
    // The window gets the host's dispatcher, not the target itself; the dispatcher finds the zone
    // under the pointer.
    ASSERT_EQ(RegisterDragDrop(m_host.GetHostHwnd(), m_host.GetDropTargetDispatcher()), S_OK);

    // A space and non-ASCII letters make sure the URIs are really decoded back into paths.
    const std::string first = "/tmp/a b.pdf";
    const std::string second = "/tmp/图片 1.png";
    UriSource source({FileUri(first), FileUri(second)});
    ASSERT_TRUE(PumpUntil([&] { return source.IsLaidOut(); }));

    ASSERT_TRUE(uikit_testing::BeginDrag(m_display, source));

    // Over the zone: the owner hears of the drag, then the release drops.
    const CPoint zone = ScreenOf(m_host.FindChildByName(L"zone")->GetWindowRect().CenterPoint());
    // Moves from 70,60 towards the zone in fifths and stops at the first enter. With a zone centre
    // at 460,170 the first points are 148,82 and 226,104.
    for (int step = 1; step <= 5 && owner.enters == 0; ++step) {
        MoveTo(70 + (zone.x - 70) * step / 5, 60 + (zone.y - 60) * step / 5);
        PumpUntil([&] { return owner.enters > 0; }, 1);
    }
    // The source must have learned that the drop is accepted before the button goes up, or the
    // release would end the drag without a drop.
    ASSERT_TRUE(PumpUntil([&] { return owner.enters > 0 && source.Accepted(); }))
        << "enters " << owner.enters << ", accepted " << source.Accepted();
    XTestFakeButtonEvent(m_display, 1, False, CurrentTime);
    XFlush(m_display);
    // Waiting for the source as well lets the drag finish on both sides before the checks and the
    // teardown.
    ASSERT_TRUE(PumpUntil([&] { return owner.drops > 0 && source.ended; }));

    EXPECT_EQ(owner.drops, 1);
    EXPECT_EQ(owner.files, (std::vector<std::wstring>{win32::PathFromNative(first), win32::PathFromNative(second)}));
    // A drag that ends in a drop is closed by OnDrop alone, with no leave besides.
    EXPECT_EQ(owner.leaves, 0);

    const std::filesystem::path png = testing_support::TestOutputPath("CDropTargetGuiTest.png");
    std::string error;
    EXPECT_TRUE(m_host.SaveToPng(SOUI::SStringW(png.wstring()), &error)) << error;
}
