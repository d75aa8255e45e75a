/*
 * Runs SDlgTipChina on a real X display through GTK and checks what the user would see and what
 * real mouse clicks do. DoModal blocks, so the tests do their work in a modal hook that is called
 * while the dialog is up: a returned number ends the dialog with that code, and nullopt leaves the
 * loop running until input ends it. Clicks, stacking order and screen pixels go through the
 * fixture's own X connection, separate from GTK's. Window changes arrive asynchronously, so the
 * tests poll with PumpUntil before they look.
 */
#include "SDlgTipChina.h"
#include "TestOutput.h"

#include <gtk/gtk.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <optional>

#include <gtest/gtest.h>

#include "CDlgModalStack.h"
#include "GlobalUiResources.h"
#include "KitTestApp.h"
#include "MessagePump.h"
#include "SBitmap.h"
#include "SClipboard.h"
#include "SDisplaySetup.h"
#include "SDlgBaseWnd.h"
#include "SEdit.h"
#include "SEvents.h"
#include "SGtkClipboard.h"
#include "SGtkPresenter.h"
#include "Screen.h"
#include "Utf.h"
#include "WindowOps.h"

// Last: it brings Xlib's macros.
#include "RealInput.h"

#include <gdk/gdkx.h>

using SOUI::CPoint;
using SOUI::SDlgTipChina;
using SOUI::SHostDialog;
using SOUI::SHostWnd;
using SOUI::SStringW;
using testing_support::PumpUntil;

namespace {

// The main window's button under its text covers it all: a click anywhere on it is a command.
const char kMainLayout[] =
    "<SOUI name='main' width='900' height='600' title='main'>"
    "<root colorBkgnd='#F5F7FA'><button name='btn_clear' pos='0,0,-0,-0'/>"
    "<text pos='20,20' font='size:14'>主窗口</text></root>"
    "</SOUI>";

// Records the commands of its widgets.
class CommandMain : public SHostWnd {
public:
    using SHostWnd::SHostWnd;
    // Records the name of the widget for EVT_CMD alone. The result is FALSE for a recorded event
    // too, so recording does not claim it.
    BOOL _HandleEvent(SOUI::EventArgs* e) override {
        if (e->GetEventID() == SOUI::EVT_CMD) commands.push_back(e->nameFrom.str());
        return FALSE;
    }
    std::vector<std::wstring> commands;
};

::Window XidOf(const SHostWnd& host) {
    auto* presenter = dynamic_cast<SOUI::SGtkPresenter*>(host.GetPresenter());
    // 0 is X's None and stands for a host that has no GTK window, so a test that compares ids has
    // to rule out 0 on both sides.
    if (presenter == nullptr || presenter->GetGtkWindow() == nullptr) return 0;
    return GDK_WINDOW_XID(gtk_widget_get_window(GTK_WIDGET(presenter->GetGtkWindow())));
}

// The place of `xid` among the root's children, bottom first (no window manager: the toplevels
// are the root's children); -1 when it is not there.
int StackingIndex(Display* display, ::Window xid) {
    ::Window root = 0, parent = 0;
    ::Window* children = nullptr;
    unsigned int count = 0;
    // XQueryTree returns 0 on failure. The caller then gets the same -1 as for a window that is
    // not among the children.
    if (XQueryTree(display, DefaultRootWindow(display), &root, &parent, &children, &count) == 0) return -1;
    int found = -1;
    for (unsigned int i = 0; i < count; ++i) {
        if (children[i] == xid) found = static_cast<int>(i);
    }
    // Xlib allocates the list and the caller has to free it; it is null when the root has no
    // children.
    if (children != nullptr) XFree(children);
    return found;
}

class SDlgTipChinaGuiTest : public ::testing::Test {
protected:
    void SetUp() override {
        // GTEST_SKIP returns from SetUp at once and the test body does not run, but TearDown still
        // does. That is why TearDown tests the window and the display before it uses them.
        if (std::getenv("DISPLAY") == nullptr || !SOUI::SDisplaySetup::Install(m_kit.App())) {
            GTEST_SKIP() << "no display";
        }
        SOUI::LoadGlobalUiResources(m_resources, nullptr, L"default");
        m_kit.AddXml("layout", "main", kMainLayout);
        // A connection of the test's own, so that clicks and queries reach the server as another
        // client's would.
        m_display = XOpenDisplay(nullptr);
        ASSERT_NE(m_display, nullptr);
        ASSERT_NE(m_main.Create(nullptr, WS_POPUP, 0, 10, 10, 0, 0), nullptr);
        m_main.ShowWindow(SW_SHOW);
        auto* presenter = dynamic_cast<SOUI::SGtkPresenter*>(m_main.GetPresenter());
        ASSERT_NE(presenter, nullptr);
        // Showing the window is not enough: clicks and pixel checks need it laid out on the
        // display, which happens while events are pumped.
        ASSERT_TRUE(PumpUntil([&] { return uikit_testing::IsLaidOut(m_main); }));
    }
    void TearDown() override {
        // The hooks capture locals of the test body by reference, and those are gone by now, so
        // the hook is cleared before anything else can call it.
        SHostDialog::SetModalHook(nullptr);
        CDlgModalStack::ResetForTesting();
        SOUI::SClipboard::Install(nullptr);
        // The window goes while the display connection and the shared resources still exist.
        if (m_main.IsWindow()) m_main.DestroyWindow();
        if (m_display != nullptr) XCloseDisplay(m_display);
        SOUI::ReleaseGlobalUiResources(m_resources);
        win32::SetScreen(nullptr);
    }
    uikit_testing::KitTestApp m_kit;
    SOUI::GlobalUiResources m_resources;
    Display* m_display = nullptr;
    bool StacksAbove(const SHostWnd& upper, const SHostWnd& lower) {
        // Waits until the server has handled what this connection sent before, so that the tree
        // read next is up to date. A window that is not found has index -1 and so ranks below
        // those that are.
        XSync(m_display, False);
        return StackingIndex(m_display, XidOf(upper)) > StackingIndex(m_display, XidOf(lower));
    }

