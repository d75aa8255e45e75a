/*
 * Checks the combo's behaviour: its XML attributes, popup geometry, events, keys, wheel and scale,
 * on a fixed screen of 800 x 600. Make builds a combo from XML alone for checks of state and
 * geometry, while Open puts one into a shown host, which opening the popup needs. Input and Click
 * pass messages through the loop's filters before dispatching them, because the open popup is
 * closed and steered by messages sent to its owner. RecordSelectionEvents writes the combo's two
 * selection events into the shared `log`, whose order the tests compare.
 */
#include "SComboBoxEx.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include <pugixml.hpp>

#include "KitTestApp.h"
#include "SEventSlot.h"
#include "SHostMsgIds.h"
#include "SHostWnd.h"
#include "ScopedScreen.h"
#include "WindowTextFit.h"

using namespace SOUI;
using testing_support::ScopedScreen;

namespace {

// One 800 x 600 monitor whose bottom 40 pixels are a panel.
std::vector<win32::MonitorDesc> SmallScreen() { return {win32::MonitorDesc{{0, 0, 800, 600}, {0, 0, 800, 560}, 96, true}}; }

// Item i gets the text "item i", the icon index i and the data 100 + i. A count of 0 gives an
// empty element.
std::string Items(int count) {
    std::string xml = "<items>";
    for (int i = 0; i < count; ++i) {
        xml += "<item text='item " + std::to_string(i) + "' icon='" + std::to_string(i) + "' data='" +
               std::to_string(100 + i) + "'/>";
    }
    return xml + "</items>";
}

// A combo at (10, 10), 150 x 28, whose list items are 28 high inside margins of 2.
std::string ComboXml(const std::string& attrs, int items, const std::string& listAttrs = "") {
    // `attrs` go to the combo and `listAttrs` to its list. With n items the list needs n * 28 + 4
    // pixels, the number the expected heights below are built on.
    return "<comboboxEx name='cb' pos='10,10' size='150,28' " + attrs + "><listStyle itemHeight='28' margin='2,2,2,2' " +
           listAttrs + "/>" + Items(items) + "</comboboxEx>";
}

class ComboBoxExTest : public ::testing::Test {
protected:
    // Hosts `comboXml` in a 300 x 200 window at (x, y) on the screen.
    void Open(const std::string& comboXml, int x = 100, int y = 100) {
        // The layout is written anew on each call, so a test may open several combos in turn.
        // `combo` belongs to `host` and is valid only until the host is reset or replaced.
        kit.AddXml("layout", "main", "<SOUI width='300' height='200'><root>" + comboXml + "</root></SOUI>");
        host = std::make_unique<SHostWnd>(L"LAYOUT:main");
        ASSERT_NE(host->Create(nullptr, WS_POPUP, 0, x, y, 300, 200), nullptr);
        host->ShowWindow(SW_SHOWNORMAL);
        combo = host->FindChildByName2<SComboBoxEx>(L"cb");
        ASSERT_NE(combo, nullptr);
        ASSERT_NE(combo->GetListBox(), nullptr);
    }
    // A combo made from XML alone, without a host.
    std::unique_ptr<SComboBoxEx> Make(const std::string& xml) {
        // The combo comes from the application's factory by its class name, as a layout would
        // create it, and the caller owns it. With no host behind it, it has a size only after
        // Move.
        std::unique_ptr<SComboBoxEx> cb(static_cast<SComboBoxEx*>(kit.App().CreateWindowByName(L"comboboxEx")));
        pugi::xml_document doc;
        EXPECT_TRUE(doc.load_string(xml.c_str()));
        cb->InitFromXml(doc.document_element());
        return cb;
    }
    // A message as a running loop handles it: the loop's filters first, then dispatched.
    void Input(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
        MSG m{hwnd, msg, wParam, lParam, GetTickCount(), POINT{0, 0}};
        // A message eaten by a filter must not be dispatched as well, or the press that closes a
        // popup would also reach the box below it. Whatever was posted is handled before the
        // return, so a check right after sees the final state.
        if (!kit.App().GetMsgLoop()->PreTranslateMessage(&m)) DispatchMessageW(&m);
        win32::PumpPending();
    }
    void Click(HWND hwnd, int x, int y) {
        // The move comes before the press, as with a real pointer, so the item under it is already
        // the hovered one.
        Input(hwnd, WM_MOUSEMOVE, 0, MAKELPARAM(x, y));
        Input(hwnd, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(x, y));
        Input(hwnd, WM_LBUTTONUP, 0, MAKELPARAM(x, y));
    }
    void RecordSelectionEvents() {
        // The entries hold both the index the event carries and the selection at that moment,
        // which shows that the selection has already changed when the handlers run. The
        // subscriptions belong to the current combo, so each new Open needs this call again.
        combo->SubscribeEvent(EVT_CB_SELCHANGE, FunctorSlot([this](EventArgs* e) {
                                  const auto* evt = static_cast<EventCBSelChange*>(e);
                                  log.push_back("19000 sel " + std::to_string(evt->nCurSel) + " cur " +
                                                std::to_string(combo->GetCurSel()));
                                  return true;
                              }));
        combo->SubscribeEvent(EVT_CB_SELCHANGING, FunctorSlot([this](EventArgs* e) {
                                  const auto* evt = static_cast<EventCBSelChanging*>(e);
                                  // " open" is added while the popup is still there, so an event
                                  // fired after closing would give a different entry.
                                  log.push_back("10001010 " + std::to_string(evt->nOldSel) + "->" +
                                                std::to_string(evt->nNewSel) + " cur " +
                                                std::to_string(combo->GetCurSel()) + (combo->IsDropped() ? " open" : ""));
                                  return true;
                              }));
    }
    static CRect WindowRectOf(HWND hwnd) {
        CRect rc;
        GetWindowRect(hwnd, &rc);
        return rc;
    }

