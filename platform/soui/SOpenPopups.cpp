#include "SOpenPopups.h"

#include <algorithm>
#include <functional>
#include <vector>

namespace SOUI {

namespace {

// Open popups of this thread, oldest first.
thread_local std::vector<IOpenPopup*> t_popups;

// Ends the popups `which` picks, newest first. Over a copy: ending one may end or open others.
void CancelWhere(const std::function<bool(const IOpenPopup&)>& which) {
    const std::vector<IOpenPopup*> popups = t_popups;
    for (auto it = popups.rbegin(); it != popups.rend(); ++it) {
        IOpenPopup* popup = *it;
        if (std::find(t_popups.begin(), t_popups.end(), popup) == t_popups.end()) continue;
        if (!which(*popup)) continue;
        SOpenPopups::Remove(popup);
        popup->CancelPopup();
    }
}

}  // namespace

void SOpenPopups::Add(IOpenPopup* popup) {
    if (popup == nullptr || std::find(t_popups.begin(), t_popups.end(), popup) != t_popups.end()) return;
    t_popups.push_back(popup);
}

void SOpenPopups::Remove(IOpenPopup* popup) { std::erase(t_popups, popup); }

bool SOpenPopups::IsEmpty() { return t_popups.empty(); }

void SOpenPopups::CancelAll() {
    CancelWhere([](const IOpenPopup&) { return true; });
}

void SOpenPopups::CancelOwnedBy(HWND owner) {
    if (owner == nullptr) return;
    CancelWhere([owner](const IOpenPopup& p) { return p.GetPopupOwner() == owner; });
}

void SOpenPopups::CancelAllBut(HWND active) {
    CancelWhere([active](const IOpenPopup& p) { return p.GetPopupOwner() != active; });
}

}  // namespace SOUI
