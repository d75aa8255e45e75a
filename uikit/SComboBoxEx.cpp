/*
 * Runs a combo box whose list box is made once and lent to the drop-down's root while that is
 * open. The items and the selection live in that list, so the queries, the popup's size and the
 * painted icon are all read from it. A pick in the open list arrives in FireEvent, which updates
 * the box through OnSelChanged and then announces the old and new item. On closing, the list is
 * detached and hidden until the next opening.
 */
#include "SComboBoxEx.h"

#include <algorithm>

#include "SApplication.h"
#include "SAttrNames.h"
#include "SDropDownWndEx_ComboBox.h"
#include "SRenderTarget.h"
#include "SSkinObjBase.h"
#include "SXmlText.h"

namespace SOUI {

namespace {

// Gives the value the application's default unit, or dp while no application object exists.
SLayoutSize DefaultUnitSize(float value) {
    const SApplication* app = SApplication::getSingletonPtr();
    return SLayoutSize(value, app != nullptr ? app->GetDefaultUnit() : SLayoutSize::dp);
}

// The first element whose name matches regardless of case. A miss gives a null node, which pugixml
// lets callers read like an empty one.
pugi::xml_node ChildNoCase(pugi::xml_node node, const wchar_t* name) {
    for (pugi::xml_node child : node.children()) {
        if (child.type() == pugi::node_element && XmlToWide(child.name()).CompareNoCase(name) == 0) return child;
    }
    return pugi::xml_node();
}

// A missing attribute and a text that does not parse both give the fallback.
int IntAttr(pugi::xml_node node, const char* name, int fallback) {
    int v = fallback;
    return node.attribute(name) && ParseInt(XmlAttr(node, name), &v) ? v : fallback;
}

}  // namespace

SComboBoxEx::SComboBoxEx()
    : m_dropOffsetX(DefaultUnitSize(0)),
      m_dropOffsetY(DefaultUnitSize(0)),
      m_dropMinWidth(DefaultUnitSize(-1)),
      m_textXOffset(DefaultUnitSize(0)),
      m_textYOffset(DefaultUnitSize(0)),
      m_rightSpacing(DefaultUnitSize(0)) {
    // The drop-down fits the items unless a layout caps it; the wheel leaves the choice alone.
    m_nDropHeight = DefaultUnitSize(-1);
    m_bCanWheel = false;
    m_evtSet.AddEvent(EventCBSelChanging::EventID, EventCBSelChanging::EventName());
    m_evtSet.AddEvent(EventLBSelChanged::EventID, EventLBSelChanged::EventName());
}

SComboBoxEx::~SComboBoxEx() {
    // Closed first: the open drop-down's root holds the list box.
    CloseUp();
}

// --- attributes ---

HRESULT SComboBoxEx::SetAttribute(const SStringW& name, const SStringW& value, BOOL bLoading) {
    const SStringW n = LowerName(name);
    // The keys must be lower case, since LowerName has already folded the name; layouts have to
    // use the spelling "dropdwon" as it stands here.
    SLayoutSize* size = FindNamedSize(n, {{L"dropdwonoffsetx", &m_dropOffsetX},
                                          {L"dropdwonoffsety", &m_dropOffsetY},
                                          {L"dropdwonminwidth", &m_dropMinWidth},
                                          {L"x-offset", &m_textXOffset},
                                          {L"y-offset", &m_textYOffset},
                                          {L"spacing", &m_rightSpacing}});
    if (size != nullptr) {
        if (!size->Parse(value)) return E_FAIL;  // a failed parse leaves the size as it was
    } else if (n == L"dropdwonwrapcontent") {
        m_bDropWrapContent = ParseBool(value);
    } else if (n == L"custooltip") {
        m_bCusToolTip = ParseBool(value);
    } else {
        return SComboBase::SetAttribute(name, value, bLoading);
    }
    if (!bLoading) Invalidate();
    return S_OK;
}

// --- the list ---

BOOL SComboBoxEx::CreateListBox(pugi::xml_node node) {
    const pugi::xml_node style = ChildNoCase(node, L"listStyle");
    SStringW cls = XmlAttr(style, "wndclass");
    // Without a listStyle element, or without a class named in it, the list is a plain SListBoxEx.
    if (cls.IsEmpty()) cls = SListBoxEx::GetClassName();
    SApplication* app = SApplication::getSingletonPtr();
    std::unique_ptr<SWindow> wnd(app != nullptr ? app->CreateWindowByName(cls) : nullptr);
    // The class test is what permits the static_cast below; a window of another class is freed by
    // its unique_ptr on return.
    if (wnd == nullptr || !wnd->IsClass(SListBoxEx::GetClassName())) return FALSE;
    m_pListBox.reset(static_cast<SListBoxEx*>(wnd.release()));
    m_pListBox->SetContainer(GetContainer());
    m_pListBox->InitFromXml(style);
    // Set after the style has been read, so listStyle cannot override the full-size position or
    // the hot tracking.
    m_pListBox->SetAttribute(L"pos", L"0,0,-0,-0", TRUE);
    m_pListBox->SetAttribute(L"hotTrack", L"1", TRUE);
    m_pListBox->SetOwner(this);
    // FireEvent recognises the list's events by this id together with the sender.
    m_pListBox->SetID(kListBoxId);
    m_pListBox->SetVisible(FALSE);
    m_pListBox->SSendMessage(UM_SETSCALE, static_cast<WPARAM>(GetScale()));
    // Unlike listStyle, these two names must match in case. An item without icon or data gets 0
    // for it.
    for (pugi::xml_node item : node.child("items").children("item")) {
        m_pListBox->AddString(XmlAttr(item, "text"), IntAttr(item, "icon", 0), IntAttr(item, "data", 0));
    }
    // The initial choice comes last because its item must already be in the list; -1 means no
    // choice.
    if (GetInitSel() != -1) SetCurSel(GetInitSel());
    return TRUE;
}

int SComboBoxEx::GetListBoxHeight() {
    const int limit = GetDropHeight();
    const int n = GetCount();
    // Without items a fitting drop-down still gets a height (its margins), never a negative one.
    if (n == 0 && limit > 0) return limit;
    const CRect margin = m_pListBox != nullptr ? m_pListBox->GetMarginPx() : CRect();
    // Three items of height 20 with an interval of 2 take 60 + 4 = 64; margins of 1 above and
    // below make 66. A limit of 50 then gives 50, a limit of 0 or less leaves 66. A count above 0
    // implies a list, so the pointer needs no test here.
    const int items = n > 0 ? n * m_pListBox->GetItemHeight() + (n - 1) * m_pListBox->GetItemInterval() : 0;
    const int fit = items + margin.top + margin.bottom;
    return limit > 0 ? std::min(fit, limit) : fit;
}

// The base chooses the side and the starting rectangle; widening then goes to the right, and the
// list's side margins are added outside of that. A width of 100 with a widest item of 140, a
// minimum of 120 and side margins of 1 becomes 142. A minimum of 0 or less is ignored.
bool SComboBoxEx::CalcPopupRect(int nHeight, CRect& rcPopup) {
    const bool below = SComboBase::CalcPopupRect(nHeight, rcPopup);
    if (m_bDropWrapContent && m_pListBox != nullptr) {
        const int want = m_pListBox->GetDesiredSize(-1, -1).cx;
        if (rcPopup.Width() < want) rcPopup.right = rcPopup.left + want;
    }
    const int minWidth = Px(m_dropMinWidth);
    if (minWidth > 0 && rcPopup.Width() < minWidth) rcPopup.right = rcPopup.left + minWidth;
    if (m_pListBox != nullptr) {
        const CRect margin = m_pListBox->GetMarginPx();
        rcPopup.left -= margin.left;
        rcPopup.right += margin.right;
    }
    // The gap lies between box and drop-down on either side.
    rcPopup.OffsetRect(Px(m_dropOffsetX), below ? Px(m_dropOffsetY) : -Px(m_dropOffsetY));
    return below;
}

std::unique_ptr<SDropDownWnd> SComboBoxEx::CreateDropDownWnd() {
    if (!m_bCusToolTip) return SComboBase::CreateDropDownWnd();
    auto wnd = std::make_unique<SDropDownWndEx_ComboBox>(this);
    wnd->SetOwnToolTip(true);
    return wnd;
}

void SComboBoxEx::OnCreateDropDown(SDropDownWnd* pDropDown) {
    SComboBase::OnCreateDropDown(pDropDown);
    if (m_pListBox == nullptr) return;
    SWindow* root = pDropDown->GetRoot();
    root->InsertChild(m_pListBox.get());  // borrowed until OnDestroyDropDown takes it back
    m_pListBox->SetVisible(TRUE);  // before the layout, which skips hidden windows
    root->UpdateChildrenPosition();
    m_pListBox->SetFocus();
    // Comes after the layout, because scrolling the current item into view depends on the list's
    // final size.
    m_pListBox->EnsureVisible(m_pListBox->GetCurSel());
}

void SComboBoxEx::OnDestroyDropDown(SDropDownWnd* pDropDown) {
    if (m_pListBox != nullptr) {
        // The list leaves the root before the drop-down goes: m_pListBox still owns it, so the
        // root's teardown must not reach it.
        if (SWindow* parent = m_pListBox->GetParent()) parent->RemoveChild(m_pListBox.get());
        m_pListBox->SSendMessage(WM_MOUSELEAVE);  // no hot item when it opens again
        m_pListBox->SetVisible(FALSE);
        m_pListBox->SetContainer(GetContainer());
    }
    SComboBase::OnDestroyDropDown(pDropDown);
}

// --- selection ---

int SComboBoxEx::GetCurSel() const { return m_pListBox != nullptr ? m_pListBox->GetCurSel() : -1; }

int SComboBoxEx::GetCount() const { return m_pListBox != nullptr ? m_pListBox->GetCount() : 0; }

// A missing list or a refused index returns before OnSelChanged, so the shown text stays and no
// event follows.
BOOL SComboBoxEx::SetCurSel(int index) {
    if (m_pListBox == nullptr || !m_pListBox->SetCurSel(index)) return FALSE;
    OnSelChanged();
    return TRUE;
}

SStringW SComboBoxEx::GetLBText(int index, BOOL bRawText) const {
    return m_pListBox != nullptr ? m_pListBox->GetText(index, bRawText) : SStringW();
}

void SComboBoxEx::OnSelChanged() {
    SWindow* edit = GetEditWnd();
    // Muting keeps the edit from reporting the new text as a change of its own. An edit that is
    // already muted is skipped, so its text stays and the mute set elsewhere is not lifted too
    // early.
    if (edit != nullptr && !edit->GetEventSet()->isMuted()) {
        edit->GetEventSet()->setMutedState(TRUE);
        edit->SetWindowText(GetLBText(GetCurSel()));
        edit->GetEventSet()->setMutedState(FALSE);
    }
    Invalidate();
    // The base comes last, so whoever it notifies finds the edit's text already updated.
    SComboBase::OnSelChanged();
}

BOOL SComboBoxEx::FireEvent(EventArgs& evt) {
    const bool fromList = m_pListBox != nullptr && evt.sender == m_pListBox.get() && evt.idFrom == kListBoxId;
    if (!fromList || !IsDropped()) return SComboBase::FireEvent(evt);
    // The list's command closes the drop-down; a selection change alone updates the box and leaves
    // it open.
    if (evt.GetEventID() == EVT_CMD) {
        CloseUp(IDOK);
    } else if (evt.GetEventID() == EVT_LB_SELCHANGED) {
        const auto& changed = static_cast<const EventLBSelChanged&>(evt);
        OnSelChanged();
        // Sent after OnSelChanged, when the new item is already current; no answer is read back
        // from the event.
        EventCBSelChanging changing(this);
        changing.nOldSel = changed.nOldSel;
        changing.nNewSel = changed.nNewSel;
        SComboBase::FireEvent(changing);
    }
    // Other events of the open list end here too, reported as handled without reaching the base.
    return TRUE;
}

// --- geometry and painting ---

int SComboBoxEx::IconWidth() const {
    const SSkinObjBase* icon = m_pListBox != nullptr ? m_pListBox->GetIconSkin() : nullptr;
    return icon != nullptr ? icon->GetSkinSize().cx : 0;
}

// Room for the icon is kept whenever the list has an icon skin, even if the chosen item shows
// none, so the text does not jump between items. With an icon 16 wide, an x-offset of 4 and a
// spacing of 6, a base rectangle from 0 to 100 becomes 20 to 94.
CRect SComboBoxEx::GetTextRect() const {
    CRect rc = SComboBase::GetTextRect();
    rc.left += IconWidth() + Px(m_textXOffset);
    rc.top += Px(m_textYOffset);
    rc.right -= Px(m_rightSpacing);
    return rc;
}

void SComboBoxEx::OnDrawContent(SRenderTarget& rt) {
    const int sel = GetCurSel();
    const SSkinObjBase* icon = m_pListBox != nullptr ? m_pListBox->GetIconSkin() : nullptr;
    // An image of -1 means the item has no icon; a box with an edit does not paint one either.
    if (sel >= 0 && GetEditWnd() == nullptr && icon != nullptr && m_pListBox->GetItemImage(sel) != -1) {
        const CRect client = GetClientRect();
        const CSize sz = icon->GetSkinSize();
        // Centres the icon vertically: a client height of 30 and an icon height of 16 leave 7
        // above it.
        const int top = client.top + (client.Height() - sz.cy) / 2;
        icon->DrawByIndex(rt, CRect(client.left, top, client.left + sz.cx, top + sz.cy), m_pListBox->GetItemImage(sel));
    }
    SComboBase::OnDrawContent(rt);
}

void SComboBoxEx::OnLanguageChanged() {
    // While the drop-down is closed the list has no parent window, so it has to be told directly.
    if (m_pListBox != nullptr) m_pListBox->SSendMessage(UM_SETLANGUAGE);
    SComboBase::OnLanguageChanged();
}

void SComboBoxEx::OnScaleChanged(int scale) {
    // The base runs first, so that GetScale hands the list the scale the box itself has ended up
    // with.
    SComboBase::OnScaleChanged(scale);
    if (m_pListBox != nullptr) m_pListBox->SSendMessage(UM_SETSCALE, static_cast<WPARAM>(GetScale()));
}

}  // namespace SOUI