    // The first member, so the small screen is in place before the kit and the windows exist, and
    // goes away after them.
    ScopedScreen screen{SmallScreen()};
    uikit_testing::KitTestApp kit;
    std::unique_ptr<SHostWnd> host;
    SComboBoxEx* combo = nullptr;
    std::vector<std::string> log;
};

}  // namespace

TEST_F(ComboBoxExTest, ConstructorDefaultsAndClassChain) {
    const std::unique_ptr<SComboBoxEx> cb = Make("<comboboxEx/>");
    // A negative height stands for "as high as the items need"; there is no upper limit then.
    EXPECT_LT(cb->GetDropHeight(), 0);  // fits the items
    EXPECT_FALSE(cb->CanWheel());
    EXPECT_TRUE(cb->GetEventSet()->isEventPresent(EVT_CB_SELCHANGE));
    EXPECT_EQ(cb->GetEventSet()->GetEventID(L"on_combobox_sel_changing"), 10001010);
    EXPECT_EQ(cb->GetEventSet()->GetEventID(L"on_listbox_sel_changed"), 12001);
    EXPECT_STREQ(cb->GetObjectClass(), L"comboboxEx");
    for (const wchar_t* cls : {L"comboboxEx", L"combobase", L"window"}) EXPECT_TRUE(cb->IsClass(cls)) << cls;
    // Class names are compared case-sensitively here, although a layout tag may be written in any
    // case.
    EXPECT_FALSE(cb->IsClass(L"comboboxex"));
    ASSERT_NE(cb->GetListBox(), nullptr);
    EXPECT_EQ(cb->GetListBox()->GetID(), SComboBase::kListBoxId);
    EXPECT_TRUE(cb->GetListBox()->IsHotTrack());
    // The list exists from the start, but it stays hidden until the popup opens.
    EXPECT_FALSE(cb->GetListBox()->IsVisible());
    EventCBSelChanging evt(cb.get());
    EXPECT_TRUE(evt.IsClass(L"on_combobox_sel_changing"));
    EXPECT_TRUE(evt.IsClass(L"eventargs"));
    EXPECT_FALSE(evt.IsClass(L"on_combobox_sel_change"));
}

