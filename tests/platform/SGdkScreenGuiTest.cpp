/*
 * Checks the GDK-backed screen against a real X server: monitor rectangles, DPI, and the messages
 * a live host gets when either changes. The tests install the screen for the win32 layer, then
 * change the GTK font DPI setting or the X screen size through a separate X connection. Changes
 * reach a host as messages, so those tests pump until the recording host has them. Both the
 * setting and the screen size belong to state shared between tests, so each is put back
 * afterwards.
 */
#include "SGdkScreen.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "KitTestApp.h"
#include "MessagePump.h"
#include "SGtkPresenter.h"
#include "SHostWnd.h"

// Last: Xlib's macros (None, Bool, Status) would break the headers above.
#include <X11/Xlib.h>
#include <X11/extensions/Xrandr.h>

using namespace SOUI;
using testing_support::KitTestApp;
using testing_support::PumpUntil;

namespace {

// The gtk-xft-dpi setting holds dots per inch times 1024, so 96 dpi is stored as 98304.
constexpr gint kXftUnit = 1024;

// Records the display messages that reach it, with the suggested rectangle read while the
// message is handled (the pointer is good only then).
class DisplayHost : public SHostWnd {
public:
    using SHostWnd::SHostWnd;
    // Copies the rectangle instead of keeping the pointer, and stores an empty one when there is
    // none. Each message still goes on to the base class, so recording does not change how the
    // host reacts.
    BOOL ProcessWindowMessage(HWND h, UINT m, WPARAM w, LPARAM l, LRESULT& r, DWORD id) override {
        if (m == WM_DPICHANGED) {
            dpiChanges.push_back({w, l != 0 ? CRect(*reinterpret_cast<const RECT*>(l)) : CRect()});
        }
        if (m == WM_DISPLAYCHANGE) displayChanges.push_back(l);
        return SHostWnd::ProcessWindowMessage(h, m, w, l, r, id);
    }
    struct DpiChange {
        WPARAM wParam;
        CRect suggested;
    };
    std::vector<DpiChange> dpiChanges;
    std::vector<LPARAM> displayChanges;
};

// Narrows the X screen for its lifetime: its only CRTC off, the screen `width` pixels wide.
// Puts both back afterwards, so the next test finds the server as it was.
class ScreenNarrowed {
public:
    // The old sizes are read in the initialisers, before anything changes. The CRTC goes off first
    // because RandR refuses a screen size that an active CRTC does not fit in. An early return
    // leaves m_crtc null, which tells the destructor that there is nothing to put back.
    ScreenNarrowed(Display* display, int width)
        : m_display(display),
          m_root(DefaultRootWindow(display)),
          m_width(DisplayWidth(display, DefaultScreen(display))),
          m_height(DisplayHeight(display, DefaultScreen(display))),
          m_widthMm(DisplayWidthMM(display, DefaultScreen(display))),
          m_heightMm(DisplayHeightMM(display, DefaultScreen(display))),
          m_resources(XRRGetScreenResources(display, m_root)) {
        if (m_resources == nullptr || m_resources->ncrtc < 1) return;
        m_crtc = XRRGetCrtcInfo(display, m_resources, m_resources->crtcs[0]);
        if (m_crtc == nullptr) return;
        XRRSetCrtcConfig(display, m_resources, m_resources->crtcs[0], CurrentTime, 0, 0, 0, RR_Rotate_0, nullptr, 0);
        // The width in millimetres shrinks in the same ratio as the pixels, so the horizontal
        // resolution stays about the same.
        XRRSetScreenSize(display, m_root, width, m_height, m_widthMm * width / m_width, m_heightMm);
        XSync(display, False);
    }
    // Undoes the steps in reverse: the screen must be full size again before the CRTC can be set
    // to its old mode. The saved CRTC data is used for that, so it is freed last.
    ~ScreenNarrowed() {
        if (m_crtc != nullptr) {
            XRRSetScreenSize(m_display, m_root, m_width, m_height, m_widthMm, m_heightMm);
            XRRSetCrtcConfig(m_display, m_resources, m_resources->crtcs[0], CurrentTime, m_crtc->x, m_crtc->y,
                             m_crtc->mode, m_crtc->rotation, m_crtc->outputs, m_crtc->noutput);
            XSync(m_display, False);
            XRRFreeCrtcInfo(m_crtc);
        }
        if (m_resources != nullptr) XRRFreeScreenResources(m_resources);
    }
    // A copy would restore the screen and free the same XRandR data twice.
    ScreenNarrowed(const ScreenNarrowed&) = delete;
    ScreenNarrowed& operator=(const ScreenNarrowed&) = delete;
    bool Ok() const { return m_crtc != nullptr; }

private:
    Display* m_display;
    Window m_root;
    int m_width, m_height, m_widthMm, m_heightMm;
    XRRScreenResources* m_resources;
    XRRCrtcInfo* m_crtc = nullptr;
};

class GdkScreenTest : public ::testing::Test {
protected:
    // Skipping leaves `display` and `settings` null, which is why TearDown tests both. The old DPI
    // is saved before it is overwritten.
    void SetUp() override {
        if (!SGtkPresenter::CanPresent()) GTEST_SKIP() << "no display";
        display = XOpenDisplay(nullptr);
        ASSERT_NE(display, nullptr);
        settings = gtk_settings_get_default();
        g_object_get(settings, "gtk-xft-dpi", &savedXftDpi, nullptr);
        g_object_set(settings, "gtk-xft-dpi", -1, nullptr);  // start from "unset": 96
    }
    void TearDown() override {
        win32::SetScreen(nullptr);
        if (settings != nullptr) g_object_set(settings, "gtk-xft-dpi", savedXftDpi, nullptr);
        if (display != nullptr) XCloseDisplay(display);
    }
    void SetXftDpi(gint value) const { g_object_set(settings, "gtk-xft-dpi", value, nullptr); }
    // Returns null if the screen can't be created, and then installs nothing; callers assert on
    // the result.
    std::shared_ptr<SGdkScreen> InstallScreen() const {
        std::shared_ptr<SGdkScreen> screen = SGdkScreen::Create();
        if (screen) win32::SetScreen(screen);
        return screen;
    }
    // A shown host at 100, 100, 200 x 120, on GTK.
    void ShowHost(DisplayHost& host) {
        kit.WriteRes("layout", "main.xml", "<SOUI name='main' width='200' height='120'><root/></SOUI>");
        kit.app().SetPresenterFactory(SGtkPresenter::MakeFactory());
        ASSERT_NE(host.Create(), nullptr);
        host.SetWindowPos(nullptr, 100, 100, 200, 120, SWP_NOZORDER);
        host.ShowWindow(SW_SHOW);
    }

