/*
 * Registers parts by their handles and turns a handle back into a window only when a message is
 * about to be sent. The second FanOut adds the host's answer to the first.
 */
#include "PartWindowList.h"

#include <algorithm>

namespace SOUI {

void PartWindowList::Add(SWindow* part) {
    if (part != nullptr) m_parts.push_back(part->GetSwnd());
}

void PartWindowList::Remove(const SWindow* part) {
    if (part == nullptr) return;
    auto it = std::find(m_parts.begin(), m_parts.end(), part->GetSwnd());
    if (it != m_parts.end()) m_parts.erase(it);
}

bool PartWindowList::Contains(const SWindow* part) const {
    return part != nullptr && std::find(m_parts.begin(), m_parts.end(), part->GetSwnd()) != m_parts.end();
}

bool PartWindowList::FanOut(UINT msg, WPARAM wParam, LPARAM lParam) const {
    // A handler may register or unregister parts: walk a copy and skip the ones that left.
    const std::vector<SWND> parts = m_parts;
    for (SWND swnd : parts) {
        // Searches the live list, not the copy: if the first of three parts removes the second,
        // the third comes next. A part added meanwhile is not in the copy and waits for the next
        // message.
        if (std::find(m_parts.begin(), m_parts.end(), swnd) == m_parts.end()) continue;
        SWindow* part = SWindow::GetWindowFromSwnd(swnd);
        if (part == nullptr) continue;
        BOOL handled = FALSE;
        part->SSendMessage(msg, wParam, lParam, &handled);
        if (handled) return true;
    }
    return false;
}

bool PartWindowList::FanOut(UINT msg, WPARAM wParam, LPARAM lParam, LRESULT& lResult) const {
    // When no part handled the message, lResult keeps the caller's value.
    if (!FanOut(msg, wParam, lParam)) return false;
    lResult = 0;
    return true;
}

}  // namespace SOUI
