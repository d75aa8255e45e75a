/*
 * Drives popup menus through loading, placement, mouse, keyboard and dismissal without a user. A
 * test loads a menu from a resource, then the fixture queues a request to its owner window and
 * starts tracking; the menu's loop dispatches that request and so runs the test's script while the
 * popup is open. Scripts mostly post input, which the same loop handles once the script has
 * returned. Results are judged from the id the track returns and from the commands and presses the
 * owner recorded. The menu window exists just during the track, so what a test needs from it must
 * be copied out inside the script.
 */
#include "SMenuEx.h"

#include <gtest/gtest.h>

#include <functional>
#include <utility>
#include <memory>
#include <string>
#include <vector>

#include "KitTestApp.h"
#include "MessagePump.h"
#include "SHostMsgIds.h"
#include "SOffscreenPresenter.h"
#include "SResProviderPE.h"
#include "ScopedScreen.h"
#include "ScopedWorkArea.h"
#include "TestWindow.h"

using namespace SOUI;
using testing_support::KitTestApp;

namespace {

constexpr UINT kMenuExRunScript = WM_USER + 77;

// Row indexes count the separator and the disabled item: 0 is id 11, 1 the separator, 2 id 12, 3
// id 13 and 4 id 14. Tests click by these indexes, so inserting an entry here shifts their
// expectations.
const char kMenuExMenuXml[] =
    "<menu itemHeight='20' sepHeight='6' minWidth='100'>"
    "<item id='11'>first</item>"
    "<sep/>"
    "<item id='12' disable='1'>off</item>"
    "<item id='13' text='third' icon='ic'/>"
    "<item id='14'>fourth</item>"
    "</menu>";

// One entry as a test expects it.
struct WantEntry {
    int id;
    const wchar_t* text;
    const wchar_t* icon = L"";
    bool disabled = false;
    bool separator = false;
};

// The size check must be an ASSERT, since the loop indexes both lists by the same i. It leaves
// this helper and not the calling test, which goes on after a mismatch.
void ExpectEntries(const SMenuEx& menu, const std::vector<WantEntry>& want) {
    ASSERT_EQ(menu.GetEntries().size(), want.size());
    for (size_t i = 0; i < want.size(); ++i) {
        SCOPED_TRACE(i);
        const SMenuExEntry& e = menu.GetEntries()[i];
        EXPECT_EQ(e.id, want[i].id);
        EXPECT_EQ(e.text, SStringW(want[i].text));
        EXPECT_EQ(e.icon, SStringW(want[i].icon));
        EXPECT_EQ(e.disabled, want[i].disabled);
        EXPECT_EQ(e.separator, want[i].separator);
    }
}

// An owner window that records the commands and presses that reach it, and runs a script when
// the menu's loop dispatches kMenuExRunScript to it.
class MenuTest : public ::testing::Test {
protected:
    MenuTest()
        : owner([this](HWND h, UINT m, WPARAM w, LPARAM l) -> LRESULT {
              if (m == WM_COMMAND) commands.push_back(LOWORD(w));
              if (m == WM_LBUTTONDOWN) ++ownerPresses;
              // The script is empty until the first Track, and calling an empty std::function
              // throws, hence the second condition.
              if (m == kMenuExRunScript && script) script();
              return DefWindowProcW(h, m, w, l);
          }) {
        kit.WriteRes("smenuex", "test.xml", kMenuExMenuXml);
    }