    // Constructed before SetUp registers the layout, so the name only has to resolve when Create
    // is called.
    CommandMain m_main{L"LAYOUT:main"};
};

}  // namespace

TEST_F(SDlgTipChinaGuiTest, ABoxOverTheMainWindowIsDrawnAndARealClickOnOkEndsIt) {
    SDlgTipChina dlg(L"提示", L"检测到程序不完整，请重新下载安装！", L"安装目录：/opt/pellora/bin",
                     L"gs_icon_tip_warning", L"前往官网", L"取消");
    bool mapped = false;
    // Runs inside DoModal. If the dialog does not get laid out, the 0 ends it with a code that the
    // check for 1 below rejects.
    SHostDialog::SetModalHook([&](SHostDialog*, const SStringW&) -> std::optional<INT_PTR> {
        auto* presenter = dynamic_cast<SOUI::SGtkPresenter*>(dlg.GetPresenter());
        mapped = presenter != nullptr && PumpUntil([&] { return uikit_testing::IsLaidOut(dlg); });
        if (!mapped) return 0;
        // Each button's face spans the whole button, padding included, along its middle row.
        for (const wchar_t* name : {L"btn_ok", L"btn_no"}) {
            const SOUI::CRect rc = dlg.FindChildByName(name)->GetWindowRect();
            const int y = rc.CenterPoint().y;
            // The span starts inverted, so a row without any face pixel fails both checks. The
            // scan begins 3 pixels outside the button to catch a face that is too wide. With a
            // button from 100 to 180, face pixels 100 to 179 give left 100 and right 180, since
            // right is exclusive.
            int left = rc.right, right = rc.left;
            for (int x = rc.left - 3; x < rc.right + 3; ++x) {
                // Opaque white is what surrounds the buttons, so any other colour counts as part
                // of the face.
                if (SOUI::SBitmap::GetPixel(dlg.RenderBackBuffer(), x, y) == 0xFFFFFFFFu) continue;
                left = std::min(left, x);
                right = std::max(right, x + 1);
            }
            EXPECT_EQ(left, rc.left) << testing::PrintToString(std::wstring(name));
            EXPECT_EQ(right, rc.right) << testing::PrintToString(std::wstring(name));
        }
        const std::filesystem::path png = testing_support::TestOutputPath("SDlgTipChinaGuiTest.png");
        std::string error;
        EXPECT_TRUE(dlg.SaveToPng(SStringW(png.wstring()), &error)) << error;
        // Shift+Tab, from nothing focused to the last button, shows where the keyboard is: a
        // dotted frame inside it.
        dlg.SendMessage(WM_KEYDOWN, VK_SHIFT, 1);
        dlg.SendMessage(WM_KEYDOWN, VK_TAB, 1);
        dlg.SendMessage(WM_KEYUP, VK_TAB, 1);
        // Shift is released after Tab, so that it is still down when Tab is handled and the focus
        // moves backwards.
        dlg.SendMessage(WM_KEYUP, VK_SHIFT, 1);
        EXPECT_TRUE(dlg.IsFocusCueShown());
        EXPECT_TRUE(dlg.FindChildByName(L"btn_ok")->IsFocused());
        const std::filesystem::path focusPng = testing_support::TestOutputPath("SDlgTipChinaGuiTest_focus.png");
        EXPECT_TRUE(dlg.SaveToPng(SStringW(focusPng.wstring()), &error)) << error;
        // The click goes to the X server and is handled after the hook has returned nullopt and
        // the modal loop runs.
        EXPECT_TRUE(uikit_testing::ClickAt(m_display, dlg, dlg.FindChildByName(L"btn_ok")->GetWindowRect().CenterPoint()));
        return std::nullopt;
    });
    // Keeps a lost click from blocking DoModal for good; Fired() tells a real answer from a loop
    // that had to be stopped.
    testing_support::LoopWatchdog watchdog(20);
    const INT_PTR code = dlg.DoModal(m_main.GetHwnd());
    EXPECT_TRUE(mapped);
    // 1 is the code of btn_ok; btn_no ends the dialog with 2.
    EXPECT_EQ(code, 1);
    EXPECT_FALSE(watchdog.Fired());
    EXPECT_TRUE(m_main.IsWindowEnabled());
}

