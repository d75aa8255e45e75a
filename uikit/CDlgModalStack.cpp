#include "CDlgModalStack.h"

#include <algorithm>

#include "SOpenPopups.h"

namespace {

bool IsOpenOwner(HWND hwnd) { return IsWindowVisible(hwnd) && !IsIconic(hwnd); }

}  // namespace

CDlgModalStack& CDlgModalStack::Instance() {
    static CDlgModalStack* const stack = new CDlgModalStack();
    return *stack;
}

void CDlgModalStack::ResetForTesting() {
    CDlgModalStack& stack = Instance();
    stack.m_dialogs.clear();
    stack.m_windows.clear();
}

int CDlgModalStack::Push(IDlgRecall* dlg) {
    // Before the mask or the dialog shows: a menu or drop-down left open keeps the input.
    SOUI::SOpenPopups::CancelAll();
    if (dlg != nullptr) m_dialogs.push_back(dlg);
    if (!m_dialogs.empty()) EnableWindows(FALSE);
    return 101;
}

int CDlgModalStack::Pop(IDlgRecall* dlg) {
    if (dlg == nullptr) return 100;
    const auto it = std::find(m_dialogs.begin(), m_dialogs.end(), dlg);
    if (it == m_dialogs.end()) return 100;
    // The later dialogs leave before any is recalled: their own ends then find nothing here,
    // and the nested loops that recalling runs see the stack as it now is.
    const std::vector<IDlgRecall*> later(it + 1, m_dialogs.end());
    m_dialogs.erase(it, m_dialogs.end());
    RecallNewestFirst(later);
    if (m_dialogs.empty()) EnableWindows(TRUE);
    return 100;
}

void CDlgModalStack::RecallAll() {
    std::vector<IDlgRecall*> open;
    open.swap(m_dialogs);
    RecallNewestFirst(open);
    if (m_dialogs.empty()) EnableWindows(TRUE);
}

void CDlgModalStack::RecallNewestFirst(const std::vector<IDlgRecall*>& dialogs) {
    for (auto r = dialogs.rbegin(); r != dialogs.rend(); ++r) {
        if ((*r)->IsOpen()) (*r)->Recall();
    }
}

HWND CDlgModalStack::GetTopOwner() const {
    for (auto r = m_dialogs.rbegin(); r != m_dialogs.rend(); ++r) {
        const HWND hwnd = (*r)->GetHwnd();
        if (IsOpenOwner(hwnd)) return hwnd;
    }
    for (auto r = m_windows.rbegin(); r != m_windows.rend(); ++r) {
        if (IsOpenOwner(*r)) return *r;
    }
    return GetDesktopWindow();
}

void CDlgModalStack::RegisterWindow(HWND hwnd) {
    if (hwnd == nullptr || IsRegistered(hwnd)) return;
    m_windows.push_back(hwnd);
    if (!m_dialogs.empty()) EnableWindow(hwnd, FALSE);
}

bool CDlgModalStack::IsRegistered(HWND hwnd) const {
    return std::find(m_windows.begin(), m_windows.end(), hwnd) != m_windows.end();
}

void CDlgModalStack::EnableWindows(BOOL enable) const {
    for (const HWND hwnd : m_windows) EnableWindow(hwnd, enable);
}
