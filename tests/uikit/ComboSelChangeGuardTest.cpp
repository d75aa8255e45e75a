/*
 * Runs ComboSelChangeGuard first on hand-built events and then as a subscribed handler of a
 * combo's selection event. An index inside the items passes and leaves the selection alone; any
 * other index is refused, and the combo is moved to item 0 if it has one. The kit comes first in
 * each test because the windows are created through its application and are destroyed before it.
 */
#include "ComboSelChangeGuard.h"

#include <gtest/gtest.h>

#include <memory>

#include <pugixml.hpp>

#include "KitTestApp.h"
#include "SComboBoxEx.h"
#include "SEventSlot.h"

using namespace SOUI;

namespace {

// Starts at item 1, so an untouched selection (1) can be told from one moved to the first item
// (0).
std::unique_ptr<SComboBoxEx> ThreeItems(uikit_testing::KitTestApp& kit) {
    std::unique_ptr<SComboBoxEx> cb(static_cast<SComboBoxEx*>(kit.App().CreateWindowByName(L"comboboxEx")));
    pugi::xml_document doc;
    doc.load_string("<comboboxEx curSel='1'><items><item text='a'/><item text='b'/><item text='c'/></items></comboboxEx>");
    cb->InitFromXml(doc.document_element());
    return cb;
}

}  // namespace

TEST(ComboSelChangeGuardTest, AnIndexOutsideTheItemsSelectsTheFirstItem) {
    uikit_testing::KitTestApp kit;
    const struct {
        int index;
        bool pass;
        int selAfter;
    } kCases[] = {{2, true, 1}, {0, true, 1}, {-1, false, 0}, {3, false, 0}, {100, false, 0}};
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.index);
        const std::unique_ptr<SComboBoxEx> cb = ThreeItems(kit);
        EventCBSelChange evt(cb.get());
        // Only the event carries the new index; the combo itself stays at 1. That is why index 2
        // passes and the selection afterwards is still 1.
        evt.nCurSel = c.index;
        EXPECT_EQ(ComboSelChangeGuard(&evt), c.pass);
        EXPECT_EQ(cb->GetCurSel(), c.selAfter);
    }
}

TEST(ComboSelChangeGuardTest, SubscribedItTurnsAClearedSelectionIntoTheFirstItem) {
    uikit_testing::KitTestApp kit;
    const std::unique_ptr<SComboBoxEx> cb = ThreeItems(kit);
    cb->SubscribeEvent(EventCBSelChange::EventName(), FreeFunctionSlot(&ComboSelChangeGuard));
    // SetCurSel still reports success although the handler replaces the cleared selection, so the
    // result has to be read back with GetCurSel.
    EXPECT_TRUE(cb->SetCurSel(-1));
    EXPECT_EQ(cb->GetCurSel(), 0);
    EXPECT_TRUE(cb->SetCurSel(2));
    EXPECT_EQ(cb->GetCurSel(), 2);
}

TEST(ComboSelChangeGuardTest, OtherSendersAndAnEmptyComboChangeNothing) {
    uikit_testing::KitTestApp kit;
    std::unique_ptr<SWindow> plain(kit.App().CreateWindowByName(L"window"));
    EventCBSelChange fromWindow(plain.get());
    fromWindow.nCurSel = -1;
    EXPECT_FALSE(ComboSelChangeGuard(&fromWindow));
    std::unique_ptr<SComboBoxEx> empty(static_cast<SComboBoxEx*>(kit.App().CreateWindowByName(L"comboboxEx")));
    EventCBSelChange evt(empty.get());
    evt.nCurSel = -1;
    EXPECT_FALSE(ComboSelChangeGuard(&evt));  // nothing to select, and no loop
    EXPECT_EQ(empty->GetCurSel(), -1);
}