    KitTestApp kit;
    Display* display = nullptr;
    GtkSettings* settings = nullptr;
    gint savedXftDpi = -1;
};

}  // namespace

TEST_F(GdkScreenTest, MonitorsCoverTheXScreen) {
    const std::shared_ptr<SGdkScreen> screen = InstallScreen();
    ASSERT_TRUE(screen);
    const std::vector<win32::MonitorDesc> monitors = screen->GetMonitors();
    ASSERT_FALSE(monitors.empty());
    CRect bounds = monitors.front().rect;
    for (const win32::MonitorDesc& m : monitors) {
        // Grows the bounds to the union of the monitor rectangles seen so far, to compare with the
        // whole X screen below.
        bounds = CRect(std::min(bounds.left, m.rect.left), std::min(bounds.top, m.rect.top),
                       std::max(bounds.right, m.rect.right), std::max(bounds.bottom, m.rect.bottom));
        const CRect work(m.work);
        EXPECT_FALSE(work.IsRectEmpty());
        EXPECT_GE(work.left, m.rect.left);
        EXPECT_GE(work.top, m.rect.top);
        EXPECT_LE(work.right, m.rect.right);
        EXPECT_LE(work.bottom, m.rect.bottom);
    }
    const int width = DisplayWidth(display, DefaultScreen(display));
    const int height = DisplayHeight(display, DefaultScreen(display));
    EXPECT_EQ(bounds, CRect(0, 0, width, height));
    // With several monitors the primary one need not be as large as the X screen, so the metrics
    // are compared only when there is one.
    if (monitors.size() == 1) {  // as under xvfb-run
        EXPECT_EQ(GetSystemMetrics(SM_CXSCREEN), width);
        EXPECT_EQ(GetSystemMetrics(SM_CYSCREEN), height);
    }
}

