/*
 * Drives a virtual list view, which builds panels for the rows in view and reuses them while
 * scrolling. A test adapter fills the panels and counts its calls, so the tests can bound how many
 * were built. Open writes a layout, creates the host, sets the adapter and starts logging
 * selection events; the tests then scroll, select, type, click and paint. Pointer input goes in at
 * the host and has to cross the list and the row's panel before it reaches a widget, so points
 * shift on the way.
 */
#include "SListView.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "CountingDropTarget.h"
#include "KitTestApp.h"
#include "MessagePump.h"
#include "PaintTestPixels.h"
#include "SBitmap.h"
#include "SAdapterBase.h"
#include "SEventSlot.h"
#include "SEvents.h"
#include "SHostWnd.h"
#include "SListViewItemLocatorFix.h"
#include "SOffscreenPresenter.h"
#include "STipCtrl.h"
#include "SelChangeLog.h"

using namespace SOUI;
using testing_support::KitTestApp;

namespace {

// A row cell that records the points of the presses it gets.
class RecCell : public SWindow {
    SOUI_CLASS_NAME(RecCell, SWindow, L"reccell")
public:
    std::vector<CPoint> presses;

protected:
    // The base handler is not called, so a press does nothing but leave its point here.
    void OnLButtonDown(UINT /*nFlags*/, const CPoint& pt) override { presses.push_back(pt); }
};

// Rows 0..count-1; view type row % types. A new panel gets the template's children plus a
// marker child named after its view type; every call writes the row number into "cell".
class RowAdapter : public SAdapterBase {
public:
    RowAdapter(int count, int types) : m_count(count), m_types(types) {}
    int getCount() override { return m_count; }
    int getViewTypeCount() override { return m_types; }
    int getItemViewType(int position) override { return position % m_types; }
    void getView(int position, SItemPanel* pItem, pugi::xml_node xmlTemplate) override {
        // A panel without children is new; a reused one keeps its children and marker, and gets
        // just the new row number.
        if (pItem->GetChildrenCount() == 0) {
            ++fresh;
            pItem->CreateChildren(xmlTemplate);
            auto* marker = new SWindow;
            marker->SetName(SStringW(std::to_wstring(position % m_types)));
            pItem->InsertChild(marker);
        }
        // Needed on reuse too, as the widget still shows the row it served before.
        pItem->FindChildByName(L"cell")->SetWindowText(SStringW(std::to_wstring(position)));
        ++views;
    }
    // Rows of type 0 are 34 high, others 26 (used by lists without a fixed height).
    CSize getViewDesiredSize(int position, SItemPanel* /*pItem*/, const CRect& /*rc*/) override {
        return CSize(0, position % m_types == 0 ? 34 : 26);
    }
    // Changes the count silently: the list learns of it when the test calls notifyDataSetChanged.
    void SetCount(int count) { m_count = count; }

