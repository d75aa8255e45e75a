/*
 * Drives a two-column list in an offscreen host window with posted mouse and key messages, then
 * checks rows, selection, events, scroll positions and pixels. Layout turns a ListSpec into XML;
 * Open loads it into a new host, attaches a McRowsAdapter and starts the event log. The list sits
 * at 0,0, so host and list coordinates agree. Press delays and auto-scroll ticks come from
 * advancing the virtual clock, not from waiting. A test that opens another list first calls
 * TearDown and clears adapter. Where a rebuild waits for the paint, a test renders the back buffer
 * before it looks at the panels.
 */
#include "SMCListViewEx.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "../platform/PaintTestPixels.h"
#include "../platform/ProgramUiDefaults.h"
#include "../support/KitTestApp.h"
#include "../support/SelChangeLog.h"
#include "McRowsAdapter.h"
#include "MessagePump.h"
#include "SBitmap.h"
#include "SEventSlot.h"
#include "SEvents.h"
#include "SHostWnd.h"
#include "SOffscreenPresenter.h"
#include "SListViewItemLocatorFix.h"
#include "STipCtrl.h"
#include "TestOutput.h"
#include "WidgetRegistration.h"

using namespace SOUI;
using testing_support::KitTestApp;
using uikit_testing::McRowsAdapter;

namespace {

// A row cell that takes Down keys and, when told, wheel turns for itself.
class KeyCell : public SWindow {
    // The tag given here is the one a ListSpec names in cellTag; Open registers the class so that
    // the row template can create it.
    SOUI_CLASS_NAME(KeyCell, SWindow, L"keycell")
public:
    // Both are static because the list makes the cells from its template and the test holds no
    // pointer to them. They outlive a list, so a test has to set them again for each case and put
    // eatWheel back at the end.
    static inline int downs = 0;
    static inline bool eatWheel = false;
    BOOL ProcessSwndMessage(UINT msg, WPARAM wParam, LPARAM lParam, LRESULT& lResult) override {
        // The key is counted and swallowed before the base class sees it, so a count of 1 shows
        // that the list offered Down to the cell, and a count of 0 that it kept the key.
        if (msg == WM_KEYDOWN && wParam == VK_DOWN) {
            ++downs;
            lResult = 0;
            return TRUE;
        }
        if (msg == WM_MOUSEWHEEL && eatWheel) {
            lResult = 1;
            return TRUE;
        }
        return SWindow::ProcessSwndMessage(msg, wParam, lParam, lResult);
    }
};

// Counts the key-downs it is sent.
class KeyOwner : public SWindow {
public:
    std::vector<UINT> keys;
    BOOL ProcessSwndMessage(UINT msg, WPARAM wParam, LPARAM lParam, LRESULT& lResult) override {
        // Recording does not consume the key: the message still goes on to the base class, whose
        // result is returned.
        if (msg == WM_KEYDOWN) keys.push_back(static_cast<UINT>(wParam));
        return SWindow::ProcessSwndMessage(msg, wParam, lParam, lResult);
    }
};

// The list sits at the host's top-left with a 20-pixel header of two columns (100 and 80
// pixels wide), 10-pixel bars and rows of 20 pixels: row r of an unscrolled list spans
// y = 20 + 20 r .. 40 + 20 r.
struct ListSpec {
    int width = 200;
    // Less the 20-pixel header this leaves 100 pixels, exactly five rows. The default 100 rows
    // therefore bring up a vertical bar and leave 190 pixels of width.
    int height = 120;
    int header = 20;
    // Pasted as it is into the list's tag after sbWidth and headerHeight, so it must not repeat
    // those two.
    std::string attrs;
    // itemHeight gives rows of one fixed height; a test that wants rows measured by the adapter
    // passes defHeight instead.
    std::string templateAttrs = "itemHeight='20'";
    int rows = 100;
    std::string cellTag = "window";
};

// The two columns add up to 180 pixels, which fits beside a vertical bar (190), so a default list
// has no horizontal bar. The 10 by 10 cell sizes are placeholders: the list lays the cells out
// under the header columns. Cell colA is focusable so that a click can give it the row's inner
// focus.
std::string Layout(const ListSpec& s) {
    return "<SOUI width='400' height='400'><root>"
           "<mclistviewex name='lv' pos='0,0' size='" + std::to_string(s.width) + "," + std::to_string(s.height) +
           "' sbWidth='10' headerHeight='" + std::to_string(s.header) + "' " + s.attrs + ">"
           "<header name='hdr'><items><item width='100'>A</item><item width='80'>B</item></items></header>"
           "<template " + s.templateAttrs + "><" + s.cellTag + " name='colA' pos='0,0' size='10,10' focusable='1'/>"
           "<window name='colB' pos='0,0' size='10,10'/></template>"
           "</mclistviewex></root></SOUI>";
}

// Inside the first column (0 to 100) and inside its cell.
constexpr int kRowX = 50;
// Cells keep the header's text inset from their column's edges (scale 100).
constexpr int kInset = SHeaderCtrl::kTextInset;
// The rectangle is relative to the row's panel, so its top is 0. The second column's cell is
// Cell(100, 180), from 100 + kInset to 180 - kInset.
CRect Cell(int left, int right, int height = 20) { return CRect(left + kInset, 0, right - kInset, height); }
// Gives a y on the screen, not in the content: RowY(2) is 65 whatever the scroll position, so in a
// scrolled list it hits the third row shown. Offsets below 10 fall in a row's upper half, those
// from 10 in the lower half, which decides where a drop goes.
int RowY(int row, int offset = 5) { return 20 + 20 * row + offset; }

// The base class supplies log, cancel and WatchSelection: log holds texts such as "changing
// -1->2", and cancel makes the watcher refuse the next change.
class MCListViewExTest : public ::testing::Test, protected testing_support::SelChangeLog {
protected:
    // Setup order matters: the widget classes and the layout resource must exist before the host
    // is created from them, and the adapter needs the finished list. An ASSERT that fails in here
    // leaves this helper, not the calling test.
    void Open(const ListSpec& spec = ListSpec()) {
        RegisterWidgetFactories(kit.app());
        kit.app().RegisterWindowClass<KeyCell>();
        // A new name per list: one test may open several.
        const std::string name = "lv" + std::to_string(++opened);
        kit.WriteRes("layout", name + ".xml", Layout(spec));
        host = std::make_unique<SHostWnd>(SStringW(L"LAYOUT:") + SStringW(std::wstring(name.begin(), name.end())));
        ASSERT_NE(host->Create(), nullptr);
        lv = host->FindChildByName2<SMCListViewEx>(L"lv");
        ASSERT_NE(lv, nullptr);
        // The fixture keeps the reference it gets from new and gives it back in TearDown; the list
        // takes references of its own.
        adapter = new McRowsAdapter(spec.rows);
        ASSERT_TRUE(lv->SetAdapter(adapter));
        // Watching starts last, so nothing from the setup gets into the log.
        WatchSelection(*lv);
    }
    // The host goes first, so the list has let go of the adapter before the fixture drops its own
    // reference. The adapter pointer is not cleared here: a test that calls this itself must set
    // it to null or open another list, because the framework calls TearDown once more at the end.
    void TearDown() override {
        host.reset();
        if (adapter != nullptr) adapter->Release();
    }