    // Tracks `menu` at (x, y) with `run` as the script inside its loop; the result and the
    // owner's messages after the queue is empty.
    int Track(SMenuEx& menu, std::function<void()> run, int x = 100, int y = 100, int scale = 100) {
        // The request is queued before the loop exists and waits there until the loop picks it up.
        // If the track returns without running a loop, PumpPending dispatches the request instead,
        // and the script then runs with no menu window; a caller expecting that must pass a script
        // that does not touch the menu.
        script = std::move(run);
        PostMessageW(owner.Handle(), kMenuExRunScript, 0, 0);
        const int id = menu.TrackPopupMenu(0, x, y, owner.Handle(), scale);
        win32::PumpPending();
        return id;
    }
    // The point is in the menu window's client coordinates. MAKELPARAM keeps 16 bits of each one,
    // so an x of -20 travels as 0xFFEC and has to be read back as signed. This needs an open menu,
    // as it goes through GetMenuWnd().
    void PostToMenu(SMenuEx& menu, UINT msg, const CPoint& pt, WPARAM keys = 0) {
        PostMessageW(menu.GetMenuWnd()->GetHwnd(), msg, keys, MAKELPARAM(pt.x, pt.y));
    }
    // Looks up the row's centre at the time of the call, so it follows the current scale, and
    // queues a move, a press and a release there. The move comes first, as it would with a real
    // mouse, so the row under the pointer is known before the button goes down.
    void ClickRow(SMenuEx& menu, int index) {
        const CPoint at = menu.GetMenuWnd()->GetRow(index)->GetWindowRect().CenterPoint();
        PostToMenu(menu, WM_MOUSEMOVE, at);
        PostToMenu(menu, WM_LBUTTONDOWN, at, MK_LBUTTON);
        PostToMenu(menu, WM_LBUTTONUP, at);
    }
    // Keys are posted to the owner and not to the popup: the menu's loop has to pick them out
    // before they are dispatched. The lParam of 1 is a repeat count of one.
    void PostKey(UINT vk) {
        PostMessageW(owner.Handle(), WM_KEYDOWN, vk, 1);
        PostMessageW(owner.Handle(), WM_KEYUP, vk, 1);
    }

    KitTestApp kit;
    testing_support::TestWindow owner;
    std::function<void()> script;
    std::vector<int> commands;
    int ownerPresses = 0;
};

}  // namespace

TEST_F(MenuTest, TheMainMenuResourceHoldsItsFiveItemsInOrder) {
    // This menu comes from the added provider rather than from a file written by the test, so the
    // expected list pins the ids and texts that the resource itself holds.
    kit.app().AddResProvider(std::make_shared<SResProviderPE>());
    SMenuEx menu;
    ASSERT_TRUE(menu.LoadMenu(L"SMENUEX:menu"));
    ExpectEntries(menu, {{14, L"通用设置"}, {1, L"软件教程"}, {4, L"检查更新"}, {3, L"问题反馈"}, {6, L"关于我们"}});
    // Its look applies as written: five 32-dp rows between 4-dp paddings, at the caller's scale.
    for (const auto& [scale, height] : {std::pair{100, 168}, std::pair{150, 252}}) {
        SCOPED_TRACE(scale);
        CRect rc;
        EXPECT_EQ(Track(
                      menu,
                      [&] {
                          menu.GetMenuWnd()->GetWindowRect(&rc);
                          PostKey(VK_ESCAPE);
                      },
                      100, 100, scale),
                  0);
        // At 100 percent, 5 * 32 + 2 * 4 = 168. At 150 percent rows are 48 and paddings 6, giving
        // 5 * 48 + 2 * 6 = 252.
        EXPECT_EQ(rc.Height(), height);
    }
    // The streamed part is evaluated just when the check fails, so front() is not called on an
    // empty log.
    EXPECT_TRUE(kit.log.empty()) << kit.log.front();
}

TEST_F(MenuTest, LoadingReadsItemsSeparatorsAndFlagsAndRefusesWhatIsNoMenu) {
    SMenuEx menu;
    ASSERT_TRUE(menu.LoadMenu(L"SMENUEX:test"));
    ExpectEntries(menu, {
                            {11, L"first"},
                            {0, L"", L"", false, true},
                            {12, L"off", L"", true},
                            {13, L"third", L"ic"},  // text as an attribute
                            {14, L"fourth"},
                        });

    // One resource is well-formed with the wrong root element, the other has the right root but is
    // never closed.
    kit.WriteRes("smenuex", "notmenu.xml", "<window><item id='1'>x</item></window>");
    kit.WriteRes("smenuex", "broken.xml", "<menu><item id='1'>");
    for (const wchar_t* name : {L"SMENUEX:missing", L"SMENUEX:notmenu", L"SMENUEX:broken"}) {
        SCOPED_TRACE(name);
        // The same object held five entries from the successful load above, so a refused load must
        // also drop what was there before.
        EXPECT_FALSE(menu.LoadMenu(name));
        EXPECT_TRUE(menu.GetEntries().empty());
        EXPECT_EQ(Track(menu, [] {}), 0);  // nothing to show: no loop, no window
    }
}

