#pragma once
// A list view's selection events written down as "changing OLD->NEW" and "changed OLD->NEW";
// while `cancel` is set, every change is cancelled. For list fixtures to derive from. Header
// only: the support library does not link the kit.

#include <string>
#include <vector>

#include "SEventSlot.h"
#include "SEvents.h"
#include "SWindow.h"

namespace testing_support {

class SelChangeLog {
public:
    void WatchSelection(SOUI::SWindow& list) {
        list.SubscribeEvent(SOUI::EVT_LV_SELCHANGING, SOUI::Subscriber(&SelChangeLog::OnSelChanging, this));
        list.SubscribeEvent(SOUI::EVT_LV_SELCHANGED, SOUI::Subscriber(&SelChangeLog::OnSelChanged, this));
    }

    std::vector<std::string> log;
    bool cancel = false;

private:
    static std::string Change(int from, int to) { return std::to_string(from) + "->" + std::to_string(to); }
    bool OnSelChanging(SOUI::EventArgs* e) {
        auto* evt = static_cast<SOUI::EventLVSelChanging*>(e);
        log.push_back("changing " + Change(evt->iOldSel, evt->iNewSel));
        evt->bCancel = cancel ? TRUE : FALSE;
        return true;
    }
    bool OnSelChanged(SOUI::EventArgs* e) {
        const auto* evt = static_cast<const SOUI::EventLVSelChanged*>(e);
        log.push_back("changed " + Change(evt->iOldSel, evt->iNewSel));
        return true;
    }
};

}  // namespace testing_support