    void Mouse(UINT msg, int x, int y, WPARAM keys = 0) { KitTestApp::PostMouse(*host, msg, x, y, keys); }
    // The pointer is moved to the spot before the button goes down, as with a real mouse, so the
    // row under it is already hovered. That first move carries no left-button flag and cannot
    // count as a drag.
    void Press(int x, int y, WPARAM keys = 0) {
        Mouse(WM_MOUSEMOVE, x, y, keys);
        Mouse(WM_LBUTTONDOWN, x, y, keys | MK_LBUTTON);
    }
    // The modifier keys are still set at the release, so a Shift-click ends with Shift held.
    void ClickAt(int x, int y, WPARAM keys = 0) {
        Press(x, y, keys);
        Mouse(WM_LBUTTONUP, x, y, keys);
    }
    void Drag(int x, int y) { Mouse(WM_MOUSEMOVE, x, y, MK_LBUTTON); }
    // Goes straight to the list, so the result does not depend on which widget has the host's
    // focus.
    void Key(UINT vk) { lv->SSendMessage(WM_KEYDOWN, vk, 1); }
    // False also for a row that has no panel at the moment, so a negative check on a row scrolled
    // out of view says nothing about its selection.
    bool Checked(int row) const {
        const SItemPanel* p = lv->GetItemPanel(row);
        return p != nullptr && (p->GetState() & WndState_Check) != 0;
    }
    // Every visible panel shows its own row.
    void ExpectPanelsShowTheirRows() const {
        // The expected text comes from the adapter's current order, so this also holds after a
        // sort or a move of rows.
        for (int i = 0; i < lv->GetVisibleItemCount(); ++i) {
            const int row = lv->GetFirstVisibleItem() + i;
            SItemPanel* panel = lv->GetItemPanel(row);
            ASSERT_NE(panel, nullptr) << row;
            EXPECT_EQ(panel->FindChildByName(L"colA")->GetWindowText(),
                      SStringW(std::to_wstring(adapter->rows[static_cast<size_t>(row)])));
        }
    }

    // Declared first, so it is in place before the app and the host can start timers and is
    // destroyed after them.
    testing_support::ScopedVirtualClock clock;
    KitTestApp kit;
    std::unique_ptr<SHostWnd> host;
    SMCListViewEx* lv = nullptr;
    McRowsAdapter* adapter = nullptr;
    // Numbers the layouts of one test, so a later list gets a resource name of its own.
    int opened = 0;
};

}  // namespace

TEST_F(MCListViewExTest, ScrollBarsFollowContentAreaAndTheShowAttributes) {
    // One bar can force the other. Five rows need 100 pixels and just fit, but 250 pixels of
    // columns in 200 need a horizontal bar; that takes 10 pixels of height, 90 is too little for
    // the rows, and a vertical bar follows, giving pages of 90 and 190. With three rows (60
    // pixels) the chain stops at the horizontal bar. The horizontal page is checked even without a
    // bar: it stays 200 beside a lone vertical bar.
    const struct {
        const char* what;
        int width;
        int height;
        int rows;
        int headerWidth;
        std::string attrs;
        bool vbar;
        bool hbar;
        UINT vpage;
        UINT hpage;
    } kCases[] = {
        {"content fits", 200, 120, 5, 180, "", false, false, 100, 200},
        {"one row too many", 200, 120, 6, 180, "", true, false, 100, 200},
        {"as tall as the area, narrower than the header", 200, 120, 5, 250, "", true, true, 90, 190},
        {"the same without a horizontal bar", 200, 120, 5, 250, "hscrollshow='0'", false, false, 100, 200},
        {"short and wide", 200, 120, 3, 250, "", false, true, 100, 200},
        {"tall and wide", 200, 120, 50, 250, "", true, true, 90, 190},
        {"tall and wide without a vertical bar", 200, 120, 50, 250, "vscrollshow='false'", false, true, 100, 190},
        {"tall and wide without a horizontal bar", 200, 120, 50, 250, "hscrollshow='0'", true, false, 100, 200},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.what);
        ListSpec spec;
        spec.width = c.width;
        spec.height = c.height;
        spec.rows = c.rows;
        spec.attrs = c.attrs;
        Open(spec);
        // The second column keeps its 80 pixels, so the first takes the rest: 250 gives 170.
        lv->GetHeader()->SetItemWidth(0, c.headerWidth - 80);
        // Makes the list work out its bars again with the new column width.
        adapter->notifyDataSetChanged();
        EXPECT_EQ(lv->HasScrollBar(TRUE) != FALSE, c.vbar);
        EXPECT_EQ(lv->HasScrollBar(FALSE) != FALSE, c.hbar);
        if (c.vbar) {
            EXPECT_EQ(lv->GetScrollInfo(TRUE).nPage, c.vpage);
        }
        EXPECT_EQ(lv->GetScrollInfo(FALSE).nPage, c.hpage);
        TearDown();
        host.reset();
        adapter = nullptr;
    }
}

TEST_F(MCListViewExTest, WithoutAVerticalBarTheRangeStaysButTheRowsStillShow) {
    ListSpec spec;
    spec.attrs = "vscrollshow='0'";
    spec.rows = 5;
    Open(spec);
    // Five rows fill the 100 pixels exactly. This range must survive the growth to 50 rows, while
    // the number of rows shown still follows the new data.
    const SCROLLINFO before = lv->GetScrollInfo(TRUE);
    adapter->SetCount(50);
    adapter->notifyDataSetChanged();
    EXPECT_FALSE(lv->HasScrollBar(TRUE));
    EXPECT_EQ(lv->GetScrollInfo(TRUE).nMax, before.nMax);
    EXPECT_EQ(lv->GetVisibleItemCount(), 5);
}

TEST_F(MCListViewExTest, OnlyVisibleRowsHavePanelsAndScrollingReusesThem) {
    ListSpec spec;
    spec.rows = 10000;
    Open(spec);
    EXPECT_EQ(lv->GetVisibleItemCount(), 5);
    // Panels of rows that stay visible are kept while the list scrolls line by line.
    SItemPanel* row3 = lv->GetItemPanel(3);
    // The wheel delta sits in the high word, and a negative one scrolls down. One notch is 20
    // pixels, one row, so row 3 stays in view and has to keep the very same panel.
    lv->SSendMessage(WM_MOUSEWHEEL, MAKEWPARAM(0, static_cast<WORD>(-WHEEL_DELTA)), MAKELPARAM(kRowX, 60));
    EXPECT_EQ(lv->GetFirstVisibleItem(), 1);
    EXPECT_EQ(lv->GetItemPanel(3), row3);
    // Mixes both ends, far jumps and short steps in both directions, so that some panels can stay
    // in place and others must be handed to new rows.
    for (int target : {9999, 0, 5000, 5003, 4990, 123, 9998}) {
        SCOPED_TRACE(target);
        lv->EnsureVisible(target);
        ASSERT_NE(lv->GetItemPanel(target), nullptr);
        CRect rc = lv->GetRowRect(target);
        EXPECT_GE(rc.top, 20);
        EXPECT_LE(rc.bottom, 120);
        // A 100-pixel area shows five whole rows, or four whole ones and a part of one at either
        // end, hence six. One spare panel may exist beyond that.
        EXPECT_LE(lv->GetVisibleItemCount(), 6);
        EXPECT_LE(lv->GetPanelCount(), 7);
        ExpectPanelsShowTheirRows();
    }
    // The limit covers the whole run through 10000 rows: panels come back into use instead of
    // being built anew for each jump.
    EXPECT_LE(adapter->fresh, 7);
    // Each column's cell lies under its header column.
    SItemPanel* panel = lv->GetItemPanel(9998);
    EXPECT_EQ(panel->FindChildByName(L"colA")->GetWindowRect(), Cell(0, 100));
    EXPECT_EQ(panel->FindChildByName(L"colB")->GetWindowRect(), Cell(100, 180));
}