TEST_F(GdkScreenTest, DpiFollowsTheXftSetting) {
    const std::shared_ptr<SGdkScreen> screen = InstallScreen();
    ASSERT_TRUE(screen);
    const struct {
        gint xftDpi;
        UINT want;
    } kCases[] = {
        {120 * kXftUnit, 120},
        {144 * kXftUnit + 300, 144},  // rounded to whole dots per inch
        {-1, 96},                     // unset
        {100, 96},                    // below one dot per inch: as unset
        {192 * kXftUnit, 192},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.xftDpi);
        SetXftDpi(c.xftDpi);  // GTK notifies at once
        for (const win32::MonitorDesc& m : screen->GetMonitors()) EXPECT_EQ(m.dpi, c.want);
        UINT x = 0, y = 0;
        // Asks again through the Win32 call, which must agree with what the installed screen
        // reports.
        EXPECT_EQ(GetDpiForMonitor(MonitorFromPoint(POINT{0, 0}, MONITOR_DEFAULTTOPRIMARY), MDT_EFFECTIVE_DPI, &x, &y),
                  S_OK);
        EXPECT_EQ(x, c.want);
    }
}

TEST_F(GdkScreenTest, DpiChangeReachesALiveHostWithTheNewDpiAndASuggestedRectangle) {
    ASSERT_TRUE(InstallScreen());
    DisplayHost host(L"LAYOUT:main");
    ShowHost(host);
    // An ASSERT inside ShowHost leaves only that function, so the test has to stop itself.
    if (HasFatalFailure()) return;

    SetXftDpi(144 * kXftUnit);
    ASSERT_TRUE(PumpUntil([&] { return !host.dpiChanges.empty(); }));
    EXPECT_EQ(LOWORD(host.dpiChanges[0].wParam), 144);
    EXPECT_EQ(HIWORD(host.dpiChanges[0].wParam), 144);
    // 144 / 96 is 1.5: 200 x 120 becomes 300 x 180, added to the corner at 100, 100.
    EXPECT_EQ(host.dpiChanges[0].suggested, CRect(100, 100, 400, 280));  // same corner, 1.5 times the size

    // Changes before the hosts run come as one message with the last DPI.
    SetXftDpi(120 * kXftUnit);
    // Nothing is pumped between the two settings, so 120 must not show up as a message of its own.
    SetXftDpi(-1);
    ASSERT_TRUE(PumpUntil([&] { return host.dpiChanges.size() >= 2; }));
    EXPECT_EQ(host.dpiChanges.size(), 2u);
    EXPECT_EQ(HIWORD(host.dpiChanges[1].wParam), 96);
    // The host is still 200 x 120, as the first suggestion was only recorded. Times 96 / 144 that
    // is 133 x 80, the fraction dropped.
    EXPECT_EQ(host.dpiChanges[1].suggested, CRect(100, 100, 233, 180));  // from 144 back to 96
}

TEST_F(GdkScreenTest, MonitorChangePostsDisplayChangeWithThePrimarySize) {
    ASSERT_TRUE(InstallScreen());
    DisplayHost host(L"LAYOUT:main");
    ShowHost(host);
    if (HasFatalFailure()) return;
    const int width = DisplayWidth(display, DefaultScreen(display));
    const int height = DisplayHeight(display, DefaultScreen(display));
    // WM_DISPLAYCHANGE packs the width in the low word of lParam and the height in the high word.
    const auto widthOf = [](LPARAM l) { return static_cast<int>(LOWORD(static_cast<ULONG_PTR>(l))); };
    const auto heightOf = [](LPARAM l) { return static_cast<int>(HIWORD(static_cast<ULONG_PTR>(l))); };
    {
        // Lives only to the end of this block; its destructor brings back the full width, which is
        // the second change waited for below.
        const ScreenNarrowed narrowed(display, 640);
        ASSERT_TRUE(narrowed.Ok());
        // Looks at the latest message rather than the first, since one change may arrive in
        // several steps.
        ASSERT_TRUE(PumpUntil([&] {
            return !host.displayChanges.empty() && widthOf(host.displayChanges.back()) == 640;
        }));
        EXPECT_EQ(heightOf(host.displayChanges.back()), height);
    }
    // The list can't be empty here, as the wait above ended on an entry of width 640.
    ASSERT_TRUE(PumpUntil([&] { return widthOf(host.displayChanges.back()) == width; }));
    EXPECT_EQ(heightOf(host.displayChanges.back()), height);
}