TEST_F(ComboBoxExTest, ItemsComeFromTheElementAndCurSelSelectsOne) {
    const std::unique_ptr<SComboBoxEx> cb =
        Make("<comboboxEx curSel='2'><items><item text='a'/><item text='b' icon='4' data='9'/><item text='c'/></items></comboboxEx>");
    ASSERT_EQ(cb->GetCount(), 3);
    EXPECT_EQ(cb->GetCurSel(), 2);
    EXPECT_EQ(cb->GetLBText(1), L"b");
    EXPECT_EQ(cb->GetListBox()->GetItemImage(0), 0);  // icon index defaults to 0
    EXPECT_EQ(cb->GetListBox()->GetItemImage(1), 4);
    EXPECT_EQ(cb->GetListBox()->GetItemData(1), 9);
    // An index past the end or below zero gives an empty text.
    EXPECT_EQ(cb->GetLBText(3), L"");
    EXPECT_EQ(cb->GetLBText(-1), L"");
}

TEST_F(ComboBoxExTest, AListStyleOfAnotherClassLeavesNoListBox) {
    const struct {
        const char* wndclass;
        bool list;
    } kCases[] = {{"listboxEx", true}, {"ListBoxEx", true}, {"listbox", false}, {"window", false}, {"nosuchclass", false}};
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.wndclass);
        const std::unique_ptr<SComboBoxEx> cb =
            Make(std::string("<comboboxEx><LISTSTYLE wndclass='") + c.wndclass + "' itemHeight='30'/>" + Items(2) + "</comboboxEx>");
        // Only a list of the extended class is accepted. Its name may be written in any case, but
        // a plain "listbox" is refused just like an unknown class.
        EXPECT_EQ(cb->GetListBox() != nullptr, c.list);
        // Without a list there is nowhere to put the items, so the count is 0 although the XML has
        // two.
        EXPECT_EQ(cb->GetCount(), c.list ? 2 : 0);
        if (c.list) { EXPECT_EQ(cb->GetListBox()->GetItemHeight(), 30); }  // "listStyle" in any case
    }
}

TEST_F(ComboBoxExTest, DropHeightFitsTheItemsUpToTheLimit) {
    const struct {
        const char* attrs;
        int items;
        int height;
    } kCases[] = {
        {"dropHeight='216'", 10, 216},  // 10 x 28 + 4 = 284, capped
        {"dropHeight='216'", 3, 88},    // 3 x 28 + 4
        {"", 10, 284},                  // the default fits
        {"dropHeight='-1'", 3, 88},
        {"dropHeight='216'", 0, 216},   // nothing to fit: the limit
        {"", 0, 4},                     // nothing to fit and no limit: the margins, not a negative height
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(testing::Message() << c.attrs << " items " << c.items);
        const std::unique_ptr<SComboBoxEx> cb = Make(ComboXml(c.attrs, c.items));
        // The height covers the items and the list's margins but not the popup's frame, which the
        // caller adds.
        EXPECT_EQ(cb->GetListBoxHeight(), c.height);
    }
}

TEST_F(ComboBoxExTest, APickInTheDropDownFiresSelChangeThenSelChangingAndCloses) {
    Open(ComboXml("curSel='1'", 5));
    RecordSelectionEvents();
    combo->DropDown();
    ASSERT_TRUE(combo->IsDropped());
    // The handle is kept because the popup's window is destroyed by the pick, and the test asks
    // about it afterwards.
    const HWND drop = combo->GetDropDownWnd()->GetHwnd();
    SListBoxEx* list = combo->GetListBox();
    EXPECT_TRUE(list->IsVisible());
    // While the popup is open the list is a child of the popup's root and has its focus; closing
    // takes it out again, as the last checks of this test show.
    EXPECT_EQ(list->GetParent(), combo->GetDropDownWnd()->GetRoot());
    EXPECT_EQ(combo->GetDropDownWnd()->GetFocus(), list->GetSwnd());
    // Inside the kit's popup frame: a one-pixel border, four more pixels above and below.
    EXPECT_EQ(list->GetWindowRect(), CRect(1, 5, 154 - 1, 5 + 5 * 28 + 4));
    // The middle of item 3: the frame's 5, the margin of 2, three rows of 28 and half a row give y
    // = 105, in the row 91..119.
    Input(drop, WM_MOUSEMOVE, 0, MAKELPARAM(40, 5 + 2 + 3 * 28 + 14));
    EXPECT_EQ(list->GetHoverItem(), 3);
    EXPECT_EQ(list->GetToolTipText(), L"item 3");
    Input(drop, WM_MOUSEMOVE, 0, MAKELPARAM(40, 5 + 2 + 1 * 28 + 14));  // the tip follows the item
    EXPECT_EQ(list->GetToolTipText(), L"item 1");
    Input(drop, WM_MOUSEMOVE, 0, MAKELPARAM(40, 5 + 2 + 3 * 28 + 14));
    EXPECT_TRUE(log.empty());  // hovering selects nothing
    // The press and release on item 3 produce both events in this order, with the selection
    // already at 3 in each.
    Click(drop, 40, 5 + 2 + 3 * 28 + 14);
    // Both while the drop-down is still open; the release's click command closes it after them.
    const std::vector<std::string> want = {"19000 sel 3 cur 3", "10001010 1->3 cur 3 open"};
    EXPECT_EQ(log, want);
    EXPECT_FALSE(combo->IsDropped());
    EXPECT_FALSE(IsWindow(drop));
    // The list outlives the popup: it is hidden, has no parent and is back in the combo's
    // container. Its hovered item is cleared, so the next opening does not start with an old one.
    EXPECT_EQ(list->GetParent(), nullptr);
    EXPECT_FALSE(list->IsVisible());
    EXPECT_EQ(list->GetContainer(), combo->GetContainer());
    EXPECT_EQ(list->GetHoverItem(), -1);
}