TEST_F(MCListViewExTest, RecycledPanelsLoseTheirLookAndReusedOnesGetItRecomputed) {
    Open();
    // Writing to the adapter's selection does not reach the panels by itself; the notification
    // after it makes the list set their check state.
    adapter->GetSelection() = {1, 2};
    adapter->notifyDataSetChanged();
    EXPECT_TRUE(Checked(1));
    EXPECT_TRUE(Checked(2));
    EXPECT_FALSE(Checked(3));
    Mouse(WM_MOUSEMOVE, kRowX, RowY(2));
    EXPECT_NE(lv->GetItemPanel(2)->GetState() & WndState_Hover, 0u);
    SItemPanel* hovered = lv->GetItemPanel(2);
    // Row 50 ends at 1020 in the content, so the list scrolls to 920 and shows rows 46 to 50. The
    // pointer has not moved since, and a panel that was hovered as row 2 must not bring that state
    // along.
    lv->EnsureVisible(50);
    for (int i = 0; i < lv->GetVisibleItemCount(); ++i) {
        const int row = lv->GetFirstVisibleItem() + i;
        EXPECT_EQ(lv->GetItemPanel(row)->GetState() & (WndState_Check | WndState_Hover), 0u) << row;
    }
    // Every panel is back in use: the hovered and checked ones were recycled, not leaked.
    EXPECT_EQ(lv->GetPanelCount(), 5);
    EXPECT_FALSE(hovered->IsVisible() && hovered->GetItemIndex() == 2);
    adapter->GetSelection() = {48};
    adapter->notifyDataSetChanged();
    EXPECT_TRUE(Checked(48));
    EXPECT_FALSE(Checked(50));
}

TEST_F(MCListViewExTest, SetSelMovesTheCurrentRowCollapsesTheSelectionAndMayBeCancelled) {
    Open();
    // Setting the current row again still sends "changing" but no "changed". A cancelled step
    // keeps row 4, yet the selection shrinks to it. Row 100 is one past the end and is ignored
    // outright, so the selection stays {7, 8}. A negative row such as -7 counts as -1, no current
    // row, and leaves -1 as the selection's one entry.
    const struct {
        int row;
        bool notify;
        bool cancel;
        int current;
        SelectionList selection;
        std::vector<std::string> events;
    } kSteps[] = {
        {2, true, false, 2, {2}, {"changing -1->2", "changed -1->2"}},
        {2, true, false, 2, {2}, {"changing 2->2"}},
        {4, false, false, 4, {4}, {}},
        {5, true, true, 4, {4}, {"changing 4->5"}},
        {100, true, false, 4, {7, 8}, {}},
        {-7, true, false, -1, {-1}, {"changing 4->-1", "changed 4->-1"}},
        {3, true, false, 3, {3}, {"changing -1->3", "changed -1->3"}},
    };
    for (const auto& s : kSteps) {
        SCOPED_TRACE(s.row);
        log.clear();
        cancel = s.cancel;
        // A selection unrelated to the step is put in first, so that the check below can tell
        // whether SetSel replaced it.
        adapter->GetSelection() = {7, 8};
        lv->SetSel(s.row, s.notify);
        EXPECT_EQ(lv->GetSel(), s.current);
        EXPECT_EQ(adapter->GetSelection(), s.selection);
        EXPECT_EQ(log, s.events);
    }
    EXPECT_TRUE(Checked(3));
    EXPECT_FALSE(Checked(2));
    // Fewer rows than the current one: no current row, and no events.
    log.clear();
    // The current row is 3, and only rows 0 to 2 remain.
    adapter->SetCount(3);
    adapter->notifyDataSetChanged();
    EXPECT_EQ(lv->GetSel(), -1);
    EXPECT_TRUE(log.empty());
}

TEST_F(MCListViewExTest, KeysMoveTheCurrentRowByRowPageAndEnd) {
    Open();
    // Page keys scroll by a page and then take an edge row, rather than adding five. From row 0,
    // Page Down shows rows 5 to 9 and picks the last, 9; the next one shows 10 to 14 and picks 14.
    // Page Up goes back to 5 to 9 and picks the first, 5. With no current row, Down starts at row
    // 0, and at either end the row stays put.
    const struct {
        UINT vk;
        int sel;
        int firstVisible;
    } kSteps[] = {
        {VK_DOWN, 0, 0},  {VK_DOWN, 1, 0},   {VK_UP, 0, 0},    {VK_UP, 0, 0},     {VK_NEXT, 9, 5},
        {VK_NEXT, 14, 10}, {VK_PRIOR, 5, 5}, {VK_END, 99, 95}, {VK_DOWN, 99, 95}, {VK_HOME, 0, 0},
        {VK_PRIOR, 0, 0},
    };
    for (const auto& s : kSteps) {
        SCOPED_TRACE(s.vk);
        Key(s.vk);
        EXPECT_EQ(lv->GetSel(), s.sel);
        EXPECT_EQ(lv->GetFirstVisibleItem(), s.firstVisible);
        EXPECT_EQ(adapter->GetSelection(), SelectionList{s.sel});
        EXPECT_TRUE(Checked(s.sel));
    }
    log.clear();
    Key(VK_DOWN);
    EXPECT_EQ(log, (std::vector<std::string>{"changing 0->1", "changed 0->1"}));
}

TEST_F(MCListViewExTest, PlainCtrlAndShiftClicksSelectRows) {
    Open();
    ClickAt(kRowX, RowY(2));
    // A plain click first asks to clear the current row and then to set the new one. The first
    // request changes nothing here, since there is no current row, so it has no "changed" after
    // it.
    EXPECT_EQ(log, (std::vector<std::string>{"changing -1->-1", "changing -1->2", "changed -1->2"}));
    EXPECT_EQ(lv->GetSel(), 2);
    EXPECT_EQ(adapter->GetSelection(), SelectionList{2});
    EXPECT_FALSE(lv->IsRubberBandActive());
    EXPECT_EQ(host->GetCapture(), 0u);

    // The steps build on each other, starting from {2}. Order in the list counts: Shift spans from
    // its last entry to the clicked row, so {4} and a click on row 1 give {4, 3, 2, 1}. Ctrl and
    // Shift clicks leave the current row at 2 even when row 2 is no longer selected, and they send
    // no selection events.
    const struct {
        const char* what;
        int row;
        WPARAM keys;
        SelectionList selection;
        std::vector<int> checked;
        std::vector<int> unchecked;
    } kSteps[] = {
        {"ctrl adds a row", 4, MK_CONTROL, {2, 4}, {2, 4}, {3}},
        {"ctrl removes a row", 2, MK_CONTROL, {4}, {4}, {2}},
        {"shift spans from the last entry", 1, MK_SHIFT, {4, 3, 2, 1}, {}, {}},
    };
    for (const auto& s : kSteps) {
        SCOPED_TRACE(s.what);
        log.clear();
        ClickAt(kRowX, RowY(s.row), s.keys);
        EXPECT_EQ(adapter->GetSelection(), s.selection);
        EXPECT_EQ(lv->GetSel(), 2);  // the current row stays
        EXPECT_TRUE(log.empty());
        for (int r : s.checked) EXPECT_TRUE(Checked(r)) << r;
        for (int r : s.unchecked) EXPECT_FALSE(Checked(r)) << r;
    }
    // A Shift-click on an empty selection selects nothing.
    adapter->ClearSelection();
    ClickAt(kRowX, RowY(3), MK_SHIFT);
    EXPECT_TRUE(adapter->GetSelection().empty());
    // A right press on a row only goes to the row; on empty space it clears the current row.
    Mouse(WM_RBUTTONDOWN, kRowX, RowY(3), MK_RBUTTON);
    EXPECT_EQ(lv->GetSel(), 2);
}