    int fresh = 0;
    int views = 0;

private:
    int m_count;
    int m_types;
};

// A 100 x 100 list with a 10-pixel bar; rows of 20 pixels unless `itemHeight` says otherwise.
// The red cell fills its row unless `cellSize` says otherwise.
std::string Layout(const std::string& templateAttrs, const std::string& cellSize = "-2,-2") {
    // The attributes are pasted into the template tag; an empty string leaves out itemHeight, and
    // the adapter then measures the rows.
    return "<SOUI width='200' height='200'><root>"
           "<listview name='lv' pos='0,0' size='100,100' sbWidth='10'>"
           "<template " + templateAttrs + "><reccell name='cell' pos='0,0' size='" + cellSize +
           "' colorBkgnd='#FF0000'/></template>"
           "</listview></root></SOUI>";
}

// The log, the cancel flag and WatchSelection come from the SelChangeLog base.
class ListViewTest : public ::testing::Test, protected testing_support::SelChangeLog {
protected:
    void Open(const std::string& templateAttrs, int count, int types, const std::string& cellSize = "-2,-2") {
        // The template names reccell, so the class must be registered before the adapter creates
        // widgets from it.
        kit.app().RegisterWindowClass<RecCell>();
        kit.WriteRes("layout", "lv.xml", Layout(templateAttrs, cellSize));
        host = std::make_unique<SHostWnd>(L"LAYOUT:lv");
        ASSERT_NE(host->Create(), nullptr);
        lv = host->FindChildByName2<SListView>(L"lv");
        ASSERT_NE(lv, nullptr);
        adapter = new RowAdapter(count, types);
        ASSERT_TRUE(lv->SetAdapter(adapter));
        // Comes last, so nothing fired while the list was set up is logged.
        WatchSelection(*lv);
    }
    void TearDown() override {
        // The host goes first and takes the list with it; the test's own reference keeps the
        // adapter alive until then.
        host.reset();
        if (adapter != nullptr) adapter->Release();
    }
    // Every visible panel shows its own row and carries the marker of its row's view type.
    void ExpectPanelsMatchRows(int types) {
        for (int i = 0; i < lv->GetVisibleItemCount(); ++i) {
            const int row = lv->GetFirstVisibleItem() + i;
            SItemPanel* panel = lv->GetItemPanel(row);
            ASSERT_NE(panel, nullptr) << "row " << row;
            EXPECT_EQ(panel->FindChildByName(L"cell")->GetWindowText(), SStringW(std::to_wstring(row)));
            // getView writes the marker just once for a panel, so one handed to a row of another
            // type would still carry the old name and fail here.
            EXPECT_NE(panel->FindChildByName(SStringW(std::to_wstring(row % types))), nullptr) << "row " << row;
            EXPECT_EQ(panel->GetChildrenCount(), 2) << "a panel served two view types";
        }
    }
    void Key(UINT vk) { lv->SSendMessage(WM_KEYDOWN, vk, 1); }

    testing_support::ScopedVirtualClock clock;
    KitTestApp kit;
    std::unique_ptr<SHostWnd> host;
    // Belongs to the host's window tree and is not valid after host.reset().
    SListView* lv = nullptr;
    RowAdapter* adapter = nullptr;
};

}  // namespace

TEST_F(ListViewTest, OnlyVisibleRowsHavePanelsAndScrollingReusesThem) {
    Open("itemHeight='20'", 10000, 1);
    EXPECT_TRUE(lv->HasScrollBar(TRUE));
    EXPECT_EQ(lv->GetClientRect(), CRect(0, 0, 90, 100));
    EXPECT_EQ(lv->GetFirstVisibleItem(), 0);
    EXPECT_EQ(lv->GetVisibleItemCount(), 5);
    // Both ends, long jumps and a step of three rows, so the old and new visible ranges overlap in
    // some moves and not in others.
    const int targets[] = {9999, 0, 5000, 5003, 4990, 123, 9998};
    for (int target : targets) {
        SCOPED_TRACE(target);
        lv->EnsureVisible(target);
        ASSERT_NE(lv->GetItemPanel(target), nullptr);
        // Five rows fit when aligned; off a row boundary four whole rows and two partial ones
        // show, six in all.
        EXPECT_LE(lv->GetVisibleItemCount(), 6);
        EXPECT_LE(lv->GetPanelCount(), 6);
        ExpectPanelsMatchRows(1);
    }
    lv->EnsureVisible(9999);
    // The last scroll position is 200000 - 100 = 199900, and 199900 / 20 = 9995.
    EXPECT_EQ(lv->GetFirstVisibleItem(), 9995);
    EXPECT_EQ(lv->GetVisibleItemCount(), 5);
    EXPECT_LE(adapter->fresh, 6);
    // A wheel notch goes by whole rows (the locator's line size).
    lv->EnsureVisible(0);
    PostMessageW(*host, WM_MOUSEWHEEL, MAKEWPARAM(0, -120), MAKELPARAM(50, 50));
    win32::PumpPending();
    EXPECT_GT(lv->GetScrollPos(TRUE), 0);
    EXPECT_EQ(lv->GetScrollPos(TRUE) % 20, 0);
}

TEST_F(ListViewTest, EachViewTypeHasItsOwnPanels) {
    Open("itemHeight='20'", 10000, 3);
    for (int target : {0, 50, 51, 9999, 7, 4000}) {
        SCOPED_TRACE(target);
        lv->EnsureVisible(target);
        ExpectPanelsMatchRows(3);
    }
    // Six panels for each of three types: a free panel of one type can't serve another.
    EXPECT_LE(adapter->fresh, 3 * 6);
}