TEST_F(SDlgTipChinaGuiTest, CopiedParagraphTextReachesTheDisplaysClipboard) {
    // The point of the test is the display's clipboard, so another implementation behind
    // SClipboard has to stop it here.
    ASSERT_NE(dynamic_cast<SOUI::SGtkClipboard*>(&SOUI::SClipboard::Get()), nullptr);
    SDlgTipChina dlg(L"提示", L"确定", L"");
    dlg.AddText(L"复制这段文字");
    std::string copied;
    SHostDialog::SetModalHook([&](SHostDialog*, const SStringW&) -> std::optional<INT_PTR> {
        auto* edit = SOUI::sobj_cast<SOUI::SEdit>(dlg.FindChildByName(L"wnd_tip")->GetChild(1));
        // The cast gives null when the child is not an edit. Returning 0 then fails the check of
        // DoModal's result instead of crashing in the hook.
        if (edit == nullptr) return 0;
        edit->SelectAll();
        EXPECT_TRUE(edit->Copy());
        // Read back as another client would: through the X server's selection.
        gchar* text = gtk_clipboard_wait_for_text(gtk_clipboard_get(GDK_SELECTION_CLIPBOARD));
        // The text is null when the clipboard offers none, and copied then stays empty. It is a
        // newly allocated UTF-8 string, copied before g_free releases it.
        if (text != nullptr) copied = text;
        g_free(text);
        return 1;
    });
    testing_support::LoopWatchdog watchdog(20);
    EXPECT_EQ(dlg.DoModal(m_main.GetHwnd()), 1);
    EXPECT_EQ(win32::DecodeUtf8(copied), L"复制这段文字");
}

TEST_F(SDlgTipChinaGuiTest, AReportOverTheMainWindowEndingLeavesTheWaitingQuestionOnTopAndTheMainWindowDeaf) {
    SDlgTipChina question(L"提示", L"是否关闭客户端?", L"", L"", L"确定", L"取消");
    SDlgTipChina report(L"提示", L"导出成功", L"", L"", L"确认", L"");
    bool questionOnTop = false;
    bool laidOut = false;
    SHostDialog::SetModalHook([&](SHostDialog* dlg, const SStringW&) -> std::optional<INT_PTR> {
        // The hook is called for both dialogs: the report's DoModal below is started from within
        // the question's hook and comes back here. Ending the report at once keeps the nesting at
        // one level.
        if (dlg == &report) return 1;
        laidOut = PumpUntil([&] { return uikit_testing::IsLaidOut(question); });
        if (!laidOut) return 0;
        // A batch ends while the question waits: its report comes over the main window, brought
        // to the front first.
        ActivateWindow(m_main.GetHwnd());
        EXPECT_EQ(report.DoModal(m_main.GetHwnd()), 1);
        // The report has closed, but the question is still waiting for the same owner, so the
        // owner must not be enabled yet.
        EXPECT_FALSE(m_main.IsWindowEnabled());
        questionOnTop = PumpUntil([&] { return StacksAbove(question, m_main); });
        // A click on the main window, then the question answered; the server keeps their order.
        uikit_testing::ClickAt(m_display, m_main, m_main.FindChildByName(L"btn_clear")->GetWindowRect().CenterPoint());
        // The question is answered second on purpose. Had the main window been listening, its
        // command would have been recorded before the dialog ended, so the empty list below is
        // conclusive.
        uikit_testing::ClickAt(m_display, question, question.FindChildByName(L"btn_no")->GetWindowRect().CenterPoint());
        return std::nullopt;
    });
    testing_support::LoopWatchdog watchdog(20);
    // Registered before the question opens, so that the stack knows the main window while both
    // dialogs come and go.
    CDlgModalStack::Instance().RegisterWindow(m_main.GetHwnd());
    EXPECT_EQ(question.DoModal(m_main.GetHwnd()), 2);
    EXPECT_TRUE(laidOut);
    EXPECT_TRUE(questionOnTop);
    EXPECT_EQ(m_main.commands, std::vector<std::wstring>{});
    EXPECT_FALSE(watchdog.Fired());
    EXPECT_TRUE(m_main.IsWindowEnabled());
}

