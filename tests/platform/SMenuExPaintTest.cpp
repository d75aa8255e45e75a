/*
 * Checks what a tracked menu paints by reading single pixels from its back buffer. The test queues
 * a request to the owner window, and the menu's own loop dispatches it, so the script runs while
 * the popup exists. The script then walks through a table of hover and keyboard steps, comparing
 * five pixels after each, and queues an Escape so that the track can return.
 */
#include "SMenuEx.h"

#include <gtest/gtest.h>

#include <functional>

#include "KitTestApp.h"
#include "MessagePump.h"
#include "SBitmap.h"
#include "TestWindow.h"

using namespace SOUI;
using testing_support::KitTestApp;

namespace {

constexpr UINT kMenuExPaintRunScript = WM_USER + 78;
constexpr uint32_t kMenuExPaintBkgnd = 0xFFFFFFFF;
// The menu XML writes colours with alpha last, while these constants have it first: '#3366CCFF' is
// read back as 0xFF3366CC.
constexpr uint32_t kHover = 0xFF3366CC;
constexpr uint32_t kSep = 0xFFFF0000;

// Rows stack from y = 0 without padding: the first item covers 0-20, the separator 20-26, the
// disabled item 26-46 and the last item 46-66. The sampled y values 10, 23, 36 and 56 are their
// middles.
const char kMenuExPaintMenuXml[] =
    "<menu itemHeight='20' sepHeight='6' minWidth='100' colorBkgnd='#FFFFFFFF' colorHover='#3366CCFF'"
    " colorSep='#FF0000FF' colorText='#000000FF'>"
    "<item id='1'>one</item><sep/><item id='2' disable='1'>off</item><item id='3'>three</item>"
    "</menu>";

}  // namespace

TEST(MenuPaintTest, TheHotRowIsFilledAndTheSeparatorIsALineAcrossTheMiddle) {
    KitTestApp kit;
    kit.WriteRes("smenuex", "paint.xml", kMenuExPaintMenuXml);
    SMenuEx menu;
    ASSERT_TRUE(menu.LoadMenu(L"SMENUEX:paint"));
    // Pixels right of the texts: row 0, the separator's middle and ends, the disabled row, row 3.
    const CPoint kRow0(95, 10), kSepMid(50, 23), kSepEnd(5, 23), kOff(95, 36), kRow3(95, 56);
    std::function<void()> script;
    testing_support::TestWindow owner([&](HWND h, UINT m, WPARAM w, LPARAM l) -> LRESULT {
        if (m == kMenuExPaintRunScript) script();
        return DefWindowProcW(h, m, w, l);
    });
    script = [&] {
        SMenuExWnd* wnd = menu.GetMenuWnd();
        const auto pixel = [&](const CPoint& pt) { return SBitmap::GetPixel(wnd->RenderBackBuffer(), pt.x, pt.y); };
        const struct {
            const char* what;
            std::function<void()> act;
            uint32_t row0, row3, off;
        } kSteps[] = {
            {"nothing hot", [] {}, kMenuExPaintBkgnd, kMenuExPaintBkgnd, kMenuExPaintBkgnd},
            {"mouse on row 0", [&] { SendMessageW(wnd->GetHwnd(), WM_MOUSEMOVE, 0, MAKELPARAM(kRow0.x, kRow0.y)); },
             kHover, kMenuExPaintBkgnd, kMenuExPaintBkgnd},
            {"mouse on the disabled row", [&] { SendMessageW(wnd->GetHwnd(), WM_MOUSEMOVE, 0, MAKELPARAM(kOff.x, kOff.y)); },
             kMenuExPaintBkgnd, kMenuExPaintBkgnd, kMenuExPaintBkgnd},
            {"key down twice", [&] {
                 // The step before left nothing hot, so the first move lands on row 0 and the
                 // second skips the separator and the disabled item to reach row 3.
                 wnd->MoveHot(1);
                 wnd->MoveHot(1);
             }, kMenuExPaintBkgnd, kHover, kMenuExPaintBkgnd},
        };
        for (const auto& step : kSteps) {
            SCOPED_TRACE(step.what);
            step.act();
            EXPECT_EQ(pixel(kRow0), step.row0);
            EXPECT_EQ(pixel(kRow3), step.row3);
            EXPECT_EQ(pixel(kOff), step.off);
            EXPECT_EQ(pixel(kSepMid), kSep);
            EXPECT_EQ(pixel(kSepEnd), kMenuExPaintBkgnd);  // the line keeps the text margin
        }
        // Handled after the script returns; without it the menu's loop would go on waiting and
        // TrackPopupMenu would not return.
        PostMessageW(owner.Handle(), WM_KEYDOWN, VK_ESCAPE, 1);
    };
    PostMessageW(owner.Handle(), kMenuExPaintRunScript, 0, 0);
    EXPECT_EQ(menu.TrackPopupMenu(0, 10, 10, owner.Handle()), 0);
    win32::PumpPending();
}
