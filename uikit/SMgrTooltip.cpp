#include "SMgrTooltip.h"

#include <memory>

#include "STooltipCmn.h"

namespace SOUI {

namespace {

// The tooltip as a window object; null for a tooltip that is no window.
const CSimpleWnd* AsWindow(IToolTip* tip) { return dynamic_cast<const CSimpleWnd*>(tip); }

}  // namespace

SMgrTooltip::SMgrTooltip() {
    auto tip = std::make_unique<STooltipCmn>();
    if (!tip->CreateTipWindow()) return;  // no default tooltip: controls without their own show none
    const HWND hwnd = tip->GetHwnd();
    m_tips[0] = Entry{tip.release(), hwnd};  // the window owns it now
}

SMgrTooltip::~SMgrTooltip() {
    const auto it = m_tips.find(0);
    if (it != m_tips.end() && ::IsWindow(it->second.hwnd)) ::DestroyWindow(it->second.hwnd);
    m_tips.clear();
}

void SMgrTooltip::SetToolTip(SWindow* control, IToolTip* tooltip) {
    if (control == nullptr || tooltip == nullptr || control->GetSwnd() == 0) return;
    const CSimpleWnd* wnd = AsWindow(tooltip);
    // A tooltip window is known by its handle from here on; one without a window shows nothing.
    if (wnd != nullptr && !wnd->IsWindow()) return;
    m_tips[control->GetSwnd()] = Entry{tooltip, wnd != nullptr ? wnd->GetHwnd() : nullptr};
}

template <class F>
bool SMgrTooltip::ForEachLive(F&& f) {
    // Over a copy, each entry checked just before its call: a call may end another's window.
    const std::map<SWND, Entry> tips = m_tips;
    for (const auto& [key, entry] : tips) {
        if (entry.hwnd != nullptr && !::IsWindow(entry.hwnd)) {
            m_tips.erase(key);
            continue;
        }
        if (f(entry.tip)) return true;
    }
    return false;
}

IToolTip* SMgrTooltip::GetToolTipFor(SWND control) const {
    auto it = m_tips.find(control);
    if (it == m_tips.end()) it = m_tips.find(0);
    if (it == m_tips.end()) return nullptr;
    if (it->second.hwnd != nullptr && !::IsWindow(it->second.hwnd)) return nullptr;
    return it->second.tip;
}

IToolTip* SMgrTooltip::GetDefaultToolTip() const { return GetToolTipFor(0); }

BOOL SMgrTooltip::PreTranslateMessage(MSG* pMsg) {
    return ForEachLive([pMsg](IToolTip* tip) { return tip->PreTranslateMessage(pMsg) != FALSE; }) ? TRUE : FALSE;
}

void SMgrTooltip::UpdateTip(const TIPID& id, const CRect& rc, const SStringW& text, int scale) {
    // A control whose tooltip window died falls back to the default one.
    const auto own = m_tips.find(id.swnd);
    if (own != m_tips.end() && own->second.hwnd != nullptr && !::IsWindow(own->second.hwnd)) m_tips.erase(own);
    if (IToolTip* tip = GetToolTipFor(id.swnd)) tip->UpdateTip(id, rc, text, scale);
}

void SMgrTooltip::ClearTip() {
    ForEachLive([](IToolTip* tip) {
        tip->ClearTip();
        return false;
    });
}

void SMgrTooltip::RelayEvent(const MSG* pMsg) {
    ForEachLive([pMsg](IToolTip* tip) {
        tip->RelayEvent(pMsg);
        return false;
    });
}

}  // namespace SOUI