TEST_F(ComboBoxExTest, SetCurSelFiresSelChangeOnlyAndRejectsIndexesOutside) {
    Open(ComboXml("", 3));
    RecordSelectionEvents();
    // A selection set by code announces only the first of the two events; the second is for
    // changes made in the open list. The refused calls change neither the selection nor the log.
    EXPECT_TRUE(combo->SetCurSel(2));
    EXPECT_FALSE(combo->SetCurSel(3));
    EXPECT_FALSE(combo->SetCurSel(-2));
    const std::vector<std::string> want = {"19000 sel 2 cur 2"};
    EXPECT_EQ(log, want);
    EXPECT_EQ(combo->GetCurSel(), 2);
}

TEST_F(ComboBoxExTest, ListEventsReachTheCombosSubscribersWhileClosed) {
    Open(ComboXml("", 3));
    RecordSelectionEvents();
    int changed = 0;
    combo->SubscribeEvent(EVT_LB_SELCHANGED, FunctorSlot([&changed](EventArgs*) {
                              ++changed;
                              return true;
                          }));
    // While the combo is closed, the list's own event is passed on to subscribers of the combo,
    // and the combo's two events stay silent.
    combo->GetListBox()->SetCurSel(1, TRUE);
    EXPECT_EQ(changed, 1);
    EXPECT_TRUE(log.empty());
    combo->DropDown();
    combo->GetListBox()->SetCurSel(2, TRUE);  // open: the combo's own events instead
    // `changed` stays at 1: with the popup open the list's event is not passed on, but turned into
    // the combo's pair.
    EXPECT_EQ(changed, 1);
    const std::vector<std::string> want = {"19000 sel 2 cur 2", "10001010 1->2 cur 2 open"};
    EXPECT_EQ(log, want);
}

TEST_F(ComboBoxExTest, TheDropDownOpensBelowOrAboveWithTheGapOnTheBoxSide) {
    // The box is at host (10, 10), 150 x 28; three items need 88 pixels and the kit's popup
    // frame 1 + 4 above and below them, 98 in all; the work area ends at 560.
    const int kFrame = 2 * (1 + 4);
    const struct {
        int hostY;
        bool below;
        CRect popup;
    } kCases[] = {
        {100, true, CRect(111, 142, 265, 240)},   // box 110..138: 138 + 4
        {424, true, CRect(111, 466, 265, 564)},   // box 434..462: 462 + 98 just fits
        {425, false, CRect(111, 333, 265, 431)},  // box 435..463: one pixel short, above, 435 - 4
        {450, false, CRect(111, 358, 265, 456)},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.hostY);
        // The box's left edge is at 100 + 10 on the screen. The list's margin of 2 moves the popup
        // left and the offset of 3 moves it right, so it begins at 111; its width of 150 + 4 ends
        // it at 265.
        Open(ComboXml("dropDwonOffsetX='3' dropDwonOffsetY='4'", 3), 100, c.hostY);
        CRect rc;
        // The choice of side ignores the vertical offset. At hostY 424 the box ends at 462 and 462
        // + 98 = 560 just fits, so the popup opens below, although the gap of 4 then takes it to
        // 564. One pixel lower it opens above, ending at 435 - 4 = 431.
        const bool below = combo->CalcPopupRect(combo->GetListBoxHeight() + kFrame, rc);
        EXPECT_EQ(below, c.below);
        EXPECT_EQ(rc, c.popup);
        combo->DropDown();
        ASSERT_TRUE(combo->IsDropped());
        // The opened window must have the very rectangle that was calculated, so the height passed
        // in above has to include the frame.
        EXPECT_EQ(WindowRectOf(combo->GetDropDownWnd()->GetHwnd()), c.popup);
        combo->CloseUp();
        // Destroys this round's windows before the next Open; `combo` is invalid from here until
        // then.
        host.reset();
    }
}