TEST_F(ListViewTest, ADataSetChangeRelaysTheRowsOut) {
    Open("itemHeight='20'", 10000, 1);
    // Set beyond the coming count of 3, so that the change has to drop both the selection and the
    // scroll position.
    lv->SetSel(9000);
    lv->EnsureVisible(9000);
    adapter->SetCount(3);
    adapter->notifyDataSetChanged();
    EXPECT_FALSE(lv->HasScrollBar(TRUE));
    EXPECT_EQ(lv->GetScrollPos(TRUE), 0);
    EXPECT_EQ(lv->GetFirstVisibleItem(), 0);
    EXPECT_EQ(lv->GetVisibleItemCount(), 3);
    EXPECT_EQ(lv->GetSel(), -1);  // the row is gone
    ExpectPanelsMatchRows(1);
    adapter->SetCount(0);
    adapter->notifyDataSetChanged();
    EXPECT_EQ(lv->GetVisibleItemCount(), 0);
    EXPECT_EQ(lv->GetFirstVisibleItem(), -1);
    adapter->SetCount(50);
    adapter->notifyDataSetChanged();
    EXPECT_TRUE(lv->HasScrollBar(TRUE));
    EXPECT_EQ(lv->GetVisibleItemCount(), 5);
    ExpectPanelsMatchRows(1);
    // Detaching drops every panel and the observer.
    EXPECT_TRUE(lv->SetAdapter(nullptr));
    EXPECT_EQ(lv->GetPanelCount(), 0);
    // Taken after the detach, so a later call of getView would show as a difference.
    const int views = adapter->views;
    adapter->notifyDataSetChanged();
    EXPECT_EQ(adapter->views, views);
}

TEST_F(ListViewTest, SetSelFiresTheSelectionEventsAndMayBeCancelled) {
    Open("itemHeight='20'", 10, 1);
    // The cases build on one another. Setting the same row again fires nothing, the quiet change
    // to 4 logs nothing, and the refused 7 leaves 4 in place. Index 10 is past the last row and
    // becomes -1, so the next case starts from no selection.
    const struct {
        int sel;
        BOOL notify;
        bool cancel;
        int expectSel;
        std::vector<std::string> events;
    } kCases[] = {
        {2, TRUE, false, 2, {"changing -1->2", "changed -1->2"}},
        {2, TRUE, false, 2, {}},
        {4, FALSE, false, 4, {}},
        {7, TRUE, true, 4, {"changing 4->7"}},
        {10, TRUE, false, -1, {"changing 4->-1", "changed 4->-1"}},
        {3, TRUE, false, 3, {"changing -1->3", "changed -1->3"}},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.sel);
        log.clear();
        cancel = c.cancel;
        lv->SetSel(c.sel, c.notify);
        EXPECT_EQ(lv->GetSel(), c.expectSel);
        EXPECT_EQ(log, c.events);
    }
    // The current row's panel is checked, others are not.
    EXPECT_NE(lv->GetItemPanel(3)->GetState() & WndState_Check, 0u);
    EXPECT_EQ(lv->GetItemPanel(2)->GetState() & WndState_Check, 0u);
}

TEST_F(ListViewTest, KeysMoveTheCurrentRowAndKeepItInView) {
    Open("itemHeight='20'", 100, 1);
    // The steps run in sequence from no selection, which VK_DOWN turns into row 0. A page is five
    // rows: 0 goes to 5, whose bottom at 120 needs scroll 20, so row 1 comes first. Going up from
    // 10 to 5 puts row 5 at the top instead. VK_END gives scroll 2000 - 100 = 1900, first row 95.
    const struct {
        UINT vk;
        int sel;
        int firstVisible;
    } kSteps[] = {
        {VK_DOWN, 0, 0},  {VK_DOWN, 1, 0},   {VK_UP, 0, 0},    {VK_UP, 0, 0},      {VK_NEXT, 5, 1},
        {VK_NEXT, 10, 6}, {VK_PRIOR, 5, 5},  {VK_END, 99, 95}, {VK_DOWN, 99, 95},  {VK_NEXT, 99, 95},
        {VK_HOME, 0, 0},  {VK_PRIOR, 0, 0},
    };
    for (const auto& s : kSteps) {
        SCOPED_TRACE(s.vk);
        Key(s.vk);
        EXPECT_EQ(lv->GetSel(), s.sel);
        EXPECT_EQ(lv->GetFirstVisibleItem(), s.firstVisible);
        ASSERT_NE(lv->GetItemPanel(s.sel), nullptr);
    }
    log.clear();
    Key(VK_DOWN);
    EXPECT_EQ(log, (std::vector<std::string>{"changing 0->1", "changed 0->1"}));
}

