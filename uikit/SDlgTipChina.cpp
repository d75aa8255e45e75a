/*
 * Collects title, paragraphs, icon skin and button texts as plain strings, then builds the box
 * from them when WM_INITDIALOG arrives. That step looks up the widgets, fills them, lets the base
 * initialise, and then sizes, centres and freezes the window, each step relying on the one before.
 * Clicks on the named buttons become the dialog's result codes.
 */
#include "SDlgTipChina.h"

#include <algorithm>
#include <cmath>

#include "CtrlNames.h"
#include "SButton.h"
#include "SImageWnd.h"
#include "SScrollView.h"
#include "WindowTextFit.h"

namespace SOUI {

namespace {

// What an empty box shows, so it never collapses.
const SStringW kBlankParagraph(L' ', 28);

// A button shows a non-empty text and is hidden without one.
void SetButtonText(SButton* button, const SStringW& text) {
    // Layouts may lack a button, so null is accepted.
    if (button == nullptr) return;
    button->SetWindowText(text);
    button->SetToolTipText(text);
    button->RequestRelayout();
    button->SetVisible(text.IsEmpty() ? FALSE : TRUE, TRUE);
}

// A frozen size in pixels: a number alone is in layout units, which the scale would grow.
SStringW FormatPx(int value) {
    SStringW text;
    text.Format(L"%dpx", value);
    return text;
}

}  // namespace

SDlgTipChina::SDlgTipChina(const SStringW& title, const SStringW& text1, const SStringW& text2,
                           const SStringW& iconSkin, const SStringW& okText, const SStringW& cancelText)
    : SDlgTipChina(title, okText, cancelText) {
    m_strIconSkin = iconSkin;
    AddText(text1);
    AddText(text2);
}

SDlgTipChina::SDlgTipChina(const SStringW& title, const SStringW& okText, const SStringW& cancelText)
    : SDlgBase(L"LAYOUT:XML_TIP"), m_strTitle(title), m_strOkText(okText), m_strCancelText(cancelText) {}

// The OK text can still be set afterwards, but the cancel text has no setter, so such a box shows
// no cancel button.
SDlgTipChina::SDlgTipChina() : SDlgBase(L"LAYOUT:XML_TIP") {}

SDlgTipChina::~SDlgTipChina() = default;

// Only stores the text; on an open box nothing appears until UpdateContent runs.
SDlgTipChina& SDlgTipChina::AddText(const SStringW& paragraph) {
    m_paragraphs.push_back(paragraph);
    return *this;
}

SDlgTipChina& SDlgTipChina::SetTitle(const SStringW& title) {
    m_strTitle = title;
    return *this;
}

SDlgTipChina& SDlgTipChina::SetOkText(const SStringW& text) {
    m_strOkText = text;
    return *this;
}

BOOL SDlgTipChina::ProcessWindowMessage(HWND hWnd, UINT msg, WPARAM wParam, LPARAM lParam, LRESULT& lResult,
                                        DWORD dwMsgMapID) {
    if (dwMsgMapID == 0 && msg == WM_INITDIALOG) {
        OnInitDialog(hWnd, msg, wParam, lParam, lResult);
        // Set after OnInitDialog, because the base writes to the same lResult while it runs inside
        // that call.
        lResult = TRUE;
        return TRUE;
    }
    return SDlgBase::ProcessWindowMessage(hWnd, msg, wParam, lParam, lResult, dwMsgMapID);
}

// The widget pointers must be found before UpdateContent, which skips the null ones. The base
// receives WM_INITDIALOG from here, since ProcessWindowMessage does not pass it on again.
void SDlgTipChina::OnInitDialog(HWND hWnd, UINT msg, WPARAM wParam, LPARAM lParam, LRESULT& lResult) {
    m_pTitleName = FindChildByName2<SWindow>(CtrlName(CN_title_name));
    m_pBtnOk = FindChildByName2<SButton>(CtrlName(CN_btn_ok));
    m_pBtnNo = FindChildByName2<SButton>(CtrlName(CN_btn_no));
    m_pBtnClose = FindChildByName2<SButton>(CtrlName(CN_btn_close));
    m_pImgTip = FindChildByName2<SImageWnd>(CtrlName(CN_img_tip));
    m_pWndBkgnd = FindChildByName2<SWindow>(CtrlName(CN_wnd_bkgnd));
    m_pWndTip = FindChildByName2<SScrollView>(CtrlName(CN_wnd_tip));
    UpdateContent();
    // The base's initialisation: the mask-follow timer and the DPI step.
    SDlgBase::ProcessWindowMessage(hWnd, msg, wParam, lParam, lResult, 0);
    FitMinWidth();
    // Centring needs the final width, so it follows FitMinWidth.
    CenterWindow();
    m_bInitialised = true;
    FreezeSize();
}

void SDlgTipChina::UpdateContent() {
    if (m_pTitleName != nullptr) m_pTitleName->SetWindowText(m_strTitle);
    SetHostAttribute(L"title", m_strTitle);
    ::SetWindowTextW(m_hWnd, m_strTitle);
    if (m_pImgTip != nullptr) {
        m_pImgTip->SetAttribute(L"skin", m_strIconSkin);
        if (m_strIconSkin.IsEmpty()) m_pImgTip->SetAttribute(L"extend", L"0,0,0,0");
    }
    if (m_bCenterText && m_pWndTip != nullptr) m_pWndTip->SetAttribute(L"gravity", L"center");
    int widest = 0;
    for (const SStringW& paragraph : m_paragraphs) {
        SWindow* line = AddLineWindow(paragraph);
        if (line == nullptr) continue;
        const CRect pad = line->GetPaddingPx();
        // Padding counts towards the width: text of 790 px with 8 px on either side gives 806 and
        // triggers the limit below, while exactly 800 does not.
        widest = std::max<int>(widest, MeasureWindowText(line, paragraph).cx + pad.left + pad.right);
    }
    if (widest > m_nMaxWidth && m_pWndTip != nullptr) {
        SStringW size;
        size.Format(L"%d,-1", m_nMaxWidth);
        m_pWndTip->SetAttribute(L"size", size);
        // The scrolled content takes the view's width and grows only in height, so long paragraphs
        // wrap instead of scrolling sideways.
        m_pWndTip->SetAttribute(L"viewSize", L"-2,-1");
    }
    // Reached when there are no paragraphs or all of them are empty, as AddLineWindow creates
    // nothing for an empty one.
    if (m_pWndTip != nullptr && m_pWndTip->GetChildrenCount() == 0) AddLineWindow(kBlankParagraph);
    SetButtonText(m_pBtnOk, m_strOkText);
    SetButtonText(m_pBtnNo, m_strCancelText);
}

SWindow* SDlgTipChina::AddLineWindow(const SStringW& paragraph) {
    if (paragraph.IsEmpty() || m_pWndTip == nullptr) return nullptr;
    SStringW xml;
    xml.Format(m_bUseEdit ? L"<edit class=\"cls_tip_txt\" %s/>" : L"<window class=\"cls_tip_txt\" %s/>",
               m_bCenterText ? L"align=\"center\"" : L"align=\"left\"");
    if (!m_pWndTip->CreateChildrenFromXml(xml)) return nullptr;
    // The control just created is the last child, which is how it is found without a name.
    SWindow* line = m_pWndTip->GetWindow(GSW_LASTCHILD);
    if (line == nullptr) return nullptr;
    // Set as window text rather than written into the XML, so characters such as < or & in a
    // paragraph cannot break the markup.
    line->SetWindowText(paragraph);
    line->SetToolTipText(paragraph);
    return line;
}

void SDlgTipChina::FitMinWidth() {
    // A host sized from its content takes its natural size again: the content came after
    // the window was made, and the scale may have changed since.
    GetRoot()->RequestRelayout();
    const CSize natural = GetLayoutSize(GetScale());
    SetWindowPos(nullptr, 0, 0, natural.cx, natural.cy, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    UpdateLayout();

    // The minimum is in layout units: 320 at scale 150 is 480 px, and with 10 px of root padding
    // on each side the window needs 500. A window 430 px wide is widened to 500, one of 520 is
    // left alone.
    const int minPx = static_cast<int>(std::floor(m_nMinWidth * GetScale() / 100.0 + 0.5));
    const CRect pad = GetRoot()->GetPaddingPx();
    const int need = pad.left + minPx + pad.right;
    CRect rc;
    GetWindowRect(&rc);
    if (rc.Width() >= need) return;
    // A width of -2 fills the parent; without it the content would keep its natural width inside
    // the widened window.
    if (SWindow* content = FindChildByName(CtrlName(CN_wnd_content))) content->SetAttribute(L"width", L"-2");
    if (m_pWndTip != nullptr) m_pWndTip->SetAttribute(L"width", L"-2");
    SetWindowPos(nullptr, rc.left, rc.top, need, rc.Height(), SWP_NOZORDER | SWP_NOACTIVATE);
}

// Must run last, as it turns the window's current rectangle into fixed host attributes; a 500 by
// 220 window becomes "500px" and "220px".
void SDlgTipChina::FreezeSize() {
    CRect rc;
    GetWindowRect(&rc);
    SetHostAttribute(L"width", FormatPx(rc.Width()));
    SetHostAttribute(L"height", FormatPx(rc.Height()));
    // With the host size now fixed, the background can fill it instead of being measured from its
    // content.
    if (m_pWndBkgnd != nullptr) m_pWndBkgnd->SetAttribute(L"size", L"-2,-2");
}

BOOL SDlgTipChina::_HandleEvent(EventArgs* pEvt) {
    // Events from unnamed widgets, and commands from names outside the table, go to the base.
    if (pEvt->GetEventID() == EVT_CMD && !pEvt->nameFrom.IsEmpty()) {
        const struct {
            CtrlNameId name;
            INT_PTR code;
        } kEnds[] = {{CN_btn_close, IDCLOSE}, {CN_btn_no, IDCANCEL}, {CN_btn_ok, IDOK}};
        for (const auto& end : kEnds) {
            if (pEvt->nameFrom != CtrlName(end.name)) continue;
            EndDialog(end.code);
            return TRUE;
        }
    }
    return SDlgBase::_HandleEvent(pEvt);
}

}  // namespace SOUI