TEST_F(ComboBoxExTest, DropDownWidthFollowsMinimumWidthAndWrapContent) {
    const std::string longText(40, 'w');
    const struct {
        const char* attrs;
        bool longItem;
        int extra;  // beyond the list's desired width (-1: use `width`)
        int width;
    } kCases[] = {
        {"", false, -1, 154},                              // box 150 + margins 2 + 2
        {"dropDwonMinWidth='-1'", true, -1, 154},          // the default never widens
        {"dropDwonMinWidth='0'", true, -1, 154},
        {"dropDwonMinWidth='100'", false, -1, 154},        // narrower than the box: no change
        {"dropDwonMinWidth='200'", false, -1, 204},
        {"dropDwonWrapContent='1'", false, -1, 154},       // short items: the box is wide enough
        {"dropDwonWrapContent='1'", true, 4, 0},           // long item: its width, then the margins
        {"dropDwonWrapContent='FALSE'", true, -1, 154},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.attrs);
        std::string xml = ComboXml(c.attrs, 2);
        // The text of the second item becomes 40 letters wide. The six characters replaced are the
        // first "item 1" in the XML, which is that item's text.
        if (c.longItem) xml.replace(xml.find("item 1"), 6, longText);
        const std::unique_ptr<SComboBoxEx> cb = Make(xml);
        // Gives the box its place and width of 150 directly, since there is no host to lay it out.
        cb->Move(CRect(10, 10, 160, 38));
        CRect rc;
        // The height of 60 plays no part in the checks; only the left edge and the width are
        // compared.
        cb->CalcPopupRect(60, rc);
        // The width of the long item depends on the font, so it is taken from the list itself, and
        // the margins of 2 + 2 are added. The other rows have fixed numbers: a minimum of 200
        // gives 204.
        const int want = c.extra >= 0 ? cb->GetListBox()->GetDesiredSize(-1, -1).cx + c.extra : c.width;
        EXPECT_EQ(rc.Width(), want);
        EXPECT_EQ(rc.left, 8);  // the left margin grows it leftwards
    }
    const std::unique_ptr<SComboBoxEx> cb = Make(ComboXml("", 1));
    // If the long text fitted into 150 pixels, the rows with a long item would pass without
    // testing anything.
    EXPECT_GT(MeasureWindowText(cb->GetListBox(), SStringW(std::wstring(40, L'w'))).cx, 150);  // the case above is real
}

TEST_F(ComboBoxExTest, TextRectLeavesRoomForIconOffsetsAndSpacing) {
    const std::unique_ptr<SComboBoxEx> cb = Make(
        "<comboboxEx x-offset='5' y-offset='3' spacing='7' autoFitDropBtn='1'><listStyle/></comboboxEx>");
    cb->Move(CRect(0, 0, 200, 30));
    const CRect base(0, 0, 170, 30);  // a square button of the box's height at the right
    EXPECT_EQ(cb->GetDropBtnRect(), CRect(170, 0, 200, 30));
    // The two offsets move only the left and top edges, and the spacing is kept free before the
    // button: 5, 3, 170 - 7 = 163 and 30. No icon skin is set, so no room is taken for an icon.
    EXPECT_EQ(cb->GetTextRect(), CRect(base.left + 5, base.top + 3, base.right - 7, base.bottom));
}