TEST_F(ListViewTest, AClickReachesTheRowsWidgetInPanelCoordinatesAndSelectsTheRow) {
    Open("itemHeight='20'", 100, 1);
    lv->EnsureVisible(10);  // rows 6..10 shown, row 7 at y 20..40
    ASSERT_EQ(lv->GetFirstVisibleItem(), 6);
    int clicks = 0;
    lv->GetItemPanel(7)->GetEventSet()->subscribeEvent(EVT_ITEMPANEL_CLICK, FunctorSlot([&clicks](EventArgs*) {
                                                           ++clicks;
                                                           return false;
                                                       }));
    KitTestApp::Click(*host, 30, 25);
    auto* cell = static_cast<RecCell*>(lv->GetItemPanel(7)->FindChildByName(L"cell"));
    ASSERT_EQ(cell->presses.size(), 1u);
    // The list is scrolled by 120, so row 7 starts at 140 - 120 = 20, and 25 - 20 = 5.
    EXPECT_EQ(cell->presses[0], CPoint(30, 5));
    EXPECT_EQ(clicks, 1);
    EXPECT_EQ(lv->GetSel(), 7);
    EXPECT_EQ(log, (std::vector<std::string>{"changing -1->7", "changed -1->7"}));
    EXPECT_EQ(lv->HitTest(CPoint(30, 25)), 7);
    EXPECT_EQ(lv->HitTest(CPoint(95, 25)), -1);  // on the bar
    // A press on the bar scrolls instead of reaching a row.
    KitTestApp::Click(*host, 95, 95);
    EXPECT_EQ(lv->GetSel(), 7);
    EXPECT_EQ(cell->presses.size(), 1u);
}

TEST_F(ListViewTest, RowsWithoutAFixedHeightAreMeasuredByTheAdapter) {
    Open("", 6, 2);  // heights 34, 26, 34, 26, ...
    EXPECT_FALSE(lv->GetItemLocator()->IsFixHeight());
    // Running sums of 34 and 26; row 3 starts at 94 and is cut off by the list's edge at 100, but
    // it still has a panel.
    const int tops[] = {0, 34, 60, 94};
    for (int row = 0; row < 4; ++row) {
        CRect rc;
        ASSERT_TRUE(lv->OnItemGetRect(lv->GetItemPanel(row), rc)) << row;
        EXPECT_EQ(rc.top, tops[row]) << row;
        EXPECT_EQ(rc.Height(), row % 2 == 0 ? 34 : 26) << row;
        EXPECT_EQ(lv->GetItemPanel(row)->GetWindowRect().Height(), rc.Height());
    }
    EXPECT_EQ(lv->GetItemLocator()->GetTotalHeight(), 180);
    EXPECT_TRUE(lv->HasScrollBar(TRUE));
    lv->EnsureVisible(5);
    // Row 5 ends at 180, so the scroll is 180 - 100 = 80.
    EXPECT_EQ(lv->GetScrollPos(TRUE), 80);
}

TEST_F(ListViewTest, RowsOfNoHeightShowNothingAndBreakNothing) {
    Open("itemHeight='20'", 100, 1);
    auto* zero = new SListViewItemLocatorFix(SLayoutSize(0.0f, SLayoutSize::px));
    lv->SetItemLocator(zero);
    // The list keeps its own reference, so the test gives up the one from new.
    zero->Release();
    EXPECT_EQ(lv->GetVisibleItemCount(), 0);
    EXPECT_FALSE(lv->HasScrollBar(TRUE));
    for (UINT vk : {VK_DOWN, VK_NEXT, VK_END, VK_PRIOR}) Key(vk);
    EXPECT_EQ(lv->GetSel(), 0);
    KitTestApp::Click(*host, 30, 25);
    EXPECT_EQ(lv->HitTest(CPoint(30, 25)), -1);
}