TEST_F(MCListViewExTest, ARubberBandFromEmptySpaceSelectsFromTheLastRowUp) {
    ListSpec spec;
    spec.height = 260;  // ten rows end at y 220
    spec.rows = 10;
    Open(spec);
    // Below the last row there is nothing to select, so the press clears the current row and
    // leaves -1 as the sole entry. A band started there counts from row 9 upwards.
    Press(kRowX, 240);
    EXPECT_TRUE(lv->IsRubberBandActive());
    EXPECT_EQ(adapter->GetSelection(), SelectionList{-1});
    Drag(kRowX + 20, RowY(3));
    EXPECT_EQ(adapter->GetSelection(), (SelectionList{9, 8, 7, 6, 5, 4, 3}));
    // The rectangle is put in order even though the drag went up: the press at y 240 becomes its
    // bottom and the pointer at y 85 its top.
    EXPECT_EQ(lv->GetRubberBandRect(), CRect(kRowX, RowY(3), kRowX + 20, 240));
    Mouse(WM_LBUTTONUP, kRowX + 20, RowY(3));
    EXPECT_FALSE(lv->IsRubberBandActive());
    EXPECT_FALSE(lv->IsAutoScrollRunning());
    ASSERT_NE(host->RenderBackBuffer(), nullptr);  // the rows are rebuilt at the paint
    for (int r = 3; r < 10; ++r) EXPECT_TRUE(Checked(r)) << r;
}

TEST_F(MCListViewExTest, ARubberBandHeldBelowTheListScrollsEveryTenMilliseconds) {
    Open();
    Press(kRowX, RowY(1));
    // From y 120 on the pointer is below the list. Holding it there is enough: the timer scrolls
    // one row per tick without further mouse moves.
    Drag(kRowX, 150);  // below the list
    EXPECT_TRUE(lv->IsAutoScrollRunning());
    const int startY = lv->GetRubberBandRect().top;
    // A tick comes every 10 ms and scrolls 20 pixels, so 30 ms add 60: 40 becomes 100. The
    // selection reaches the last row shown, which at 100 is row 9 (rows 5 to 9).
    const struct {
        ULONGLONG ms;
        int pos;
        int last;
    } kSteps[] = {{10, 20, 5}, {10, 40, 6}, {30, 100, 9}};
    for (const auto& s : kSteps) {
        SCOPED_TRACE(s.pos);
        clock->Advance(s.ms);
        EXPECT_EQ(lv->GetScrollPos(TRUE), s.pos);
        SelectionList want;
        for (int r = 1; r <= s.last; ++r) want.push_back(r);
        EXPECT_EQ(adapter->GetSelection(), want);
        // The band's start stays on the same content.
        EXPECT_EQ(lv->GetRubberBandRect().top, startY - s.pos);
    }
    Mouse(WM_LBUTTONUP, kRowX, 150);
    EXPECT_FALSE(lv->IsAutoScrollRunning());
    clock->Advance(50);
    EXPECT_EQ(lv->GetScrollPos(TRUE), 100);
    // Held above the list it scrolls back up and extends to the first visible row.
    adapter->ClearSelection();
    Press(kRowX, RowY(2));  // row 7
    // A y of 10 lies on the header strip, which already counts as above the rows. Two ticks take
    // the position from 100 to 60, where row 3 is the first one shown.
    Drag(kRowX, 10);
    clock->Advance(20);
    EXPECT_EQ(lv->GetScrollPos(TRUE), 60);
    EXPECT_EQ(adapter->GetSelection(), (SelectionList{7, 6, 5, 4, 3}));
    // Losing the focus ends the band, the timer and the capture.
    ASSERT_EQ(host->GetCapture(), lv->GetSwnd());
    lv->SSendMessage(WM_KILLFOCUS);
    EXPECT_EQ(host->GetCapture(), 0u);
    EXPECT_FALSE(lv->IsRubberBandActive());
    EXPECT_FALSE(lv->IsAutoScrollRunning());
    clock->Advance(50);
    EXPECT_EQ(lv->GetScrollPos(TRUE), 60);
}

TEST_F(MCListViewExTest, DraggingTheSelectedRowsDropsThemAboveOrBelowTheTargetRow) {
    // The half of the target row under the pointer decides the side. Taking rows 1 and 2 out
    // leaves 0 3 4 5 6 7: put in before 7 they end up at 5 and 6, put in after it at 6 and 7, and
    // the selection moves with them. The line is one pixel high, at 160 or at 179, and 190 wide
    // because of the bar.
    const struct {
        const char* what;
        int y;
        std::vector<int> head;
        SelectionList selection;
        CRect dropLine;
    } kCases[] = {
        {"upper half of row 7", RowY(7, 3), {0, 3, 4, 5, 6, 1, 2, 7}, {5, 6}, CRect(0, RowY(7, 0), 190, RowY(7, 1))},
        {"lower half of row 7", RowY(7, 15), {0, 3, 4, 5, 6, 7, 1, 2}, {6, 7}, CRect(0, RowY(7, 19), 190, RowY(7, 20))},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.what);
        ListSpec spec;
        spec.height = 220;  // ten rows shown
        spec.rows = 20;
        Open(spec);
        ClickAt(kRowX, RowY(1));
        ClickAt(kRowX, RowY(2), MK_SHIFT);
        ASSERT_EQ(adapter->GetSelection(), (SelectionList{1, 2}));
        Press(kRowX, RowY(1));  // the current row: the selection stays whole
        // A drag needs the button held for a while before the pointer moves; 150 ms is enough,
        // whereas 50 ms still counts as a click.
        clock->Advance(150);
        Drag(kRowX, c.y);
        EXPECT_TRUE(lv->IsDragActive());
        EXPECT_EQ(lv->GetDropLineRect(), c.dropLine);
        Mouse(WM_LBUTTONUP, kRowX, c.y);
        EXPECT_FALSE(lv->IsDragActive());
        EXPECT_EQ(host->GetCapture(), 0u);
        // The row panels have captures of their own, which the end of a drag must release as well
        // as the host's.
        for (int r = 0; r < 10; ++r) EXPECT_EQ(lv->GetItemPanel(r)->GetCapture(), 0u) << "row " << r;
        EXPECT_EQ(std::vector<int>(adapter->rows.begin(), adapter->rows.begin() + 8), c.head);
        EXPECT_EQ(adapter->GetSelection(), c.selection);
        // The moved rows get their panels at the paint, so their check state can be read only
        // after it.
        host->RenderBackBuffer();
        for (int r : c.selection) EXPECT_TRUE(Checked(r)) << r;
        TearDown();
        host.reset();
        adapter = nullptr;
    }
}

TEST_F(MCListViewExTest, AQuickPressOnASelectedRowIsAClick) {
    ListSpec spec;
    spec.height = 220;
    spec.rows = 20;
    Open(spec);
    ClickAt(kRowX, RowY(1));
    ClickAt(kRowX, RowY(3), MK_SHIFT);
    // Moved before the delay: no drag; the press on a row that is not current collapses.
    Press(kRowX, RowY(2));
    clock->Advance(50);
    Drag(kRowX, RowY(6));
    EXPECT_FALSE(lv->IsDragActive());
    Mouse(WM_LBUTTONUP, kRowX, RowY(6));
    EXPECT_EQ(adapter->moveCalls, 0);
    EXPECT_EQ(lv->GetSel(), 2);
    EXPECT_EQ(adapter->GetSelection(), SelectionList{2});
    // Dropped onto a selected row: nothing moves.
    ClickAt(kRowX, RowY(3), MK_SHIFT);
    Press(kRowX, RowY(2));
    clock->Advance(150);
    Drag(kRowX, RowY(3, 3));
    Mouse(WM_LBUTTONUP, kRowX, RowY(3, 3));
    EXPECT_EQ(adapter->moveCalls, 0);
    // With "canSwapItem" 0 a press on a selected row starts a band and collapses the selection.
    lv->SetAttribute(L"canSwapItem", L"0");
    ClickAt(kRowX, RowY(5), MK_SHIFT);
    ClickAt(kRowX, RowY(4));
    EXPECT_EQ(adapter->GetSelection(), SelectionList{4});
}