TEST_F(MenuTest, PlacementStaysInsideTheWorkAreaNearItsEdges) {
    const CRect work(0, 0, 800, 560);
    const CSize size(120, 100);
    // Each axis is decided by itself. At x = 700 a width of 120 would end at 820, past 800, so the
    // menu ends at the point and starts at 580. At x = 680 it ends at 800 exactly, which still
    // counts as room.
    const struct {
        CPoint pt;
        CRect want;
    } kCases[] = {
        {{100, 100}, {100, 100, 220, 200}},    // room: at the point
        {{700, 100}, {580, 100, 700, 200}},    // right edge: left of the point
        {{100, 500}, {100, 400, 220, 500}},    // bottom edge: above the point
        {{790, 555}, {670, 455, 790, 555}},    // corner: both
        {{680, 460}, {680, 460, 800, 560}},    // exactly fits
        {{-50, -20}, {0, 0, 120, 100}},        // left of and above the area: pushed in
        {{60, 100}, {60, 100, 180, 200}},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(testing::Message() << c.pt.x << "," << c.pt.y);
        EXPECT_EQ(SMenuEx::PlaceInWorkArea(c.pt, size, work), c.want);
    }
    // Larger than the area on an axis: pinned to the area's start.
    EXPECT_EQ(SMenuEx::PlaceInWorkArea(CPoint(50, 300), CSize(120, 700), work), CRect(50, 0, 170, 700));
}

TEST_F(MenuTest, TheTrackedPopupIsKeptInsideASmallScreensWorkArea) {
    // The work area is 40 pixels shorter than the monitor, so the bottom checks against 440 would
    // catch placement by the full monitor height of 480.
    testing_support::ScopedScreen screen({win32::MonitorDesc{{0, 0, 640, 480}, {0, 0, 640, 440}, 96, true}});
    SMenuEx menu;
    ASSERT_TRUE(menu.LoadMenu(L"SMENUEX:test"));
    // The menu is 100 by 86 here. From (630, 430) it would overrun both edges, so it covers
    // 530-630 by 344-430; from (635, 5) just x flips, from (5, 435) just y, and (10, 10) needs no
    // change.
    for (const CPoint& at : {CPoint(630, 430), CPoint(635, 5), CPoint(5, 435), CPoint(10, 10)}) {
        SCOPED_TRACE(testing::Message() << at.x << "," << at.y);
        CRect rc;
        bool shown = false;
        EXPECT_EQ(Track(menu,
                        [&] {
                            menu.GetMenuWnd()->GetWindowRect(&rc);
                            // Read inside the script because the window is gone once the track
                            // returns.
                            shown = menu.GetMenuWnd()->IsWindowVisible() != FALSE;
                            PostKey(VK_ESCAPE);
                        },
                        at.x, at.y),
                  0);
        EXPECT_TRUE(shown);
        EXPECT_EQ(rc.Size(), CSize(100, 4 * 20 + 6));  // min width; four rows and a separator
        EXPECT_GE(rc.left, 0);
        EXPECT_GE(rc.top, 0);
        EXPECT_LE(rc.right, 640);
        EXPECT_LE(rc.bottom, 440);
        // The corner it opens from is the point, on whichever side there was room.
        EXPECT_TRUE(rc.left == at.x || rc.right == at.x);
        EXPECT_TRUE(rc.top == at.y || rc.bottom == at.y);
    }
    EXPECT_EQ(menu.GetMenuWnd(), nullptr);
}