TEST_F(ListViewTest, ARowsWidgetsRepaintAndCaptureThroughTheList) {
    Open("itemHeight='20'", 100, 1);
    lv->EnsureVisible(10);  // row 7 at y 20..40
    ASSERT_NE(host->RenderBackBuffer(), nullptr);
    auto* cell = static_cast<RecCell*>(lv->GetItemPanel(7)->FindChildByName(L"cell"));
    // Rendering must have used up the pending area, or the exact rectangle below would include
    // older damage.
    ASSERT_TRUE(host->GetPendingPaintRect().IsRectEmpty());
    cell->InvalidateRect(CRect(5, 5, 10, 10));
    // Row 7 is shown at y 20, so the widget's 5..10 becomes 25..30 in the host.
    EXPECT_EQ(host->GetPendingPaintRect(), CRect(5, 25, 10, 30));

    // A captured widget keeps getting the mouse, in its panel's coordinates, off its row too.
    cell->SetCapture();
    // The host records the list as the holder, and the list passes the mouse on to the widget.
    EXPECT_EQ(host->GetCapture(), lv->GetSwnd());
    KitTestApp::PostMouse(*host, WM_LBUTTONDOWN, 30, 75, MK_LBUTTON);
    ASSERT_EQ(cell->presses.size(), 1u);
    // y 75 is below row 7; measured from its top at 20 it is 55, outside the panel's own 20
    // pixels.
    EXPECT_EQ(cell->presses[0], CPoint(30, 55));
    cell->ReleaseCapture();
    KitTestApp::PostMouse(*host, WM_LBUTTONUP, 30, 75);
    EXPECT_EQ(host->GetCapture(), 0u);
}

TEST_F(ListViewTest, ARowsWidgetsRegisterDropTargetsWithTheListsHost) {
    Open("itemHeight='20'", 100, 1);
    SItemPanel* panel = lv->GetItemPanel(0);
    ASSERT_NE(panel, nullptr);
    const SWND cell = panel->FindChildByName(L"cell")->GetSwnd();
    // Lives on the stack, so it must be unregistered before the test ends; TearDown destroys the
    // host later.
    testing_support::CountingDropTarget target;
    EXPECT_TRUE(panel->GetContainer()->RegisterDragDrop(cell, &target));
    EXPECT_EQ(host->GetDropTarget(cell), &target);
    EXPECT_EQ(target.refs, 1u);
    EXPECT_TRUE(panel->GetContainer()->UnregisterDragDrop(cell));
    EXPECT_FALSE(panel->GetContainer()->UnregisterDragDrop(cell));
    EXPECT_EQ(host->GetDropTarget(cell), nullptr);
    EXPECT_EQ(target.refs, 0u);
}

TEST_F(ListViewTest, AScaleChangeScalesTheRows) {
    Open("itemHeight='20dp'", 100, 1);
    lv->SSendMessage(UM_SETSCALE, 200);
    // 20 dp at 200 percent is 40; the locator and the panels both have to take the new scale.
    EXPECT_EQ(lv->GetItemLocator()->GetItemHeight(0), 40);
    EXPECT_EQ(lv->GetItemPanel(0)->GetScale(), 200);
    EXPECT_EQ(lv->GetItemPanel(0)->GetWindowRect().Height(), 40);
}

TEST_F(ListViewTest, RowsPaintAtTheirRowsAndNowhereElse) {
    Open("itemHeight='20'", 3, 1);
    cairo_surface_t* s = host->RenderBackBuffer();
    ASSERT_NE(s, nullptr);
    const uint32_t red = paint_test::ToPixel(RGBA(0xFF, 0x00, 0x00, 0xFF));
    EXPECT_EQ(SBitmap::GetPixel(s, 30, 5), red);
    EXPECT_EQ(SBitmap::GetPixel(s, 30, 55), red);
    EXPECT_NE(SBitmap::GetPixel(s, 30, 70), red);  // below the last row
    EXPECT_NE(SBitmap::GetPixel(s, 150, 5), red);  // beside the list
}

