/*
 * Checks how events are registered in a set, how slots are subscribed and fired, and how an event
 * travels from a window to its owner. An event must be added before it can be subscribed to, by id
 * or by name. Firing calls the slots and counts those that answer true in `handled`; a muted set
 * calls none. The window tests then show that an event goes on to the owner only while the
 * window's own slots leave it unhandled.
 */
#include "SEventSet.h"

#include <gtest/gtest.h>

#include "KitTestApp.h"
#include "SWindow.h"

using namespace SOUI;
using testing_support::KitTestApp;

namespace {

// Records each call, so a test can check who was called and how often, and gives a settable
// answer, so it can also choose whether the event counts as handled.
class Listener {
public:
    bool OnCmd(EventArgs* e) {
        calls.push_back(e->idFrom);
        return answer;
    }
    // Takes the derived event type and stores the id negated, which tells its calls from those of
    // OnCmd: id 7 is stored as -7 here and as 7 there.
    bool OnCmdTyped(EventCmd* e) {
        calls.push_back(-e->idFrom);
        return answer;
    }
    std::vector<int> calls;
    bool answer = true;
};

// Outlives a single test, so a test that reads it sets it to 0 before firing.
int g_freeCalls = 0;
bool FreeHandler(EventArgs* /*e*/) {
    ++g_freeCalls;
    return false;
}

}  // namespace

TEST(SEventSetTest, EventsAreAddedOnceAndFoundByIdOrName) {
    SEventSet set;
    EXPECT_TRUE(set.AddEvent(10001010, L"on_combobox_sel_changing"));
    EXPECT_FALSE(set.AddEvent(10001010, L"other_name"));
    EXPECT_EQ(set.GetEventID(L"on_combobox_sel_changing"), 10001010);
    // The refused AddEvent left no second name behind; 0 is the answer for an unknown name.
    EXPECT_EQ(set.GetEventID(L"other_name"), 0);
    EXPECT_EQ(set.GetEventID(L"ON_COMBOBOX_SEL_CHANGING"), 0);  // names are exact
    Listener l;
    EXPECT_FALSE(set.subscribeEvent(EVT_CMD, Subscriber(&Listener::OnCmd, &l)));  // not in the set
    EXPECT_FALSE(set.subscribeEvent(L"on_command", Subscriber(&Listener::OnCmd, &l)));
    EXPECT_TRUE(set.subscribeEvent(L"on_combobox_sel_changing", Subscriber(&Listener::OnCmd, &l)));
    EXPECT_TRUE(set.RemoveEvent(10001010));
    EXPECT_FALSE(set.isEventPresent(10001010));
}

// Ids and names are written out as literals, so a change to either in the event declarations fails
// here.
TEST(SEventSetTest, KitEventIdsAndNamesAreTheFixedOnes) {
    const struct {
        int id;
        int want;
        const wchar_t* name;
        const wchar_t* wantName;
    } kCases[] = {
        {EventSwndMouseHover::EventID, 9000, EventSwndMouseHover::EventName(), L"on_mouse_hover"},
        {EventSwndMouseLeave::EventID, 9001, EventSwndMouseLeave::EventName(), L"on_mouse_leave"},
        {EventCmd::EventID, 10000, EventCmd::EventName(), L"on_command"},
        {EventCtxMenu::EventID, 10001, EventCtxMenu::EventName(), L"on_conext_menu"},
        {EventItemPanelClick::EventID, 10007, EventItemPanelClick::EventName(), L"on_itempanel_click"},
        {EventLBSelChanged::EventID, 12001, EventLBSelChanged::EventName(), L"on_listbox_sel_changed"},
        {EventLVSelChanging::EventID, 15100, EventLVSelChanging::EventName(), L"on_listview_select_changing"},
        {EventLVSelChanged::EventID, 15101, EventLVSelChanged::EventName(), L"on_listview_select_changed"},
        {EventHeaderClick::EventID, 18000, EventHeaderClick::EventName(), L"on_header_click"},
        {EventHeaderItemChanging::EventID, 18001, EventHeaderItemChanging::EventName(), L"on_header_item_changing"},
        {EventHeaderItemChanged::EventID, 18002, EventHeaderItemChanged::EventName(), L"on_header_item_changed"},
        {EventHeaderItemSwap::EventID, 18003, EventHeaderItemSwap::EventName(), L"on_header_item_swap"},
        {EventHeaderRelayout::EventID, 18004, EventHeaderRelayout::EventName(), L"on_header_relayout"},
        {EventCBSelChange::EventID, 19000, EventCBSelChange::EventName(), L"on_combobox_sel_change"},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.wantName);
        EXPECT_EQ(c.id, c.want);
        EXPECT_STREQ(c.name, c.wantName);
    }
    // IsClass also accepts the base class name, which lets a handler test for a family of events.
    EventCmd cmd(nullptr);
    EXPECT_TRUE(cmd.IsClass(L"on_command"));
    EXPECT_TRUE(cmd.IsClass(L"eventargs"));
    EXPECT_FALSE(cmd.IsClass(L"window"));
}