TEST_F(SDlgTipChinaGuiTest, ADialogIsTransientForTheMaskOverItsOwnerAndTheMaskForTheOwner) {
    SDlgTipChina dlg(L"提示", L"是否关闭客户端?", L"", L"", L"确定", L"取消");
    const auto transientFor = [&](::Window xid) -> ::Window {
        ::Window parent = 0;
        // Xlib returns 0 when the window has no such hint, which is reported as 0, the same value
        // as for no window.
        return XGetTransientForHint(m_display, xid, &parent) != 0 ? parent : 0;
    };
    ::Window dialogFor = 0, maskFor = 0, mask = 0;
    SHostDialog::SetModalHook([&](SHostDialog*, const SStringW&) -> std::optional<INT_PTR> {
        if (dlg.GetMaskWnd() == nullptr) return 0;
        mask = XidOf(*dlg.GetMaskWnd());
        // The ids and hints are collected here because the dialog and its mask have their windows
        // only while it is up; they are compared after DoModal.
        dialogFor = transientFor(XidOf(dlg));
        maskFor = transientFor(mask);
        return 1;
    });
    EXPECT_EQ(dlg.DoModal(m_main.GetHwnd()), 1);
    // Rules out that the next check passes because both sides are 0.
    EXPECT_NE(mask, 0u);
    EXPECT_EQ(dialogFor, mask);
    EXPECT_EQ(maskFor, XidOf(m_main));
}

// `top` (0xAARRGGBB, not premultiplied) over `bottom` (0xRRGGBB), as a compositor blends them.
uint32_t Over(uint32_t top, uint32_t bottom) {
    // Blends each of the three colour channels as (top * a + bottom * (255 - a)) / 255, rounding
    // down. For example, 0x80000000 over 0xF5F7FA has a = 128: red is 245 * 127 / 255 = 122, and
    // the result is 0x7A7B7C.
    const uint32_t a = top >> 24;
    uint32_t out = 0;
    for (int shift = 0; shift <= 16; shift += 8) {
        const uint32_t c = (((top >> shift) & 0xFF) * a + ((bottom >> shift) & 0xFF) * (255 - a)) / 255;
        out |= c << shift;
    }
    return out;
}

bool Near(unsigned long shown, uint32_t want) {
    for (int shift = 0; shift <= 16; shift += 8) {
        // Allows a difference of 2 per channel for rounding on the way to the screen: 0x7A against
        // 0x7C passes, 0x7A against 0x7D does not. Bits above the 24 colour bits are ignored.
        if (std::abs(static_cast<int>((shown >> shift) & 0xFF) - static_cast<int>((want >> shift) & 0xFF)) > 2) {
            return false;
        }
    }
    return true;
}

