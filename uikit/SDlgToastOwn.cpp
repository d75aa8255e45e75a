/*
 * Fills the toast with an icon and at most one line of text, then lets the base class show it and
 * count it down. Show stores text and skin first because the base's Show calls back into
 * RebuildContent, which reads both. The controls are looked up at WM_INITDIALOG; until then their
 * pointers are null and RebuildContent skips them.
 */
#include "SDlgToastOwn.h"

#include "CDlgModalStack.h"
#include "CtrlNames.h"
#include "HostContentFit.h"
#include "SImageWnd.h"

namespace SOUI {

SDlgToastOwn::SDlgToastOwn()
    : SDlgToastBase(L"LAYOUT:dlg_toast_own"), m_topOwner([] { return CDlgModalStack::Instance().GetTopOwner(); }) {}

SDlgToastOwn& SDlgToastOwn::Show(const SStringW& text, const SStringW& iconSkin) {
    SetLines(text);
    m_iconSkin = iconSkin;
    SDlgToastBase::Show();
    return *this;
}

void SDlgToastOwn::SetLines(const SStringW& text) {
    m_lines.clear();
    if (!text.IsEmpty()) m_lines.push_back(text);
}

void SDlgToastOwn::RebuildContent() {
    // An icon or line box with nothing to show is hidden, so the row's gap stays only between
    // an icon and text.
    if (m_icon != nullptr) {
        m_icon->SetAttribute(L"skin", m_iconSkin);
        m_icon->SetVisible(m_icon->GetSkin() != nullptr ? TRUE : FALSE);
    }
    if (m_lineBox != nullptr) {
        for (SWindow* line : m_lineWindows) m_lineBox->DestroyChild(line);
        m_lineWindows.clear();
        for (const SStringW& text : m_lines) {
            if (!m_lineBox->CreateChildrenFromXml(L"<text class=\"toast_owm_txt\"/>")) continue;
            // The count taken after the append is the index of the newest child, so child numbers
            // start at 1 here.
            SWindow* line = m_lineBox->GetChild(m_lineBox->GetChildrenCount());
            line->SetWindowText(text);
            m_lineWindows.push_back(line);
        }
        m_lineBox->SetVisible(m_lineWindows.empty() ? FALSE : TRUE);
    }
    FitHostToContent(*this);
    // Centring comes after the fit, since it depends on the final size; an empty source function
    // counts as no owner.
    CenterWindow(m_topOwner ? m_topOwner() : nullptr);
}

BOOL SDlgToastOwn::ProcessWindowMessage(HWND hWnd, UINT msg, WPARAM wParam, LPARAM lParam, LRESULT& lResult,
                                        DWORD dwMsgMapID) {
    if (dwMsgMapID != 0) return FALSE;
    if (msg == WM_INITDIALOG) {
        m_lineBox = FindChildByName(CtrlName(CN_toast_wnd_tip));
        m_icon = FindChildByName2<SImageWnd>(CtrlName(CN_toast_img_tip));
        RebuildContent();
        m_bInitialised = true;
    }
    // WM_INITDIALOG too goes on, so the window bases do their part of it.
    return SDlgToastBase::ProcessWindowMessage(hWnd, msg, wParam, lParam, lResult, dwMsgMapID);
}

}  // namespace SOUI