TEST_F(MenuTest, AClickedItemEndsTheTrackAndReachesTheOwnerAsACommand) {
    SMenuEx menu;
    ASSERT_TRUE(menu.LoadMenu(L"SMENUEX:test"));
    const struct {
        int row;
        int want;
    } kCases[] = {{0, 11}, {3, 13}, {4, 14}};
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.row);
        // The fixture's list grows over the whole test, so it is emptied before each case; the
        // comparison below then proves that the command arrived exactly once.
        commands.clear();
        EXPECT_EQ(Track(menu, [&] { ClickRow(menu, c.row); }), c.want);
        EXPECT_EQ(commands, std::vector<int>{c.want});
        EXPECT_EQ(ownerPresses, 0);
    }
}

TEST_F(MenuTest, KeysMoveTheHotItemChooseItOrCloseTheMenu) {
    SMenuEx menu;
    ASSERT_TRUE(menu.LoadMenu(L"SMENUEX:test"));
    // Traced for the four-up case: from nothing to 14, then 13, then past the disabled item and
    // the separator to 11, then round to 14. Cases that choose nothing end with Escape, as the
    // loop would otherwise keep waiting.
    const struct {
        std::vector<UINT> keys;
        int want;
    } kCases[] = {
        {{VK_DOWN, VK_RETURN}, 11},
        {{VK_DOWN, VK_DOWN, VK_RETURN}, 13},  // the separator and the disabled item are skipped
        {{VK_UP, VK_RETURN}, 14},              // up from nothing starts at the last item
        {{VK_DOWN, VK_UP, VK_RETURN}, 14},     // wraps
        {{VK_UP, VK_UP, VK_UP, VK_UP, VK_RETURN}, 14},
        {{VK_DOWN, VK_ESCAPE}, 0},
        {{VK_RETURN, VK_ESCAPE}, 0},           // Return with nothing hot chooses nothing
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.want);
        commands.clear();
        EXPECT_EQ(Track(menu,
                        [&] {
                            // All keys are queued before the loop handles the first of them, so
                            // their order in the queue is the order in which the menu sees them.
                            for (UINT vk : c.keys) PostKey(vk);
                        }),
                  c.want);
        // A result of 0 means that nothing was chosen, and then the owner must not receive a
        // command with id 0 either.
        EXPECT_EQ(commands, c.want != 0 ? std::vector<int>{c.want} : std::vector<int>{});
    }
}

TEST_F(MenuTest, EscOrAnOutsidePressCloseWithNoCommand) {
    SMenuEx menu;
    ASSERT_TRUE(menu.LoadMenu(L"SMENUEX:test"));
    // A window that is neither the owner nor the menu, to show that a press anywhere in the
    // thread's windows counts as outside.
    testing_support::TestWindow other;
    const struct {
        const char* what;
        std::function<void()> run;
    } kCases[] = {
        {"escape", [&] { PostKey(VK_ESCAPE); }},
        {"press on the owner", [&] { PostMessageW(owner.Handle(), WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(5, 5)); }},
        {"right press elsewhere", [&] { PostMessageW(other.Handle(), WM_RBUTTONDOWN, MK_RBUTTON, 0); }},
        {"press outside the menu's rectangle, as its hold reports it",
         [&] { PostToMenu(menu, WM_LBUTTONDOWN, CPoint(-20, 300), MK_LBUTTON); }},
        {"hold broken", [&] { PostMessageW(menu.GetMenuWnd()->GetHwnd(), UM_HOST_HOLDLOST, 0, 0); }},
        {"disabled item, then escape",
         [&] {
             // A click on a row that cannot be chosen gives no id, and the Escape behind it makes
             // the track end. The separator case works the same way.
             ClickRow(menu, 2);
             PostKey(VK_ESCAPE);
         }},
        {"separator, then escape",
         [&] {
             ClickRow(menu, 1);
             PostKey(VK_ESCAPE);
         }},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.what);
        commands.clear();
        ownerPresses = 0;
        EXPECT_EQ(Track(menu, c.run), 0);
        EXPECT_TRUE(commands.empty());
        EXPECT_EQ(ownerPresses, 0);  // the press that closed the menu went nowhere else
        EXPECT_EQ(menu.GetMenuWnd(), nullptr);
    }
    // After a dismissal the menu tracks again.
    EXPECT_EQ(Track(menu, [&] { ClickRow(menu, 0); }), 11);
}

