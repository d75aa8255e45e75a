/*
 * Shares the behaviour of combo boxes: the drop button, the optional edit, the popup and stepping
 * through items by key or wheel. The list itself is reached through calls such as GetCurSel,
 * SetCurSel and GetListBoxHeight. OnInitFinished keeps the popup's style and builds the children;
 * DropDown later creates, styles, measures and places the popup. A closing popup comes back
 * through OnDestroyDropDown, which parks the object instead of deleting it.
 */
#include "SComboBase.h"

#include <algorithm>

#include "SApplication.h"
#include "SAttrNames.h"
#include "SDropDownWnd_ComboBox.h"
#include "SRenderTarget.h"
#include "SSkinObjBase.h"
#include "SXmlText.h"
#include "Screen.h"

namespace SOUI {

SComboBase::SComboBase() {
    m_bFocusable = true;
    m_evtSet.AddEvent(EVT_CB_SELCHANGE, EventCBSelChange::EventName());
}

SComboBase::~SComboBase() {
    // The popup is ended first, as OnDestroyDropDown may move it to m_pClosedDropDown; the reset
    // then frees it while this object's members still exist.
    CloseUp();
    m_pClosedDropDown.reset();
}

// --- attributes ---

HRESULT SComboBase::SetAttribute(const SStringW& name, const SStringW& value, BOOL bLoading) {
    const SStringW n = LowerName(name);
    if (n == L"canwheel") {
        m_bCanWheel = ParseBool(value);
    } else if (n == L"dropdown") {
        m_bDropdown = ParseBool(value);
    } else if (n == L"dropheight") {
        if (!m_nDropHeight.Parse(value)) return E_FAIL;
    } else if (n == L"cursel") {
        // The index is just stored at this point; the selection does not change here.
        if (!ParseInt(value, &m_iInitSel)) return E_FAIL;
    } else if (n == L"btnskin") {
        m_strBtnSkin = value;
    } else if (n == L"animatetime") {
        if (!ParseInt(value, &m_nAnimTime)) return E_FAIL;
    } else if (n == L"autofitdropbtn") {
        m_bAutoFitDropBtn = ParseBool(value);
    } else {
        return SWindow::SetAttribute(name, value, bLoading);
    }
    if (!bLoading) Invalidate();
    return S_OK;
}

void SComboBase::OnInitFinished(pugi::xml_node node) {
    SWindow::OnInitFinished(node);
    // The style is copied because the popup is made long after loading, when the caller's document
    // may be gone. The reset keeps an earlier style from staying the first child, which is the one
    // read.
    m_xmlDropdownStyle.reset();
    if (pugi::xml_node style = node.child("dropdownStyle")) m_xmlDropdownStyle.append_copy(style);
    // An edit is made when "dropdown" is off, and a repeated call keeps the existing one.
    if (!m_bDropdown && m_pEdit == nullptr) {
        SApplication* app = SApplication::getSingletonPtr();
        m_pEdit = app != nullptr ? app->CreateWindowByName(L"edit") : nullptr;
        if (m_pEdit != nullptr) {
            InsertChild(m_pEdit);
            m_pEdit->InitFromXml(node.child("editStyle"));
            m_pEdit->SetID(kEditId);
            m_pEdit->SetOwner(this);
        }
    }
    CreateListBox(node);
}

// --- geometry ---

CRect SComboBase::GetDropBtnRect() const {
    const CRect client = GetClientRect();
    const SSkinObjBase* skin = FindSkin(m_strBtnSkin);
    // Without a skin the button is a square as high as the client area.
    CSize sz = skin != nullptr ? skin->GetSkinSize() : CSize(client.Height(), client.Height());
    if (m_bAutoFitDropBtn && sz.cy > client.Height() && sz.cy > 0) {
        // The width is scaled before the height is overwritten, keeping the proportions: a 30 x 40
        // skin in a height of 20 becomes 15 x 20.
        sz.cx = sz.cx * client.Height() / sz.cy;
        sz.cy = client.Height();
    }
    const int top = client.top + (client.Height() - sz.cy) / 2;
    return CRect(client.right - sz.cx, top, client.right, top + sz.cy);
}

CRect SComboBase::GetTextRect() const {
    CRect rc = GetClientRect();
    // A button wider than the client area leaves an empty text area, not an inverted one.
    rc.right = std::max(rc.left, GetDropBtnRect().left);
    return rc;
}

// The result serves both as the skin's picture index and as DrawDropArrow's state: 0 normal, 1
// hover, 2 open, 3 disabled. Disabled wins over open, and open over hover.
int SComboBase::GetBtnState() const {
    if (IsDisabled(TRUE)) return 3;
    if (IsDropped()) return 2;
    return m_bBtnHover ? 1 : 0;
}

void SComboBase::OnRelayout(const CRect& rcWnd) {
    SWindow::OnRelayout(rcWnd);
    if (m_pEdit != nullptr) m_pEdit->Move(GetTextRect());
}

// Gives the popup's screen rectangle, returning true when it lies below the box and false when
// above. With a work area ending at 1040, a box from 1000 to 1024 and a height of 100, the bottom
// would be 1124, so the popup takes 900 to 1000.
bool SComboBase::CalcPopupRect(int nHeight, CRect& rcPopup) {
    CRect rc = GetWindowRect();
    ISwndContainer* c = GetContainer();
    POINT origin{0, 0};
    if (c != nullptr) ::ClientToScreen(c->GetHostHwnd(), &origin);
    rc.OffsetRect(origin.x, origin.y);
    MONITORINFO mi{};
    mi.cbSize = sizeof(mi);
    const HMONITOR monitor = MonitorFromRect(&rc, MONITOR_DEFAULTTONEAREST);
    const bool known = GetMonitorInfoW(monitor, &mi) != FALSE;
    // If the monitor cannot be queried, the popup goes below without a fit test.
    if (!known || rc.bottom + nHeight <= mi.rcWork.bottom) {
        rcPopup = CRect(rc.left, rc.bottom, rc.right, rc.bottom + nHeight);
        return true;
    }
    rcPopup = CRect(rc.left, rc.top - nHeight, rc.right, rc.top);
    return false;
}

// --- the drop-down ---

std::unique_ptr<SDropDownWnd> SComboBase::CreateDropDownWnd() { return std::make_unique<SDropDownWnd_ComboBox>(this); }

void SComboBase::DropDown() {
    if (IsDropped() || IsDisabled(TRUE) || GetContainer() == nullptr) return;
    std::unique_ptr<SDropDownWnd> wnd = CreateDropDownWnd();
    if (wnd == nullptr) return;
    // The look comes before the measuring, because its padding adds to the height: a list of 120
    // with 5 above and below needs 130.
    ApplyDropDownLook(wnd.get());
    const CRect frame = wnd->GetRoot()->GetPaddingPx();
    CRect rcPopup;
    CalcPopupRect(GetListBoxHeight() + frame.top + frame.bottom, rcPopup);
    // The member is set before Create, so code that runs during creation and looks at it finds the
    // popup. A failed Create clears it again.
    m_pDropDownWnd = std::move(wnd);
    if (!m_pDropDownWnd->Create(rcPopup)) m_pDropDownWnd.reset();
    Invalidate();
}

void SComboBase::CloseUp(UINT code) {
    // The pointer is not cleared here; OnDestroyDropDown does that when the popup reports its end.
    if (m_pDropDownWnd != nullptr) m_pDropDownWnd->EndDropDown(code);
}

void SComboBase::ApplyDropDownLook(SDropDownWnd* pDropDown) const {
    SWindow* root = pDropDown->GetRoot();
    // At the box's scale, or the list moved into it would shrink to the root's.
    root->SSendMessage(UM_SETSCALE, static_cast<WPARAM>(m_nScale));
    // The kit's popup frame: a white panel, a grey border, room above and below the items.
    root->SetAttribute(L"colorBkgnd", L"#FFFFFF", TRUE);
    root->SetAttribute(L"colorBorder", L"#C3C9D1", TRUE);
    root->SetAttribute(L"padding", L"1,5,1,5", TRUE);
    // The layout's own attributes come after the stock ones above. Without a stored style this
    // node is empty and the loop does nothing.
    const pugi::xml_node style = m_xmlDropdownStyle.first_child();
    for (pugi::xml_attribute a : style.attributes()) pDropDown->SetHostAttribute(XmlToWide(a.name()), XmlToWide(a.value()));
}

void SComboBase::OnCreateDropDown(SDropDownWnd* /*pDropDown*/) { Invalidate(); }

void SComboBase::OnDestroyDropDown(SDropDownWnd* pDropDown) {
    // The object lives on: its window may be closing from inside its own message handling.
    if (m_pDropDownWnd.get() == pDropDown) m_pClosedDropDown = std::move(m_pDropDownWnd);
    Invalidate();
}

void SComboBase::OnSelChanged() {
    EventCBSelChange evt(this);
    evt.nCurSel = GetCurSel();
    FireEvent(evt);
}

// --- input ---

void SComboBase::StepSelection(int step) {
    // Stepping stops at both ends without wrapping. From -1, a step down selects item 0 and a step
    // up is ignored.
    const int target = GetCurSel() + step;
    if (target < 0 || target >= GetCount()) return;
    SetCurSel(target);
}

void SComboBase::SetBtnHover(bool hover) {
    // Mouse moves arrive constantly, so the button is redrawn just when the hover state changes.
    if (hover == m_bBtnHover) return;
    m_bBtnHover = hover;
    InvalidateRect(GetDropBtnRect());
}

void SComboBase::OnLButtonDown(UINT /*nFlags*/, const CPoint& pt) {
    SetFocus();
    // With an edit only the button opens the list; the edit takes presses on itself.
    if (m_pEdit != nullptr && !GetDropBtnRect().PtInRect(pt)) return;
    DropDown();
}

void SComboBase::OnMouseMove(UINT nFlags, const CPoint& pt) {
    SWindow::OnMouseMove(nFlags, pt);
    SetBtnHover(GetDropBtnRect().PtInRect(pt));
}

void SComboBase::OnMouseLeave() {
    SWindow::OnMouseLeave();
    SetBtnHover(false);
}

void SComboBase::OnMouseWheel(UINT nFlags, short zDelta, const CPoint& pt) {
    if (!m_bCanWheel || IsDropped() || zDelta == 0) {
        SWindow::OnMouseWheel(nFlags, zDelta, pt);
        return;
    }
    // A wheel message moves one item whatever its size; turning up goes to the previous item.
    StepSelection(zDelta > 0 ? -1 : 1);
}

void SComboBase::OnKeyDown(UINT nChar, UINT nRepCnt, UINT nFlags) {
    // While the list is open, the arrows do not step the selection from here.
    if (IsDropped()) {
        SWindow::OnKeyDown(nChar, nRepCnt, nFlags);
        return;
    }
    switch (nChar) {
    case VK_UP: StepSelection(-1); return;
    case VK_DOWN: StepSelection(1); return;
    case VK_SPACE:
        // With an edit, space goes on to the base class instead of opening the list.
        if (m_pEdit == nullptr) {
            DropDown();
            return;
        }
        break;
    default: break;
    }
    SWindow::OnKeyDown(nChar, nRepCnt, nFlags);
}

// --- painting ---

void SComboBase::OnDrawContent(SRenderTarget& rt) {
    const int sel = GetCurSel();
    // With an edit, the text area belongs to it, so the selected item is not drawn underneath.
    if (m_pEdit == nullptr && sel >= 0) {
        CRect rcText = GetTextRect();
        DrawText(rt, GetLBText(sel), &rcText, GetTextFormat() | DT_END_ELLIPSIS);
    }
    if (const SSkinObjBase* btn = FindSkin(m_strBtnSkin)) {
        btn->DrawByIndex(rt, GetDropBtnRect(), GetBtnState());
        return;
    }
    DrawDropArrow(rt, GetDropBtnRect(), GetBtnState());
}

void SComboBase::OnDrawFocus(SRenderTarget& rt) {
    if (m_pEdit != nullptr) return;  // the edit shows its caret
    CRect rc = GetTextRect();
    rc.DeflateRect(1, 2, 1, 2);
    DrawFocusRect(rt, rc, GetTextColor());
}

void SComboBase::DrawDropArrow(SRenderTarget& rt, const CRect& rcBtn, int btnState) const {
    // A chevron pointing down, 9 x 5 dp, centred; accent while hovered or open.
    COLORREF color = RGBA(0x6B, 0x74, 0x80, 0xFF);
    if (btnState == 3) {
        color = RGBA(0xB8, 0xBF, 0xC8, 0xFF);
    } else if (btnState != 0) {
        color = RGBA(0x17, 0x79, 0xE2, 0xFF);
    }
    // Half sizes are kept as doubles so that odd scales stay centred: at 150 percent the half
    // width is 6.75, making the chevron 13.5 pixels wide.
    const double halfW = 4.5 * m_nScale / 100.0;
    const double halfH = 2.5 * m_nScale / 100.0;
    const double cx = (rcBtn.left + rcBtn.right) / 2.0;
    const double cy = (rcBtn.top + rcBtn.bottom) / 2.0;
    cairo_t* cr = rt.GetCairo();
    // Save and restore keep the colour, width, cap and join from reaching whatever is drawn next.
    cairo_save(cr);
    // Red is in the lowest byte of a COLORREF, so the shifts run 0, 8, 16 for red, green and blue.
    cairo_set_source_rgba(cr, (color & 0xFF) / 255.0, (color >> 8 & 0xFF) / 255.0, (color >> 16 & 0xFF) / 255.0, 1.0);
    cairo_set_line_width(cr, 1.5 * m_nScale / 100.0);
    cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
    cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
    cairo_move_to(cr, cx - halfW, cy - halfH);
    cairo_line_to(cr, cx, cy + halfH);
    cairo_line_to(cr, cx + halfW, cy - halfH);
    cairo_stroke(cr);
    cairo_restore(cr);
}

}  // namespace SOUI