TEST_F(MCListViewExTest, AHeaderClickSortsThroughTheAdapterAndWritesTheFlagsBack) {
    Open();
    // A y of 10 is inside the header strip, and x 50 is in its first column.
    ClickAt(50, 10);
    EXPECT_EQ(adapter->sortColumn, 0);
    EXPECT_EQ(adapter->sortColumns, 2);
    EXPECT_EQ(lv->GetHeader()->GetItemSort(0), ST_UP);
    ClickAt(50, 10);
    EXPECT_EQ(lv->GetHeader()->GetItemSort(0), ST_DOWN);
    // The second click sorts downwards, so the highest of the 100 values comes first.
    EXPECT_EQ(adapter->rows.front(), 99);
    ExpectPanelsShowTheirRows();
    // An adapter that does not sort leaves the flags alone.
    adapter->sortable = false;
    ClickAt(150, 10);
    EXPECT_EQ(adapter->sortColumn, 1);
    EXPECT_EQ(lv->GetHeader()->GetItemSort(1), ST_NULL);
}

TEST_F(MCListViewExTest, ColumnsFollowHeaderResizesAndSwaps) {
    Open();
    SHeaderCtrl* hdr = lv->GetHeader();
    hdr->SetItemWidth(0, 60);
    // After a width set in code the header event is fired by hand; on it the list lays out the
    // cells of its rows again.
    EventHeaderItemChanging evt(hdr);
    hdr->FireEvent(evt);
    SItemPanel* panel = lv->GetItemPanel(0);
    // Narrower columns leave the row as wide as the list (less its bar).
    EXPECT_EQ(panel->GetWindowRect().Width(), 190);
    EXPECT_EQ(panel->FindChildByName(L"colB")->GetWindowRect(), Cell(60, 140));
    // Dragging the first column past the second swaps them on screen and in every row.
    Press(30, 10);
    // The columns now span 0 to 60 and 60 to 140, so x 135 is well past the middle of the second
    // one. After the swap the left column is 80 wide and the right one 60.
    Drag(135, 10);
    Mouse(WM_LBUTTONUP, 135, 10);
    ASSERT_EQ(hdr->GetItemOrder(0), 1);
    EXPECT_EQ(panel->FindChildByName(L"colA")->GetWindowRect(), Cell(0, 80));
    EXPECT_EQ(panel->FindChildByName(L"colB")->GetWindowRect(), Cell(80, 140));
}

TEST_F(MCListViewExTest, EmptyRowsAndColumnsBreakNothing) {
    Open();
    // Rows of height zero give content without any height. The list takes its own reference to the
    // locator, so the test's is released straight away.
    auto* zero = new SListViewItemLocatorFix(SLayoutSize(0.0f, SLayoutSize::px));
    lv->SetItemLocator(zero);
    zero->Release();
    EXPECT_EQ(lv->GetVisibleItemCount(), 0);
    EXPECT_FALSE(lv->HasScrollBar(TRUE));
    for (UINT vk : {VK_DOWN, VK_NEXT, VK_END, VK_PRIOR, VK_HOME}) Key(vk);
    ClickAt(kRowX, RowY(1));
    // Held below the list for 30 ms, so the auto-scroll timer gets its chance to run with no row
    // to reach.
    Press(kRowX, RowY(1));
    Drag(kRowX, 150);
    clock->Advance(30);
    Mouse(WM_LBUTTONUP, kRowX, 150);
    lv->GetHeader()->SetItemWidth(0, 0);
    lv->GetHeader()->SetItemWidth(1, 0);
    adapter->notifyDataSetChanged();
    EXPECT_FALSE(lv->HasScrollBar(FALSE));
    EXPECT_NE(host->RenderBackBuffer(), nullptr);
}

TEST_F(MCListViewExTest, WithoutAHeaderStripRowsStartAtTheTop) {
    ListSpec spec;
    spec.header = 0;
    Open(spec);
    EXPECT_EQ(lv->GetRowRect(0).top, 0);
    EXPECT_EQ(lv->GetHeader()->GetWindowRect().Height(), 0);
    // Without the strip all 120 pixels hold rows, so six fit. RowY adds 20 for the header and
    // cannot be used here: y 25 is in row 1, which spans 20 to 40.
    EXPECT_EQ(lv->GetVisibleItemCount(), 6);
    ClickAt(kRowX, 25);
    EXPECT_EQ(lv->GetSel(), 1);
}

TEST_F(MCListViewExTest, EnsureVisibleScrollsARowFullyIntoView) {
    Open();
    lv->EnsureVisible(4);  // the last visible row, already whole
    EXPECT_EQ(lv->GetScrollPos(TRUE), 0);
    // The list scrolls no further than needed. A row below lines up with the bottom: row 5 ends at
    // 120, less the 100-pixel area is 20. A row above lines up with the top: row 40 starts at 800.
    // Row 100 does not exist and leaves the position alone.
    lv->EnsureVisible(5);
    EXPECT_EQ(lv->GetScrollPos(TRUE), 20);
    lv->EnsureVisible(99);
    EXPECT_EQ(lv->GetScrollPos(TRUE), 1900);
    lv->EnsureVisible(40);
    EXPECT_EQ(lv->GetScrollPos(TRUE), 800);
    lv->EnsureVisible(100);
    EXPECT_EQ(lv->GetScrollPos(TRUE), 800);
}

TEST_F(MCListViewExTest, TheBandAndTheDropLinePaintInTheirColours) {
    ListSpec spec;
    spec.height = 220;
    spec.rows = 20;
    // Full alpha makes the band opaque, so its pixels can be compared with the plain colour.
    spec.attrs = "colorDropBk='rgba(255,0,0,255)' dropBkAlpha='255' colorSwapLine='#00FF00' droplineheight='2'";
    Open(spec);
    const uint32_t red = paint_test::ToPixel(RGBA(0xFF, 0, 0, 0xFF));
    const uint32_t green = paint_test::ToPixel(RGBA(0, 0xFF, 0, 0xFF));
    Press(20, RowY(1));
    // The band spans x 20 to 60 and y 45 to 105. The two samples share one row, at x 40 inside the
    // band and at x 70 to the right of it.
    Drag(60, RowY(4));
    cairo_surface_t* s = host->RenderBackBuffer();
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(SBitmap::GetPixel(s, 40, RowY(3)), red);
    EXPECT_NE(SBitmap::GetPixel(s, 70, RowY(3)), red);
    Mouse(WM_LBUTTONUP, 60, RowY(4));
    s = host->RenderBackBuffer();
    EXPECT_NE(SBitmap::GetPixel(s, 40, RowY(3)), red);
    // A drag shows a two-pixel line at the top of the row under the pointer.
    Press(kRowX, RowY(2));
    clock->Advance(150);
    Drag(kRowX, RowY(7, 3));
    s = host->RenderBackBuffer();
    EXPECT_EQ(SBitmap::GetPixel(s, 150, RowY(7, 0)), green);
    EXPECT_EQ(SBitmap::GetPixel(s, 150, RowY(7, 1)), green);
    EXPECT_NE(SBitmap::GetPixel(s, 150, RowY(7, 2)), green);
    Mouse(WM_LBUTTONUP, kRowX, RowY(7, 3));
}