TEST(SEventSetTest, TheSameSlotIsSubscribedOnceAndHandledCountsTrueAnswers) {
    SEventSet set;
    set.AddEvent(EVT_CMD, L"on_command");
    Listener a, b;
    b.answer = false;
    // A slot is identified by its object and function together. Subscribing an equal one again
    // still returns true but adds no second call.
    EXPECT_TRUE(set.subscribeEvent(EVT_CMD, Subscriber(&Listener::OnCmd, &a)));
    EXPECT_TRUE(set.subscribeEvent(L"on_command", Subscriber(&Listener::OnCmd, &a)));  // same slot: nothing added
    EXPECT_TRUE(set.subscribeEvent(EVT_CMD, Subscriber(&Listener::OnCmdTyped, &a)));   // another function
    EXPECT_TRUE(set.subscribeEvent(EVT_CMD, Subscriber(&Listener::OnCmd, &b)));        // another object
    EXPECT_TRUE(set.subscribeEvent(EVT_CMD, Subscriber(&FreeHandler)));
    EXPECT_TRUE(set.subscribeEvent(EVT_CMD, Subscriber(&FreeHandler)));
    g_freeCalls = 0;
    EventCmd evt(nullptr);
    evt.idFrom = 7;
    set.FireEvent(evt);
    EXPECT_EQ(a.calls, (std::vector<int>{7, -7}));
    EXPECT_EQ(b.calls, std::vector<int>{7});
    EXPECT_EQ(g_freeCalls, 1);
    // Four slots ran: both functions on `a` answered true, while `b` and FreeHandler answered
    // false, which leaves a count of 2.
    EXPECT_EQ(evt.handled, 2u);

    set.setMutedState(TRUE);
    EventCmd muted(nullptr);
    set.FireEvent(muted);
    EXPECT_EQ(a.calls.size(), 2u);
    EXPECT_EQ(muted.handled, 0u);
    set.setMutedState(FALSE);
    // The second subscription of this slot added nothing, so one removal takes it out and another
    // finds nothing to remove.
    EXPECT_TRUE(set.unsubscribeEvent(EVT_CMD, Subscriber(&Listener::OnCmd, &a)));
    EXPECT_FALSE(set.unsubscribeEvent(EVT_CMD, Subscriber(&Listener::OnCmd, &a)));
}

TEST(SEventSetTest, ASubscriberRemovedDuringFiringIsNotCalled) {
    SEventSet set;
    set.AddEvent(EVT_CMD, L"on_command");
    Listener later;
    set.subscribeEvent(EVT_CMD, FunctorSlot([&](EventArgs*) {
                           // Runs while the set is firing and removes a slot whose turn has not
                           // come yet. FireEvent must therefore notice removals made during its
                           // own loop.
                           set.unsubscribeEvent(EVT_CMD, Subscriber(&Listener::OnCmd, &later));
                           return false;
                       }));
    set.subscribeEvent(EVT_CMD, Subscriber(&Listener::OnCmd, &later));
    EventCmd evt(nullptr);
    set.FireEvent(evt);
    EXPECT_TRUE(later.calls.empty());
}

// The parent has a subscriber that would answer true, so a route through the parent would show up
// in `seen`. The owner must still see id 42, that of the child which fired.
TEST(SEventSetTest, UnhandledEventsGoToTheOwnerAndHandledOnesStop) {
    KitTestApp kit;
    SWindow parent;  // a plain ancestor: skipped
    auto* child = new SWindow;
    parent.InsertChild(child);
    child->SetID(42);
    SWindow owner;
    child->SetOwner(&owner);
    std::vector<std::wstring> seen;
    bool childHandles = false;
    child->SubscribeEvent(L"on_command", FunctorSlot([&](EventArgs*) {
                              seen.push_back(L"child");
                              return childHandles;
                          }));
    owner.SubscribeEvent(EVT_CMD, FunctorSlot([&](EventArgs* e) {
                             seen.push_back(L"owner from " + std::to_wstring(e->idFrom));
                             return true;
                         }));
    parent.SubscribeEvent(EVT_CMD, FunctorSlot([&](EventArgs*) {
                              seen.push_back(L"parent");
                              return true;
                          }));
    // The child's slot answers false here, so the true result comes from the owner.
    EXPECT_TRUE(child->FireCommand());
    EXPECT_EQ(seen, (std::vector<std::wstring>{L"child", L"owner from 42"}));
    seen.clear();
    childHandles = true;
    child->FireCommand();
    EXPECT_EQ(seen, std::vector<std::wstring>{L"child"});

    // Muted: nobody is called and nothing goes on.
    seen.clear();
    child->GetEventSet()->setMutedState(TRUE);
    EXPECT_FALSE(child->FireCommand());
    EXPECT_TRUE(seen.empty());
}

TEST(SEventSetTest, CancelFlagsAreReadByTheFirerAfterTheSubscribers) {
    KitTestApp kit;
    SWindow w;
    EXPECT_FALSE(w.FireCtxMenu(CPoint(1, 2)));
    w.SubscribeEvent(EVT_CTXMENU, FunctorSlot([](EventArgs* e) {
                         auto* m = static_cast<EventCtxMenu*>(e);
                         // The slot returns true for both points and sets the flag only for x = 1.
                         // The result of FireCtxMenu thus follows bCancel, not the slot's answer:
                         // true for (1, 2), false for (3, 2).
                         m->bCancel = m->pt.x == 1;
                         return true;
                     }));
    EXPECT_TRUE(w.FireCtxMenu(CPoint(1, 2)));
    EXPECT_FALSE(w.FireCtxMenu(CPoint(3, 2)));
}
