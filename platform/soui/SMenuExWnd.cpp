#include "SMenuExWnd.h"

#include "SEvents.h"

namespace SOUI {

SMenuExWnd::SMenuExWnd(const std::vector<SMenuExEntry>& entries, const SMenuExLook& look, int scale,
                       EndHandler onEnd)
    : m_onEnd(std::move(onEnd)) {
    // A popup of the window system: no frame, no taskbar entry, never the active window.
    SetHostAttribute(L"toolWindow", L"1");
    SWindow* root = GetRoot();
    root->SetAttribute(L"layout", L"vbox", TRUE);
    root->SetAttribute(L"minWidth", look.minWidth.toString(), TRUE);
    for (const auto& attr : look.rootAttrs) root->SetAttribute(attr.first, attr.second, TRUE);
    for (const SMenuExEntry& entry : entries) {
        auto* row = new SMenuExItem();
        root->InsertChild(row);
        row->SetSeparator(entry.separator);
        row->SetAttribute(L"width", L"-2", TRUE);
        row->SetAttribute(L"height", (entry.separator ? look.sepHeight : look.itemHeight).toString(), TRUE);
        for (const auto& attr : look.rowAttrs) row->SetAttribute(attr.first, attr.second, TRUE);
        if (!entry.separator) {
            row->SetID(entry.id);
            row->SetWindowText(entry.text);
            if (!entry.icon.IsEmpty()) row->SetAttribute(L"icon", entry.icon, TRUE);
        }
        if (entry.separator || entry.disabled) row->EnableWindow(FALSE);
        const int index = static_cast<int>(m_rows.size());
        row->SubscribeEvent(EVT_CMD, FunctorSlot([this, index](EventArgs*) {
            if (IsChoosable(index) && m_onEnd) m_onEnd(m_rows[index]->GetID());
            return true;
        }));
        m_rows.push_back(row);
    }
    root->SSendMessage(UM_SETSCALE, static_cast<WPARAM>(scale));
}

SMenuExWnd::~SMenuExWnd() {
    // No report from a window that is going away.
    m_onEnd = nullptr;
}

CSize SMenuExWnd::GetMenuSize() const { return GetRoot()->GetDesiredSize(-1, -1); }

HWND SMenuExWnd::CreateMenu(HWND hOwner, const CRect& rc) {
    const HWND hwnd = Create(hOwner, WS_POPUP, WS_EX_TOOLWINDOW | WS_EX_TOPMOST | WS_EX_NOACTIVATE, rc.left, rc.top,
                             rc.Width(), rc.Height());
    // Shown, the menu holds the pointer and keyboard: a press anywhere comes to it, and where
    // the activation goes (window managers differ, none at all gives it to the pointer's
    // window) does not matter.
    if (hwnd != nullptr && GetPresenter() != nullptr) GetPresenter()->OnHostHoldInput(TRUE);
    return hwnd;
}

SMenuExItem* SMenuExWnd::GetRow(int index) const {
    return index >= 0 && index < GetRowCount() ? m_rows[index] : nullptr;
}

int SMenuExWnd::RowFromPoint(const CPoint& pt) const {
    for (int i = 0; i < GetRowCount(); ++i) {
        if (m_rows[i]->GetWindowRect().PtInRect(pt)) return i;
    }
    return -1;
}

bool SMenuExWnd::IsChoosable(int index) const {
    const SMenuExItem* row = GetRow(index);
    return row != nullptr && !row->IsSeparator() && !row->IsDisabled(TRUE);
}

void SMenuExWnd::SetHot(int index) {
    if (!IsChoosable(index)) index = -1;
    for (int i = 0; i < GetRowCount(); ++i) m_rows[i]->SetHot(i == index);
    m_hot = index;
}

void SMenuExWnd::MoveHot(int step) {
    const int count = GetRowCount();
    if (count == 0 || step == 0) return;
    const int dir = step > 0 ? 1 : -1;
    // From no hot row, Down starts at the first item and Up at the last.
    int index = m_hot >= 0 ? m_hot : (dir > 0 ? -1 : count);
    for (int tried = 0; tried < count; ++tried) {
        index = ((index + dir) % count + count) % count;
        if (IsChoosable(index)) {
            SetHot(index);
            return;
        }
    }
}

int SMenuExWnd::GetHotId() const {
    const SMenuExItem* row = GetRow(m_hot);
    return row != nullptr ? row->GetID() : 0;
}

BOOL SMenuExWnd::ProcessWindowMessage(HWND hWnd, UINT msg, WPARAM wParam, LPARAM lParam, LRESULT& lResult,
                                      DWORD dwMsgMapID) {
    if (dwMsgMapID != 0) return SHostWnd::ProcessWindowMessage(hWnd, msg, wParam, lParam, lResult, dwMsgMapID);
    const BOOL handled = SHostWnd::ProcessWindowMessage(hWnd, msg, wParam, lParam, lResult, dwMsgMapID);
    // The row under the pointer is the hot one; a separator, a disabled row or the outside
    // leaves none. After the host's own hover handling, so this look wins.
    if (msg == WM_MOUSEMOVE) SetHot(RowFromPoint(CPoint(GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam))));
    if (msg == WM_MOUSELEAVE) SetHot(-1);
    return handled;
}

}  // namespace SOUI