TEST_F(MCListViewExTest, AReleaseWithShiftHeldKeepsThePressTimeSoALaterBandAlsoDrags) {
    ListSpec spec;
    spec.height = 220;
    spec.rows = 20;
    Open(spec);
    ClickAt(kRowX, RowY(1));
    ClickAt(kRowX, RowY(2), MK_SHIFT);  // released with Shift still down
    clock->Advance(150);
    Press(kRowX, RowY(5));
    Drag(kRowX, RowY(7));
    EXPECT_TRUE(lv->IsRubberBandActive());
    // Both states are expected together: the band selects rows 5 to 7 while a drag counts as
    // active. The release has to end both and leave the order of the rows as it was.
    EXPECT_TRUE(lv->IsDragActive());
    EXPECT_EQ(adapter->GetSelection(), (SelectionList{5, 6, 7}));
    const std::vector<int> before = adapter->rows;
    Mouse(WM_LBUTTONUP, kRowX, RowY(7));
    EXPECT_FALSE(lv->IsRubberBandActive());
    EXPECT_FALSE(lv->IsDragActive());
    EXPECT_EQ(adapter->rows, before);
}

TEST_F(MCListViewExTest, PressesOnEmptySpaceClearTheCurrentRowAndDropsThereMoveNothing) {
    ListSpec spec;
    spec.height = 260;  // ten rows end at y 220
    spec.rows = 10;
    Open(spec);
    ClickAt(kRowX, RowY(3));
    // The press that clears comes last, since a current row of -1 would leave the two presses on
    // row 4 nothing to disturb.
    const struct {
        UINT msg;
        WPARAM keys;
        int y;
        int current;
    } kSteps[] = {
        {WM_RBUTTONDOWN, MK_RBUTTON, RowY(4), 3},
        {WM_MBUTTONDOWN, MK_MBUTTON, RowY(4), 3},
        {WM_MBUTTONDOWN, MK_MBUTTON, 240, -1},
    };
    for (const auto& s : kSteps) {
        SCOPED_TRACE(s.msg);
        Mouse(s.msg, kRowX, s.y, s.keys);
        EXPECT_EQ(lv->GetSel(), s.current);
    }
    ClickAt(kRowX, RowY(1));
    ClickAt(kRowX, RowY(2), MK_SHIFT);
    Press(kRowX, RowY(1));
    clock->Advance(150);
    // Past the last row there is no target: the drag runs, but its drop moves nothing and keeps
    // the selection.
    Drag(kRowX, 240);
    EXPECT_TRUE(lv->IsDragActive());
    Mouse(WM_LBUTTONUP, kRowX, 240);
    EXPECT_EQ(adapter->moveCalls, 0);
    EXPECT_EQ(adapter->GetSelection(), (SelectionList{1, 2}));
}

TEST_F(MCListViewExTest, DraggingOverTheEdgeRowsScrollsALineAtATime) {
    Open();
    ClickAt(kRowX, RowY(1));
    Press(kRowX, RowY(1));
    clock->Advance(150);
    // Row 4 spans y 100 to 120 and touches the bottom edge, so this one move scrolls by a single
    // row.
    Drag(kRowX, RowY(4));  // the last row shown ends at the list's bottom
    EXPECT_EQ(lv->GetScrollPos(TRUE), 20);
    Drag(kRowX, RowY(0));  // now row 1, at the top of the rows
    EXPECT_EQ(lv->GetScrollPos(TRUE), 0);
    Drag(kRowX, RowY(3, 15));  // lower half of row 3: no scroll
    Mouse(WM_LBUTTONUP, kRowX, RowY(3, 15));
    // Row 1 was dragged and let go on the lower half of row 3, so it lands right behind row 3: 0 2
    // 3 1 4.
    EXPECT_EQ(adapter->moveCalls, 1);
    EXPECT_EQ(std::vector<int>(adapter->rows.begin(), adapter->rows.begin() + 5), (std::vector<int>{0, 2, 3, 1, 4}));
}

TEST_F(MCListViewExTest, TheCurrentRowsWidgetsGetKeysAndTheWheelFirst) {
    const struct {
        const char* what;
        std::string attrs;
        bool eatWheel;
        int downs;
        int sel;
        int scroll;
    } kCases[] = {
        {"wantTab: the focused cell takes Down", "wantTab='1'", false, 1, 0, 20},
        {"no wantTab: the list moves", "", false, 0, 1, 20},
        {"a cell that takes the wheel", "", true, 0, 1, 0},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.what);
        // The statics still hold the values of the case before.
        KeyCell::downs = 0;
        KeyCell::eatWheel = c.eatWheel;
        ListSpec spec;
        spec.attrs = c.attrs;
        spec.cellTag = "keycell";
        Open(spec);
        ClickAt(kRowX, RowY(0));  // the cell takes the panel's focus
        ASSERT_NE(lv->GetItemPanel(0)->GetInnerFocus(), 0u);
        // An empty attrs stands for a list without wantTab, which asks for the arrow keys alone.
        EXPECT_EQ(lv->OnGetDlgCode(), c.attrs.empty() ? SC_WANTARROWS : SC_WANTALLKEYS);
        Key(VK_DOWN);
        EXPECT_EQ(KeyCell::downs, c.downs);
        EXPECT_EQ(lv->GetSel(), c.sel);
        // The wheel is turned over the current row, which is row 0 when the cell took Down and row
        // 1 when the list moved.
        lv->SSendMessage(WM_MOUSEWHEEL, MAKEWPARAM(0, static_cast<WORD>(-WHEEL_DELTA)), MAKELPARAM(kRowX, RowY(lv->GetSel())));
        EXPECT_EQ(lv->GetScrollPos(TRUE), c.scroll);
        TearDown();
        host.reset();
        adapter = nullptr;
    }
    // Other tests in the same process would otherwise get cells that swallow the wheel.
    KeyCell::eatWheel = false;
}

TEST_F(MCListViewExTest, RowsWithoutAFixedHeightAreMeasuredByTheAdapter) {
    ListSpec spec;
    spec.templateAttrs = "defHeight='30'";
    Open(spec);
    // Set after the list was filled, so the rows must be measured again, which the notification
    // brings about.
    adapter->varyHeights = true;
    adapter->notifyDataSetChanged();
    EXPECT_FALSE(lv->GetItemLocator()->IsFixHeight());
    // Even rows are 30 high and odd ones 20: starting at 20 the tops are 50, 70 and 100, and row 3
    // ends exactly at the list's bottom, 120.
    const int tops[] = {20, 50, 70, 100};
    for (int row = 0; row < 4; ++row) {
        SCOPED_TRACE(row);
        const CRect rc = lv->GetRowRect(row);
        EXPECT_EQ(rc.top, tops[row]);
        EXPECT_EQ(rc.Height(), row % 2 == 0 ? 30 : 20);
        EXPECT_EQ(lv->GetItemPanel(row)->GetWindowRect().Height(), rc.Height());
    }
    EXPECT_EQ(lv->GetVisibleItemCount(), 4);
    // The measured rows shortened the content; the bar knows.
    EXPECT_EQ(lv->GetScrollInfo(TRUE).nMax + 1, lv->GetItemLocator()->GetTotalHeight());
    EXPECT_LT(lv->GetItemLocator()->GetTotalHeight(), 100 * 30);
}