TEST_F(ListViewTest, RowsTakeTheTemplatesColoursByTheirState) {
    Open("itemHeight='20' colorNormal='#FAFAFA' colorHover='#E0E0FF' colorSelected='#C0C0FF'", 10, 1, "10,10");
    SStringW value;
    EXPECT_TRUE(lv->GetItemPanel(0)->GetAttribute(L"colorSelected", &value));
    lv->SetSel(1);
    KitTestApp::PostMouse(*host, WM_MOUSEMOVE, 50, 65);  // row 3
    KitTestApp::PostMouse(*host, WM_MOUSEMOVE, 50, 70);
    cairo_surface_t* s = host->RenderBackBuffer();
    // Row 1 is selected and row 3 is under the pointer; 0 and 2 show the normal colour. The cell
    // is just 10 x 10, so y = 20 * row + 15 is clear of it.
    const struct {
        int row;
        COLORREF want;
    } kRows[] = {{0, RGBA(0xFA, 0xFA, 0xFA, 0xFF)}, {1, RGBA(0xC0, 0xC0, 0xFF, 0xFF)}, {2, RGBA(0xFA, 0xFA, 0xFA, 0xFF)},
                 {3, RGBA(0xE0, 0xE0, 0xFF, 0xFF)}};
    for (const auto& r : kRows) {
        SCOPED_TRACE(r.row);
        // Beside the cell, up to the bar.
        for (int x : {20, 89}) EXPECT_EQ(SBitmap::GetPixel(s, x, 20 * r.row + 15), paint_test::ToPixel(r.want)) << x;
    }
}

TEST_F(ListViewTest, TheHostsTooltipShowsTheTipOfTheRowWidgetUnderThePointer) {
    Open("itemHeight='20'", 10, 1, "10,10");  // row r spans y = 20 r .. 20 r + 20
    auto* tip = dynamic_cast<STipCtrl*>(host->GetToolTip());
    ASSERT_NE(tip, nullptr);
    SWindow* cell3 = lv->GetItemPanel(3)->FindChildByName(L"cell");
    cell3->SetToolTipText(L"tip 3");
    // The cell of row 3 covers x 0..9 and y 60..69. Beside it in the same row, on row 4's cell,
    // which has no tip, and outside the list the tip must go; coming back must show it again.
    const struct {
        int x, y;
        bool shown;
    } kMoves[] = {{5, 65, true}, {50, 65, false}, {5, 85, false}, {5, 62, true}, {150, 150, false}};
    for (const auto& m : kMoves) {
        SCOPED_TRACE(testing::Message() << m.x << "," << m.y);
        KitTestApp::PostMouse(*host, WM_MOUSEMOVE, m.x, m.y);
        ASSERT_EQ(tip->IsShowing(), m.shown);
        if (!m.shown) continue;
        EXPECT_EQ(tip->GetCurrentText(), SStringW(L"tip 3"));
        EXPECT_EQ(tip->GetCurrentId().swnd, cell3->GetSwnd());
        // The cell's rectangle in host coordinates: 0..10 in the panel plus the row's top, 3 * 20
        // = 60.
        EXPECT_EQ(tip->GetCurrentRect(), CRect(0, 60, 10, 70));
    }
}

TEST_F(ListViewTest, TheCursorIsTheRowWidgetsUnderThePointerElseTheLists) {
    Open("itemHeight='20'", 10, 1, "10,10");  // row r spans y = 20 r .. 20 r + 20
    // Rows out of view have no panel, so the cursor is set on those in view.
    for (int row = 0; row < lv->GetVisibleItemCount(); ++row) {
        lv->GetItemPanel(row)->FindChildByName(L"cell")->SetAttribute(L"cursor", L"hand");
    }
    lv->SetAttribute(L"cursor", L"size_ns");
    auto* presenter = dynamic_cast<SOffscreenPresenter*>(host->GetPresenter());
    ASSERT_NE(presenter, nullptr);
    // In order: on row 1's cell, beside it, on row 3's cell, and off the list, where neither
    // setting applies.
    const struct {
        int x, y;
        LPCWSTR want;
    } kMoves[] = {{5, 25, IDC_HAND}, {50, 25, IDC_SIZENS}, {5, 65, IDC_HAND}, {150, 150, IDC_ARROW}};
    for (const auto& m : kMoves) {
        SCOPED_TRACE(testing::Message() << m.x << "," << m.y);
        KitTestApp::PostMouse(*host, WM_MOUSEMOVE, m.x, m.y);
        EXPECT_EQ(presenter->GetCursor(), LoadCursorW(nullptr, m.want));
    }
}