TEST_F(ComboBoxExTest, ALayoutTagInAnyCaseMakesTheProgramsCombo) {
    Open("<ComboBoxEx name='cb' pos='10,10' size='150,28'><items><item text='a'/></items></ComboBoxEx>");
    // The tag's spelling does not matter, but the object reports its class name in the one fixed
    // form.
    EXPECT_STREQ(combo->GetObjectClass(), L"comboboxEx");
    EXPECT_NE(dynamic_cast<SComboBoxEx*>(host->FindChildByName(L"cb")), nullptr);
}

TEST_F(ComboBoxExTest, ThePressThatClosesTheDropDownDoesNotOpenItAgain) {
    const struct {
        const char* what;
        UINT msg;
        WPARAM wParam;
        LPARAM lParam;
        bool toDropDown;
    } kCases[] = {
        {"Esc", WM_KEYDOWN, VK_ESCAPE, 1, false},
        {"press on the box", WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(50, 20), false},
        {"press elsewhere", WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(250, 150), false},
        {"the drop-down's hold on the input broken", UM_HOST_HOLDLOST, 0, 0, true},
    };
    // One combo serves all rows, so every row also proves that the popup opens again after the way
    // of closing before it.
    Open(ComboXml("curSel='0'", 3));
    RecordSelectionEvents();
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.what);
        combo->DropDown();
        ASSERT_TRUE(combo->IsDropped());
        const HWND drop = combo->GetDropDownWnd()->GetHwnd();
        // Keys and presses go to the owner's window, where the popup has to notice them through
        // the loop's filters; only the lost hold is sent to the popup itself.
        Input(c.toDropDown ? drop : host->GetHwnd(), c.msg, c.wParam, c.lParam);
        EXPECT_FALSE(combo->IsDropped());
        EXPECT_FALSE(IsWindow(drop));
        EXPECT_EQ(combo->GetListBox()->GetParent(), nullptr);
    }
    // None of these ways of closing counts as a pick: the selection stays at 0 and no event is
    // logged.
    EXPECT_EQ(combo->GetCurSel(), 0);
    EXPECT_TRUE(log.empty());
    // The counterpart of the second row: the same point on the box closes an open popup and opens
    // a closed one.
    Click(host->GetHwnd(), 50, 20);  // closed, a press on the box opens it
    EXPECT_TRUE(combo->IsDropped());
}

TEST_F(ComboBoxExTest, ListKeysTypedInTheOwnerMoveTheOpenListAndEnterClosesIt) {
    Open(ComboXml("curSel='0'", 3));
    RecordSelectionEvents();
    combo->DropDown();
    // The key is sent to the owner's window, yet it moves the open list. Each step selects at once
    // and fires both events, so two steps from 0 give two pairs.
    Input(host->GetHwnd(), WM_KEYDOWN, VK_DOWN, 1);
    Input(host->GetHwnd(), WM_KEYDOWN, VK_DOWN, 1);
    EXPECT_EQ(combo->GetCurSel(), 2);
    EXPECT_TRUE(combo->IsDropped());
    // Return only closes the popup. The item was already selected by the arrow keys, so no further
    // pair is logged.
    Input(host->GetHwnd(), WM_KEYDOWN, VK_RETURN, 1);
    EXPECT_FALSE(combo->IsDropped());
    const std::vector<std::string> want = {"19000 sel 1 cur 1", "10001010 0->1 cur 1 open", "19000 sel 2 cur 2",
                                           "10001010 1->2 cur 2 open"};
    EXPECT_EQ(log, want);
}

TEST_F(ComboBoxExTest, ClosedKeysAndTheWheelStepTheSelection) {
    const struct {
        const char* attrs;
        UINT msg;
        WPARAM wParam;
        int sel;
    } kCases[] = {
        {"", WM_KEYDOWN, VK_DOWN, 2},
        {"", WM_KEYDOWN, VK_UP, 0},
        {"", WM_MOUSEWHEEL, MAKEWPARAM(0, -WHEEL_DELTA), 1},  // the wheel is off by default
        {"canWheel='1'", WM_MOUSEWHEEL, MAKEWPARAM(0, -WHEEL_DELTA), 2},
        {"canWheel='1'", WM_MOUSEWHEEL, MAKEWPARAM(0, WHEEL_DELTA), 0},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(testing::Message() << c.attrs << " " << c.msg << " " << c.wParam);
        Open(ComboXml(std::string("curSel='1' ") + c.attrs, 3));
        RecordSelectionEvents();
        // `log` belongs to the fixture and still holds the entries of the row before.
        log.clear();
        // Sent straight to the combo, past the host and the loop's filters. Turning the wheel down
        // steps forward like VK_DOWN, turning it up steps back.
        combo->SSendMessage(c.msg, c.wParam, MAKELPARAM(50, 20));
        EXPECT_EQ(combo->GetCurSel(), c.sel);
        // A row that ends at the starting index 1 must log nothing; the others log one entry,
        // because a closed combo fires only the first of the two events.
        EXPECT_EQ(log.size(), c.sel == 1 ? 0u : 1u);  // 19000 only
        EXPECT_FALSE(combo->IsDropped());
        host.reset();
    }
}