TEST_F(MCListViewExTest, AScaleChangeScalesRowsAndTheHeaderStrip) {
    ListSpec spec;
    spec.templateAttrs = "itemHeight='20dp'";
    Open(spec);
    // A scale of 200 percent doubles the 20dp rows to 40 pixels. The rows must start where the
    // scaled header ends, so both are compared with the list's own header height.
    lv->SSendMessage(UM_SETSCALE, 200);
    EXPECT_EQ(lv->GetItemLocator()->GetItemHeight(0), 40);
    EXPECT_EQ(lv->GetItemPanel(0)->GetScale(), 200);
    EXPECT_EQ(lv->GetItemPanel(0)->GetWindowRect().Height(), 40);
    EXPECT_EQ(lv->GetRowRect(0).top, lv->GetHeaderHeightPx());
    EXPECT_EQ(lv->GetHeader()->GetWindowRect().Height(), lv->GetHeaderHeightPx());
}

TEST_F(MCListViewExTest, AdaptersAreHeldWhileAttachedAndInvalidationsWaitForThePaint) {
    Open();
    EXPECT_EQ(adapter->GetRefCount(), 3);  // ours, the list's and its locator's
    const int views = adapter->views;
    // Unlike the "changed" notice, this one asks the adapter for no views until the next paint.
    adapter->notifyDataSetInvalidated();
    EXPECT_EQ(adapter->views, views);
    ASSERT_NE(host->RenderBackBuffer(), nullptr);
    EXPECT_GT(adapter->views, views);

    auto* other = new McRowsAdapter(3);
    ASSERT_TRUE(lv->SetAdapter(other));
    // Both references, the list's and the locator's, must be gone after the exchange; the
    // fixture's own is left.
    EXPECT_EQ(adapter->GetRefCount(), 1);
    EXPECT_EQ(lv->GetVisibleItemCount(), 3);
    const int oldViews = adapter->views;
    adapter->notifyDataSetChanged();  // no longer observed
    EXPECT_EQ(adapter->views, oldViews);
    host.reset();
    EXPECT_EQ(other->GetRefCount(), 1);
    other->Release();
}

TEST_F(MCListViewExTest, AListNeedsAHeaderAndWithoutATemplateTakesNoAdapter) {
    // No host is opened here, so the widget classes have to be registered by hand.
    RegisterWidgetFactories(kit.app());
    // The header decides whether creation succeeds, the template whether an adapter is accepted.
    // The last case shows that they are independent: creation fails, yet the adapter is taken.
    const struct {
        const char* xml;
        bool created;
        bool takesAdapter;
    } kCases[] = {
        {"<mclistviewex><header/><template itemHeight='20'/></mclistviewex>", true, true},
        {"<mclistviewex><header/></mclistviewex>", true, false},
        {"<mclistviewex><template itemHeight='20'/></mclistviewex>", false, true},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.xml);
        std::unique_ptr<SWindow> wnd(kit.app().CreateWindowByName(L"mclistviewex"));
        auto* list = static_cast<SMCListViewEx*>(wnd.get());
        pugi::xml_document doc;
        ASSERT_TRUE(doc.load_string(c.xml));
        EXPECT_EQ(list->InitFromXml(doc.document_element()) != FALSE, c.created);
        auto* rows = new McRowsAdapter(4);
        EXPECT_EQ(list->SetAdapter(rows), c.takesAdapter);
        wnd.reset();
        // The count is back at the test's own reference in all three cases, whether the adapter
        // was taken or refused.
        EXPECT_EQ(rows->GetRefCount(), 1);
        rows->Release();
    }
}

TEST_F(MCListViewExTest, EscapeAndReturnGoToTheOwner) {
    Open();
    lv->SetSel(2, false);
    KeyOwner owner;
    lv->SetOwner(&owner);
    for (UINT vk : {VK_ESCAPE, VK_RETURN, VK_DOWN}) Key(vk);
    EXPECT_EQ(owner.keys, (std::vector<UINT>{VK_ESCAPE, VK_RETURN}));
    EXPECT_EQ(lv->GetSel(), 3);
    // The owner is a local variable and the list lives on until TearDown, so the link is cut
    // before the owner goes.
    lv->SetOwner(nullptr);
}

TEST_F(MCListViewExTest, WithTheDefaultColoursTheBandIsInvisibleButSelects) {
    Open();
    cairo_surface_t* s = host->RenderBackBuffer();
    // Taken before the press at x 40, y 70, which lies inside the later band (x 20 to 60, y 45 to
    // 85).
    const uint32_t before = SBitmap::GetPixel(s, 40, RowY(2, 10));
    Press(20, RowY(1));
    Drag(60, RowY(3));
    s = host->RenderBackBuffer();
    EXPECT_EQ(SBitmap::GetPixel(s, 40, RowY(2, 10)), before);
    EXPECT_EQ(adapter->GetSelection(), (SelectionList{1, 2, 3}));
    Mouse(WM_LBUTTONUP, 60, RowY(3));
}

TEST_F(MCListViewExTest, PressesOnTheBarsScrollAndLeaveTheSelectionAlone) {
    Open();
    lv->GetHeader()->SetItemWidth(0, 170);  // 250 wide: both bars
    adapter->notifyDataSetChanged();
    lv->SetSel(2, false);
    log.clear();
    // With both bars the area is 190 by 90. A line on the horizontal bar is 20 pixels and a page
    // on the vertical one is the 90 visible pixels; the last step takes the sideways line back.
    const struct {
        BOOL vertical;
        int part;
        int pos;
    } kSteps[] = {{FALSE, SB_LINEDOWN, 20}, {TRUE, SB_PAGEDOWN, 90}, {FALSE, SB_LINEUP, 0}};
    for (const auto& s : kSteps) {
        SCOPED_TRACE(s.part);
        const CPoint pt = lv->GetScrollBarPartRect(s.vertical, s.part).CenterPoint();
        ClickAt(pt.x, pt.y);
        EXPECT_EQ(lv->GetScrollPos(s.vertical), s.pos);
        EXPECT_EQ(lv->GetSel(), 2);
        EXPECT_EQ(adapter->GetSelection(), SelectionList{2});
        EXPECT_FALSE(lv->IsRubberBandActive());
        EXPECT_TRUE(log.empty());
    }
    // Scrolled sideways, the header and the rows move together.
    ClickAt(lv->GetScrollBarPartRect(FALSE, SB_LINEDOWN).CenterPoint().x, lv->GetScrollBarPartRect(FALSE, SB_LINEDOWN).CenterPoint().y);
    EXPECT_EQ(lv->GetHeader()->GetWindowRect().left, -20);
    EXPECT_EQ(lv->GetRowRect(5).left, -20);
    EXPECT_EQ(host->GetCapture(), 0u);
}