TEST_F(MenuTest, TheShownMenuHoldsTheInputAndLostActivationDoesNotCloseIt) {
    SMenuEx menu;
    ASSERT_TRUE(menu.LoadMenu(L"SMENUEX:test"));
    bool holding = false;
    // Where the focus goes differs between window managers; the menu waits for a press.
    EXPECT_EQ(Track(menu,
                    [&] {
                        // The cast gives null for another kind of presenter, which leaves holding
                        // false and fails the check below instead of crashing.
                        auto* presenter = dynamic_cast<SOffscreenPresenter*>(menu.GetMenuWnd()->GetPresenter());
                        holding = presenter != nullptr && presenter->IsHoldingInput();
                        // Activation loss is reported to the owner and to the menu, followed by a
                        // focus loss. The click is queued behind the posted messages, so a result
                        // of 13 shows that the menu was still open after them.
                        PostMessageW(owner.Handle(), WM_ACTIVATE, WA_INACTIVE, 0);
                        menu.GetMenuWnd()->SendMessage(WM_ACTIVATE, WA_INACTIVE, 0);
                        PostMessageW(menu.GetMenuWnd()->GetHwnd(), WM_KILLFOCUS, 0, 0);
                        ClickRow(menu, 3);
                    }),
              13);
    EXPECT_TRUE(holding);
    EXPECT_EQ(commands, std::vector<int>{13});
}

TEST_F(MenuTest, TheHotRowFollowsTheMouseAndTheRowsFollowTheScale) {
    SMenuEx menu;
    ASSERT_TRUE(menu.LoadMenu(L"SMENUEX:test"));
    std::vector<std::vector<bool>> hot;
    int rowHeight = 0;
    EXPECT_EQ(Track(menu,
                    [&] {
                        SMenuExWnd* wnd = menu.GetMenuWnd();
                        rowHeight = wnd->GetRow(0)->GetWindowRect().Height();
                        // Records the state of all rows and not just the hovered one, so a row
                        // that stayed hot after the pointer left it would show up.
                        const auto snapshot = [&] {
                            std::vector<bool> row;
                            for (int i = 0; i < wnd->GetRowCount(); ++i) row.push_back(wnd->GetRow(i)->IsHot());
                            hot.push_back(row);
                        };
                        const HWND h = wnd->GetHwnd();
                        const auto hover = [&](int index) {
                            const CPoint at = wnd->GetRow(index)->GetWindowRect().CenterPoint();
                            // Sent rather than posted: the move has to be handled before the
                            // snapshot on the next line.
                            SendMessageW(h, WM_MOUSEMOVE, 0, MAKELPARAM(at.x, at.y));
                            snapshot();
                        };
                        hover(0);
                        hover(3);
                        // The keyboard goes on from where the mouse was.
                        wnd->MoveHot(1);
                        snapshot();
                        hover(2);
                        // At 150 percent the rows end at 4 * 30 + 9 = 129, so y = 500 lies below
                        // the menu. Nothing is hot after it, and the upward move that follows
                        // therefore starts at the last row.
                        SendMessageW(h, WM_MOUSEMOVE, 0, MAKELPARAM(2, 500));
                        wnd->MoveHot(-1);
                        snapshot();
                        PostKey(VK_ESCAPE);
                    },
                    100, 100, 150),
              0);
    EXPECT_EQ(rowHeight, 30);  // 20 at 150 percent
    const std::vector<std::vector<bool>> want{
        {true, false, false, false, false},
        {false, false, false, true, false},
        {false, false, false, false, true},
        {false, false, false, false, false},  // the disabled row is never hot
        {false, false, false, false, true},   // from nothing, up starts at the last item
    };
    EXPECT_EQ(hot, want);
}