TEST_F(ComboBoxExTest, AnEditableComboShowsThePickInItsEditWithoutEditEvents) {
    // With dropDown='0' the combo has an edit in place of the painted text.
    Open(ComboXml("dropDown='0'", 3));
    SWindow* edit = combo->GetEditWnd();
    ASSERT_NE(edit, nullptr);
    EXPECT_TRUE(edit->IsClass(L"edit"));
    int editEvents = 0;
    edit->GetEventSet()->subscribeEvent(L"on_richedit_notify", FunctorSlot([&editEvents](EventArgs*) {
                                            ++editEvents;
                                            return true;
                                        }));
    EXPECT_TRUE(combo->SetCurSel(2));
    EXPECT_EQ(edit->GetWindowText(), L"item 2");
    // The combo writes the text with the edit's events muted, so that its own write is not taken
    // for typing. The next check makes sure that the muting is undone.
    EXPECT_EQ(editEvents, 0);
    EXPECT_FALSE(edit->GetEventSet()->isMuted());
    // The edit ends where the button begins, so the two clicks below hit different parts of the
    // box: x = 30 the edit, x = 150 the button.
    EXPECT_EQ(edit->GetWindowRect().right, combo->GetDropBtnRect().left);
    Click(host->GetHwnd(), 30, 20);  // on the edit: stays closed
    EXPECT_FALSE(combo->IsDropped());
    Click(host->GetHwnd(), 150, 20);  // on the button
    EXPECT_TRUE(combo->IsDropped());
}

TEST_F(ComboBoxExTest, TheDropdownStyleDressesTheDropDownWindow) {
    std::string xml = ComboXml("", 2);
    // The style element is put in front of the list's, as a child of the combo.
    xml.insert(xml.find("<listStyle"), "<dropdownStyle colorBkgnd='#123456'/>");
    Open(xml);
    combo->DropDown();
    ASSERT_TRUE(combo->IsDropped());
    COLORREF cr = 0;
    // The colour is read back from the popup's root, which shows that the style is applied to that
    // window and not to the box.
    ASSERT_TRUE(combo->GetDropDownWnd()->GetRoot()->GetColorAttr(L"colorbkgnd", &cr));
    EXPECT_EQ(cr, RGBA(0x12, 0x34, 0x56, 0xFF));
}

TEST_F(ComboBoxExTest, TheDropDownKeepsTheBoxsScale) {
    Open(ComboXml("", 3));
    // Scales the owner to 150 percent before the popup exists, so the popup has to take the scale
    // over when it is created.
    host->GetRoot()->SSendMessage(UM_SETSCALE, 150);
    combo->DropDown();
    ASSERT_TRUE(combo->IsDropped());
    SDropDownWnd* drop = combo->GetDropDownWnd();
    EXPECT_EQ(drop->GetRoot()->GetScale(), 150);
    EXPECT_EQ(combo->GetListBox()->GetScale(), 150);
    // 28 * 1.5 = 42.
    EXPECT_EQ(combo->GetListBox()->GetItemHeight(), 42);
    // Three items of 42 in margins of 3, in the frame: a border of 2, padding of 8 above and below.
    EXPECT_EQ(WindowRectOf(drop->GetHwnd()).Height(), 3 * 42 + 3 + 3 + 2 * 8);
    // The list begins below the scaled border of 2 and the scaled padding of 4 * 1.5 = 6.
    EXPECT_EQ(combo->GetListBox()->GetWindowRect().top, 8);
}
