/*
 * Runs a small modal box whose texts and page are fixed at construction and put into the widgets
 * only when WM_INITDIALOG arrives. WM_CREATE gives the window its type's size, initialisation
 * picks the page, fills it, widens the box for a long text, centres it and records where the owner
 * stands. From then on timer ticks compare the owner's position with that record and shift the
 * box. A button click or WM_CLOSE ends the dialog with a code for the caller.
 */
#include "SDlgTipH.h"

#include <cmath>
#include <cstring>
#include <ctime>

#include "CtrlNames.h"
#include "SEventIds.h"
#include "SEvents.h"
#include "STabCtrl.h"
#include "WindowOps.h"
#include "WindowTextFit.h"

namespace SOUI {

namespace {

constexpr int kWideTextPx = 300;
constexpr int kWideTextMarginPx = 40;
constexpr int kWideBoxHeightPx = 182;

// Rounds to the nearest pixel, halves upwards: 242 at scale 125 is 302.5 and gives 303.
int Scaled(int dp, int scale) { return static_cast<int>(std::floor(dp * scale / 100.0 + 0.5)); }

// The format yields 19 characters for a four-digit year, well within the buffer. They are digits
// and ASCII punctuation, so widening them char by char is enough.
SStringW LocalTimeText() {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    char buffer[32] = {};
    std::strftime(buffer, sizeof buffer, "%Y/%m/%d %H:%M:%S", &local);
    return SStringW(std::wstring(buffer, buffer + std::strlen(buffer)));
}

}  // namespace

const std::map<int, CSize>& SDlgTipH::TipBoxSizeTable() {
    static const std::map<int, CSize> table = {{kTypeExportDone, CSize(292, 242)}};
    return table;
}

SDlgTipH::SDlgTipH(int type, SStringW text1, SStringW text2, SStringW title, SStringW okText, SStringW cancelText)
    : SDlgBase(L"LAYOUT:XML_TIPBOXH"),
      m_text1(std::move(text1)),
      m_text2(std::move(text2)),
      m_title(std::move(title)),
      m_okText(std::move(okText)),
      m_cancelText(std::move(cancelText)),
      m_type(type) {}

SDlgTipH::~SDlgTipH() = default;

BOOL SDlgTipH::ProcessWindowMessage(HWND hWnd, UINT msg, WPARAM wParam, LPARAM lParam, LRESULT& lResult,
                                    DWORD dwMsgMapID) {
    if (dwMsgMapID != 0) return SDlgBase::ProcessWindowMessage(hWnd, msg, wParam, lParam, lResult, dwMsgMapID);
    switch (msg) {
    case WM_CREATE: {
        // The base handles creation first; a non-zero result means creation failed, and the box is
        // then not resized.
        const BOOL handled = SDlgBase::ProcessWindowMessage(hWnd, msg, wParam, lParam, lResult, dwMsgMapID);
        if (lResult == 0) ApplyTypeSize();
        return handled;
    }
    case WM_INITDIALOG:
        SDlgBase::ProcessWindowMessage(hWnd, msg, wParam, lParam, lResult, dwMsgMapID);
        OnInitDialog();
        lResult = 1;
        return TRUE;
    case WM_CLOSE:
        // Same code as "btn_close", so the caller sees both ways of closing as one.
        EndDialog(8);
        lResult = 0;
        return TRUE;
    case WM_TIMER:
        // The owner's mask follows on this tick; the box follows with it.
        if (wParam == kMaskFollowTimerId) FollowOwner();
        // Leaves the switch without returning, so the base also receives this tick.
        break;
    default:
        break;
    }
    return SDlgBase::ProcessWindowMessage(hWnd, msg, wParam, lParam, lResult, dwMsgMapID);
}

// A type missing from the table keeps the size it was created with. Type 16 at scale 125 becomes
// 365 by 303.
void SDlgTipH::ApplyTypeSize() {
    const auto it = TipBoxSizeTable().find(m_type);
    if (it == TipBoxSizeTable().end()) return;
    const int scale = GetScale();
    ::SetWindowPos(m_hWnd, nullptr, 0, 0, Scaled(it->second.cx, scale), Scaled(it->second.cy, scale),
                   SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
}

void SDlgTipH::OnInitDialog() {
    if (auto* tab = FindChildByName2<STabCtrl>(CtrlName(CN_tab_page))) {
        for (int i = 0; i < tab->GetItemCount(); ++i) {
            // Pages are matched by their user data, not their index. Without a match m_pPage stays
            // null and the texts below are skipped, but the box still opens.
            if (static_cast<int>(tab->GetItem(i)->GetUserData()) != m_type) continue;
            tab->SetCurSel(i);
            m_pPage = tab->GetItem(i);
            break;
        }
    }
    if (m_type == kTypeExportDone) {
        if (SWindow* logo = FindChildByName(CtrlName(CN_imgLogo))) logo->SetVisible(FALSE, TRUE);
        if (SWindow* title = FindChildByName(CtrlName(CN_title_name))) {
            title->SetAttribute(L"pos", L"[20,|0");
            title->SetWindowText(m_title);
        }
    }
    if (m_pPage != nullptr) {
        SWindow* page = m_pPage;
        if (SWindow* ok = page->FindChildByName(CtrlName(CN_btn_ok)); ok != nullptr && m_okText != L"确认") {
            ok->SetWindowText(m_okText);
        }
        if (SWindow* cancel = page->FindChildByName(CtrlName(CN_btn_cancel));
            cancel != nullptr && m_cancelText != L"取消") {
            cancel->SetWindowText(m_cancelText);
        }
        if (SWindow* time = page->FindChildByName(CtrlName(CN_end_time))) time->SetWindowText(LocalTimeText());
        if (SWindow* title = page->FindChildByName(CtrlName(CN_text_title))) title->SetWindowText(m_title);
        SWindow* text1 = page->FindChildByName(CtrlName(CN_text_tipText1));
        // An empty text leaves the widget as the layout made it.
        if (text1 != nullptr && !m_text1.IsEmpty()) {
            text1->SetWindowText(m_text1);
            text1->SetVisible(TRUE, TRUE);
            const int width = MeasureWindowText(text1, m_text1).cx;
            // A text 300 wide changes nothing; one of 301 makes the box 341 by 182, replacing the
            // size set at creation.
            if (width > kWideTextPx) {
                ::SetWindowPos(m_hWnd, nullptr, 0, 0, width + kWideTextMarginPx, kWideBoxHeightPx,
                               SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
            }
        }
        SWindow* text2 = page->FindChildByName(CtrlName(CN_text_tipText2));
        if (text2 != nullptr && !m_text2.IsEmpty()) text2->SetWindowText(m_text2);
    }
    // Centring must follow the resizing above, which keeps the top left corner in place.
    CenterWindow();
    (void)BringWindowToFront(m_hWnd);
    SetWindowPos(HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
    // The starting point for FollowOwner; with no owner, or no rectangle for it, the flag stays
    // false and the box never follows.
    m_bOwnerKnown = GetOwnerHwnd() != nullptr && ::GetWindowRect(GetOwnerHwnd(), &m_ownerRect);
    m_bShown = true;
}

void SDlgTipH::FollowOwner() {
    const HWND owner = GetOwnerHwnd();
    RECT now{};
    if (!m_bOwnerKnown || owner == nullptr || !::IsWindow(owner) || !::GetWindowRect(owner, &now)) return;
    const int dx = now.left - m_ownerRect.left;
    const int dy = now.top - m_ownerRect.top;
    // Stored on each call so that a move is applied once: an owner going from left 100 to 130
    // shifts the box by 30, and the next tick finds 0.
    m_ownerRect = now;
    if (dx == 0 && dy == 0) return;
    RECT self{};
    ::GetWindowRect(m_hWnd, &self);
    // Adding the difference to the box's present position keeps any offset the box has from its
    // owner.
    SetWindowPos(nullptr, self.left + dx, self.top + dy, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

BOOL SDlgTipH::_HandleEvent(EventArgs* pEvt) {
    if (pEvt->GetEventID() == EVT_CMD) {
        const struct {
            CtrlNameId name;
            int code;
        } kButtons[] = {{CN_btn_close, 8}, {CN_btn_ok, 1}, {CN_btn_cancel, 2}, {CN_btn_help, 9}};
        // A command from any other widget falls through to the base.
        for (const auto& b : kButtons) {
            if (pEvt->nameFrom != CtrlName(b.name)) continue;
            EndDialog(b.code);
            return TRUE;
        }
    }
    return SDlgBase::_HandleEvent(pEvt);
}

}  // namespace SOUI