TEST_F(SDlgTipChinaGuiTest, WithoutACompositorTheMaskAndTheDialogsShadowShowTheMainWindowDimmed) {
    if (gdk_screen_is_composited(gdk_screen_get_default())) GTEST_SKIP() << "a compositor blends the mask";
    // A green window under the main window, reaching past it on every side.
    constexpr uint32_t kBackdrop = 0x30A050;
    // The colour must stay equal to kBackdrop. The window covers (0, 0) to (940, 640) and the main
    // window (10, 10) to (910, 610), which leaves 10 pixels at the left and top and 30 at the
    // right and bottom for the margin spots below.
    m_kit.AddXml("layout", "backdrop", "<SOUI width='940' height='640'><root colorBkgnd='#30A050'/></SOUI>");
    SHostWnd backdrop(L"LAYOUT:backdrop");
    ASSERT_NE(backdrop.Create(nullptr, WS_POPUP, 0, 0, 0, 0, 0), nullptr);
    backdrop.ShowWindow(SW_SHOWNOACTIVATE);
    ASSERT_TRUE(PumpUntil([&] { return uikit_testing::IsLaidOut(backdrop); }));
    // The backdrop was mapped after the main window and may lie over it, so it is sent to the
    // bottom before the dialog opens.
    XLowerWindow(m_display, XidOf(backdrop));
    XSync(m_display, False);
    SDlgTipChina dlg(L"提示", L"是否关闭客户端?", L"", L"", L"确定", L"取消");
    struct Spot {
        const char* name;
        CPoint screen;
        uint32_t want = 0;
        unsigned long shown = 0;
        bool matched = false;
    };
    std::vector<Spot> spots;
    uint32_t maskAlpha = 0;
    SHostDialog::SetModalHook([&](SHostDialog*, const SStringW&) -> std::optional<INT_PTR> {
        SOUI::SDlgBaseWnd* mask = dlg.GetMaskWnd();
        if (mask == nullptr || !PumpUntil([&] { return uikit_testing::IsLaidOut(*mask) && uikit_testing::IsLaidOut(dlg); })) {
            return 0;
        }
        SOUI::CRect rcMain, rcMask, rcDlg;
        m_main.GetWindowRect(&rcMain);
        mask->GetWindowRect(&rcMask);
        dlg.GetWindowRect(&rcDlg);
        // What a compositor shows at a screen point: the page, the mask over it, the dialog over both.
        const auto pixelOf = [](SHostWnd& host, const SOUI::CRect& rc, const CPoint& pt) {
            // Each host's back buffer starts at its own corner, so the screen point is shifted by
            // that window's origin.
            return SOUI::SBitmap::GetPixel(host.RenderBackBuffer(), pt.x - rc.left, pt.y - rc.top);
        };
        const auto composed = [&](const CPoint& pt) {
            // Layers are applied from the bottom up. The page counts as opaque, so its alpha is
            // masked off, and the dialog takes part only where its rectangle contains the point.
            uint32_t out = pixelOf(m_main, rcMain, pt) & 0xFFFFFF;
            out = Over(pixelOf(*mask, rcMask, pt), out);
            if (rcDlg.PtInRect(pt)) out = Over(pixelOf(dlg, rcDlg, pt), out);
            return out;
        };
        // Taken at the same point as the first spot, where the mask lies over the main window and
        // clear of the dialog.
        maskAlpha = pixelOf(*mask, rcMask, CPoint(rcMain.left + 8, rcMain.bottom - 10)) >> 24;
        // Near the main window's bottom-left corner, away from the dialog; the dialog's clear
        // shadow margin at its top-left corner.
        spots = {{"mask over the main window", CPoint(rcMain.left + 8, rcMain.bottom - 10)},
                 {"the dialog's shadow over the mask", CPoint(rcDlg.left + 1, rcDlg.top + 1)},
                 {"the mask's margin left of the main window", CPoint(rcMain.left - 3, rcMain.bottom - 10)},
                 {"the mask's margin above the main window", CPoint(rcMain.CenterPoint().x, rcMain.top - 5)},
                 {"the mask's margin past the main window's corner", CPoint(rcMain.right + 6, rcMain.bottom + 6)}};
        for (Spot& s : spots) {
            // Past the main window the backdrop shows through, not black.
            s.want = rcMain.PtInRect(s.screen) ? composed(s.screen) : kBackdrop;
            // The screen may lag behind the windows, so the pixel is read until it matches. The
            // last value read stays in the spot for the failure message.
            s.matched = PumpUntil([&] {
                s.shown = uikit_testing::ScreenPixel(m_display, s.screen.x, s.screen.y);
                return Near(s.shown, s.want);
            });
        }
        GdkPixbuf* shot = gdk_pixbuf_get_from_window(gdk_get_default_root_window(), rcMask.left, rcMask.top,
                                                     rcMask.Width(), rcMask.Height());
        // The picture is for a person to look at and the pixel checks do not use it, so a capture
        // that yields null is skipped. Otherwise the test owns the pixbuf and unreferences it.
        if (shot != nullptr) {
            const std::string png = testing_support::TestOutputPath("OwnerMaskWithoutCompositor.png").string();
            EXPECT_TRUE(gdk_pixbuf_save(shot, png.c_str(), "png", nullptr, nullptr));
            g_object_unref(shot);
        }
        return 1;
    });
    EXPECT_EQ(dlg.DoModal(m_main.GetHwnd()), 1);
    // A real mask: see-through, not clear.
    EXPECT_GT(maskAlpha, 0u);
    EXPECT_LT(maskAlpha, 0xFFu);
    // If the hook returned early, the list is empty and the loop below would pass without checking
    // anything.
    ASSERT_EQ(spots.size(), 5u);
    for (const Spot& s : spots) {
        EXPECT_TRUE(s.matched) << s.name << std::hex << ": want " << s.want << " shown " << s.shown;
    }
}