TEST_F(MCListViewExTest, TheProgramsUiDefinitionGivesEveryListItsDividerFocusWheelStepAndBarSkin) {
    // The layout names none of these; the kit alone gives no divider, 20-pixel wheel steps and
    // drawn bars.
    auto rowPitch = [this] {
        CRect first, second;
        lv->OnItemGetRect(lv->GetItemPanel(0), first);
        lv->OnItemGetRect(lv->GetItemPanel(1), second);
        return second.top - first.top;
    };
    Open();
    EXPECT_EQ(rowPitch(), 20);
    EXPECT_EQ(lv->GetScrollSpeed(), 20);
    EXPECT_EQ(lv->GetSbSkinName(), L"");
    TearDown();
    adapter = nullptr;

    // Loaded between the two lists, because the first one has to show the kit's bare defaults. The
    // next list is created with the definition's values.
    paint_test::LoadProgramUiDefaults(kit.app());
    Open();
    EXPECT_TRUE(lv->IsFocusable());
    EXPECT_EQ(rowPitch(), 21);
    EXPECT_EQ(lv->GetScrollSpeed(), 100);
    EXPECT_EQ(lv->GetSbSkinName(), L"gs_scrollbar");  // from "div", the list's base tag
    ASSERT_NE(kit.app().GetUiDef().GetSkinPool().GetSkin(L"gs_scrollbar"), nullptr);
    lv->SSendMessage(WM_MOUSEWHEEL, MAKEWPARAM(0, static_cast<WORD>(-WHEEL_DELTA)), MAKELPARAM(kRowX, 60));
    EXPECT_EQ(lv->GetScrollPos(TRUE), 100);
    // A layout's own value still wins over the definition's.
    TearDown();
    adapter = nullptr;
    ListSpec spec;
    spec.attrs = "dividerSize='3' scrollSpeed='40'";
    spec.rows = 8;
    Open(spec);
    // The 20-pixel row plus the layout's own divider of 3.
    EXPECT_EQ(rowPitch(), 23);
    EXPECT_EQ(lv->GetScrollSpeed(), 40);
    ASSERT_TRUE(host->SaveToPng(SStringW(testing_support::TestOutputPath("SMCListViewEx_uidef_defaults.png").wstring())));
}

TEST_F(MCListViewExTest, TheHostsTooltipShowsTheTipOfTheRowWidgetUnderThePointer) {
    Open();
    auto* tip = dynamic_cast<STipCtrl*>(host->GetToolTip());
    ASSERT_NE(tip, nullptr);
    auto cell = [this](int row, const wchar_t* name) { return lv->GetItemPanel(row)->FindChildByName(name); };
    cell(2, L"colA")->SetToolTipText(L"tip A2");
    cell(4, L"colA")->SetToolTipText(L"tip A2");
    cell(3, L"colB")->SetToolTipText(L"tip B3");
    // A cell's tip covers a child of its own that has none.
    SWindow* b1 = cell(1, L"colB");
    b1->SetToolTipText(L"tip B1");
    ASSERT_TRUE(b1->CreateChildrenFromXml(L"<window name='inner'/>"));
    SWindow* inner = b1->FindChildByName(L"inner");
    ASSERT_NE(inner, nullptr);
    ASSERT_NE(host->RenderBackBuffer(), nullptr);  // the cells are laid out under their columns
    // Covers the whole cell with the child, so that the pointer meets the child first; the hit
    // test below confirms it in the panel's own coordinates.
    inner->Move(b1->GetWindowRect());
    ASSERT_EQ(lv->GetItemPanel(1)->SwndFromPoint(CPoint(140, 5)), inner->GetSwnd());

    // Cells in host coordinates: row r spans y = 20 + 20 r .. 40 + 20 r.
    auto hostCell = [](int row, int left, int right) {
        CRect rc = Cell(left, right);
        rc.OffsetRect(0, 20 + 20 * row);
        return rc;
    };
    // The order matters, as a move may have to show, replace or hide the tip left by the one
    // before. The tip's owner is the cell that has the text, not the child lying over it in row 1.
    // The entry for row 7 is at y 165, below the 120-pixel list.
    const struct {
        int x, row;
        const wchar_t* text;  // null: no tip
        int tipRow;
        const wchar_t* owner;
        CRect rc;
    } kMoves[] = {
        {kRowX, 2, L"tip A2", 2, L"colA", hostCell(2, 0, 100)},
        {140, 2, nullptr, 0, nullptr, CRect()},
        {140, 3, L"tip B3", 3, L"colB", hostCell(3, 100, 180)},
        {140, 1, L"tip B1", 1, L"colB", hostCell(1, 100, 180)},
        {kRowX, 3, nullptr, 0, nullptr, CRect()},
        {kRowX, 2, L"tip A2", 2, L"colA", hostCell(2, 0, 100)},
        // The same text in another row is another tool.
        {kRowX, 4, L"tip A2", 4, L"colA", hostCell(4, 0, 100)},
        {kRowX, 7, nullptr, 0, nullptr, CRect()},
    };
    for (const auto& m : kMoves) {
        SCOPED_TRACE(testing::Message() << "x " << m.x << " row " << m.row);
        Mouse(WM_MOUSEMOVE, m.x, RowY(m.row));
        if (m.text == nullptr) {
            EXPECT_FALSE(tip->IsShowing());
            continue;
        }
        ASSERT_TRUE(tip->IsShowing());
        EXPECT_EQ(tip->GetCurrentText(), SStringW(m.text));
        // The tool is identified by the cell's window handle, which is how equal texts in rows 2
        // and 4 are told apart.
        EXPECT_EQ(tip->GetCurrentId().swnd, cell(m.tipRow, m.owner)->GetSwnd());
        EXPECT_EQ(tip->GetCurrentRect(), m.rc);
    }
    // Off the list the tip goes.
    Mouse(WM_MOUSEMOVE, kRowX, RowY(2));
    // Still inside the 400 by 400 host, but outside the list.
    Mouse(WM_MOUSEMOVE, 300, 300);
    EXPECT_FALSE(tip->IsShowing());
}

TEST_F(MCListViewExTest, TheCursorIsTheCapturedElseTheHoveredRowWidgetsElseTheLists) {
    Open();
    for (int row = 0; row < lv->GetVisibleItemCount(); ++row) {
        lv->GetItemPanel(row)->FindChildByName(L"colA")->SetAttribute(L"cursor", L"hand");
    }
    ASSERT_NE(host->RenderBackBuffer(), nullptr);  // the cells are laid out under their columns
    auto* presenter = dynamic_cast<SOffscreenPresenter*>(host->GetPresenter());
    ASSERT_NE(presenter, nullptr);
    // Loading a system cursor twice yields the same shared handle, so comparing handles is enough.
    auto cursorIs = [&](LPCWSTR id) { return presenter->GetCursor() == LoadCursorW(nullptr, id); };
    const struct {
        int x, y;
        LPCWSTR want;
    } kMoves[] = {
        {kRowX, RowY(1), IDC_HAND}, {140, RowY(1), IDC_ARROW}, {kRowX, RowY(3), IDC_HAND},
        {1, RowY(3), IDC_ARROW},  // the row's edge, left of its cell
        {kRowX, 10, IDC_ARROW},   // the header
    };
    for (const auto& m : kMoves) {
        SCOPED_TRACE(testing::Message() << m.x << "," << m.y);
        Mouse(WM_MOUSEMOVE, m.x, m.y);
        EXPECT_TRUE(cursorIs(m.want));
    }
    // The row widget that took the press keeps its hand while the pointer is over another.
    Press(kRowX, RowY(2));
    // The pointer is now over colB, which has no cursor of its own; colA keeps deciding while it
    // holds the capture.
    Mouse(WM_MOUSEMOVE, 140, RowY(2), MK_LBUTTON);
    EXPECT_TRUE(cursorIs(IDC_HAND));
    Mouse(WM_LBUTTONUP, 140, RowY(2));
    // The arrow is checked after a further move, one pixel on, once the release has ended the
    // capture.
    Mouse(WM_MOUSEMOVE, 141, RowY(2));
    EXPECT_TRUE(cursorIs(IDC_ARROW));
    // The list's own cursor where its row widget has none.
    lv->SetAttribute(L"cursor", L"size_ns");
    Mouse(WM_MOUSEMOVE, 140, RowY(3));
    EXPECT_TRUE(cursorIs(IDC_SIZENS));
}
