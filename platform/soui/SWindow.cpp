/*
 * Gives a widget its base behaviour: a tree of owned children, creation from XML, attributes,
 * state, events, messages, layout and painting. InitFromXml applies attributes, sends WM_CREATE
 * and then builds the children. SSendMessage runs ProcessSwndMessage, whose handlers change state
 * and fire events that may go on to the owner or the container. Changes call RequestRelayout,
 * which marks the path to the root dirty, or Invalidate, and both reach the ISwndContainer held by
 * the root; Move and PaintTree walk back down the tree.
 */
#include "SWindow.h"

#include <algorithm>

#include "SApplication.h"
#include "SAttrNames.h"
#include "SCursorNames.h"
#include "SKitLog.h"
#include "SRenderTarget.h"
#include "SSkinObjBase.h"
#include "STextLayout.h"
#include "SXmlText.h"

namespace SOUI {

namespace {

SApplication* App() { return SApplication::getSingletonPtr(); }

// "dotted" and "ellipsis": how a text wider than its room is shortened. "1", "true", "end" and
// "word" put "…" at its end, "path" keeps the end of a path or file name; "0", "false" and
// "none" shorten nothing. False for anything else.
bool ParseEllipsis(const SStringW& value, UINT* format) {
    if (value == L"1" || value.CompareNoCase(L"true") == 0 || value.CompareNoCase(L"end") == 0 ||
        value.CompareNoCase(L"word") == 0) {
        *format = DT_END_ELLIPSIS;
    } else if (value.CompareNoCase(L"path") == 0) {
        *format = DT_PATH_ELLIPSIS;
    } else if (value == L"0" || value.CompareNoCase(L"false") == 0 || value.CompareNoCase(L"none") == 0) {
        *format = 0;
    } else {
        return false;
    }
    return true;
}

// Keeps a window's message-handled flag across a nested send.
class HandledScope {
public:
    // ProcessSwndMessage sets the flag to TRUE at its start, so a message sent from inside a
    // handler of the same window would replace what that handler has already answered. OnRButtonUp
    // does this when it sends WM_CONTEXTMENU.
    explicit HandledScope(bool* flag) : m_flag(flag), m_saved(*flag) {}
    ~HandledScope() { *m_flag = m_saved; }

private:
    bool* m_flag;
    bool m_saved;
};

}  // namespace

SWindow::SWindow() {
    if (SApplication* app = App()) m_swnd = app->RegisterSwnd(this);
    m_evtSet.AddEvent(EventSwndMouseHover::EventID, EventSwndMouseHover::EventName());
    m_evtSet.AddEvent(EventSwndMouseLeave::EventID, EventSwndMouseLeave::EventName());
    m_evtSet.AddEvent(EventCmd::EventID, EventCmd::EventName());
    m_evtSet.AddEvent(EventCtxMenu::EventID, EventCtxMenu::EventName());
    m_evtSet.AddEvent(EventSwndStateChanged::EventID, EventSwndStateChanged::EventName());
    m_evtSet.AddEvent(EventLButtonDown::EventID, EventLButtonDown::EventName());
    m_evtSet.AddEvent(EventLButtonUp::EventID, EventLButtonUp::EventName());
    m_evtSet.AddEvent(EventKeyDown::EventID, EventKeyDown::EventName());
    m_evtSet.AddEvent(EventSetFocus::EventID, EventSetFocus::EventName());
    m_evtSet.AddEvent(EventKillFocus::EventID, EventKillFocus::EventName());
    m_evtSet.AddEvent(EventSwndVisibleChanged::EventID, EventSwndVisibleChanged::EventName());
}

SWindow::~SWindow() {
    DestroyAllChildren();
    if (SApplication* app = App(); app != nullptr && m_swnd != 0) app->UnregisterSwnd(m_swnd);
}

// --- tree ---

SWindow* SWindow::GetRoot() const {
    const SWindow* w = this;
    while (w->m_pParent != nullptr) w = w->m_pParent;
    return const_cast<SWindow*>(w);
}

SWindow* SWindow::GetChild(int i) const {
    // Positions count from 1: with three children, 1 is the first, 3 the last, and 0 or 4 give
    // null.
    if (i < 1 || i > GetChildrenCount()) return nullptr;
    return m_children[static_cast<size_t>(i - 1)];
}

SWindow* SWindow::GetWindow(int code) const {
    switch (code) {
    case GSW_FIRSTCHILD:
        return m_children.empty() ? nullptr : m_children.front();
    case GSW_LASTCHILD:
        return m_children.empty() ? nullptr : m_children.back();
    case GSW_PARENT:
        return m_pParent;
    case GSW_OWNER:
        return m_pOwner;
    case GSW_PREVSIBLING:
    case GSW_NEXTSIBLING: {
        if (m_pParent == nullptr) return nullptr;
        const auto& sib = m_pParent->m_children;
        const auto it = std::find(sib.begin(), sib.end(), this);
        if (code == GSW_PREVSIBLING) return it == sib.begin() ? nullptr : *std::prev(it);
        return std::next(it) == sib.end() ? nullptr : *std::next(it);
    }
    default:
        return nullptr;
    }
}

void SWindow::InsertChild(SWindow* child, SWindow* after) {
    if (child == nullptr || child == this) return;
    // The parent is set before the scale message below: OnScaleChanged takes a window without a
    // parent for the root and would tell the text measurer about the change.
    child->m_pParent = this;
    if (after == ICWND_FIRST) {
        m_children.insert(m_children.begin(), child);
    } else {
        // An `after` that is not a child here, null included, puts the new child at the end.
        const auto it = std::find(m_children.begin(), m_children.end(), after);
        m_children.insert(it == m_children.end() ? m_children.end() : std::next(it), child);
    }
    // A new child takes its parent's scale.
    if (child->m_nScale != m_nScale) child->SSendMessage(UM_SETSCALE, static_cast<WPARAM>(m_nScale));
    RequestRelayout();
}

// Only unlinks: the child stays alive with no parent, and the caller now has to delete it or
// insert it elsewhere. DestroyChild is the form that also deletes.
bool SWindow::RemoveChild(SWindow* child) {
    const auto it = std::find(m_children.begin(), m_children.end(), child);
    if (it == m_children.end()) return false;
    m_children.erase(it);
    child->m_pParent = nullptr;
    RequestRelayout();
    return true;
}

bool SWindow::DestroyChild(SWindow* child) {
    if (!RemoveChild(child)) return false;
    delete child;
    return true;
}

void SWindow::DestroyAllChildren() {
    // Last first, so siblings never see a half-removed list.
    while (!m_children.empty()) {
        SWindow* child = m_children.back();
        m_children.pop_back();
        child->m_pParent = nullptr;
        delete child;
    }
}

bool SWindow::IsDescendant(const SWindow* ancestor) const {
    for (const SWindow* w = m_pParent; w != nullptr; w = w->m_pParent) {
        if (w == ancestor) return true;
    }
    return false;
}

// Only the root's container counts, so a branch that is not attached to a hosted root gets null,
// and focus, capture, timers and invalidation quietly do nothing.
ISwndContainer* SWindow::GetContainer() const { return GetRoot()->m_pContainer; }

// --- look-up ---

SWindow* SWindow::FindChildByName(const SStringW& name, int nDeep) const {
    // nDeep counts the levels searched: 1 means direct children only, a negative value means no
    // limit, and 0 finds nothing, as does an empty name.
    if (name.IsEmpty() || nDeep == 0) return nullptr;
    for (SWindow* child : m_children) {
        if (child->m_strName == name) return child;
    }
    if (nDeep == 1) return nullptr;
    // Direct children were all tried first; now each branch is searched in order. With nDeep 3 a
    // child gets 2 and its children 1, where the recursion stops.
    for (SWindow* child : m_children) {
        if (SWindow* found = child->FindChildByName(name, nDeep < 0 ? -1 : nDeep - 1)) return found;
    }
    return nullptr;
}

SWindow* SWindow::FindChildByID(int id, int nDeep) const {
    if (nDeep == 0) return nullptr;
    for (SWindow* child : m_children) {
        if (child->m_nID == id) return child;
    }
    if (nDeep == 1) return nullptr;
    for (SWindow* child : m_children) {
        if (SWindow* found = child->FindChildByID(id, nDeep < 0 ? -1 : nDeep - 1)) return found;
    }
    return nullptr;
}

void SWindow::LogFindFailure(LPCWSTR className, const SStringW& name, int nDeep) {
    SStringW line;
    line.Format(L"FindChildByName2 Failed, no window of class [%s] with name of [%s] was found within [%d] levels",
                className, name.c_str(), nDeep);
    KitLog(line);
}

// --- XML ---

BOOL SWindow::InitFromXml(pugi::xml_node node) {
    if (!node) return FALSE;
    ApplyXmlAttributes(node);
    SStringW inner = XmlToWide(node.child_value());
    inner.Trim(L' ');
    inner.Trim(L'\n');
    // Text inside the element comes after the attributes and so wins over a "text" attribute;
    // blank content leaves that one alone.
    if (!inner.IsEmpty()) SetWindowText(inner);
    // The widget's own creation, with its attributes applied and before its children; a
    // non-zero answer means the widget could not be made.
    if (SSendMessage(WM_CREATE) != 0) return FALSE;
    CreateChildren(node);
    OnInitFinished(node);
    RequestRelayout();
    return TRUE;
}

void SWindow::ApplyXmlAttributes(pugi::xml_node node) {
    // The class's attributes first, so the element's own override them.
    const SStringW cls = XmlAttr(node, "class");
    if (!cls.IsEmpty()) SetAttribute(L"class", cls, TRUE);
    for (pugi::xml_attribute a : node.attributes()) {
        const SStringW name = XmlToWide(a.name());
        if (name.CompareNoCase(L"class") == 0) continue;
        SetAttribute(name, XmlToWide(a.value()), TRUE);
    }
}

SWindow* SWindow::CreateChildren(pugi::xml_node parentNode) {
    SApplication* app = App();
    if (app == nullptr) return nullptr;
    SWindow* last = nullptr;
    for (pugi::xml_node e : parentNode.children()) {
        if (e.type() != pugi::node_element) continue;
        const SStringW tag = XmlToWide(e.name());
        if (tag.CompareNoCase(L"template") == 0) continue;
        if (tag.CompareNoCase(L"include") == 0) {
            // <include src="TYPE:name"/>: the children of that document's "include" element
            // stand here, as if written in place.
            SWindow* included = CreateIncludedChildren(XmlToWide(e.attribute("src").value()));
            if (included != nullptr) last = included;
            continue;
        }
        SWindow* child = app->CreateWindowByName(tag);
        if (child == nullptr) continue;
        // Inserted before it is initialised, so that its attributes already find the parent's
        // scale, the root's translation context and the container.
        InsertChild(child);
        if (!child->InitFromXml(e)) {
            DestroyChild(child);
            continue;
        }
        last = child;
    }
    return last;
}

SWindow* SWindow::CreateIncludedChildren(const SStringW& src) {
    SApplication* app = App();
    SStringW type;
    SStringW name;
    if (app == nullptr || !SplitResName(src, &type, &name)) return nullptr;
    pugi::xml_document doc;
    if (!app->LoadXmlDocument(doc, name, type)) {
        KitLog(SStringW(L"include: no layout ") + src);
        return nullptr;
    }
    // The document is local to this call, so the children are built before it goes. Without an
    // "include" element there are no children and the answer is null.
    return CreateChildren(doc.child("include"));
}

BOOL SWindow::CreateChildrenFromXml(const SStringW& xml) {
    pugi::xml_document doc;
    // The wrapper gives the text a single root, so it may hold several elements side by side.
    // FALSE means only that it did not parse; unknown tags still give TRUE.
    const std::string text = "<children>" + WideToXml(xml) + "</children>";
    if (!doc.load_string(text.c_str())) return FALSE;
    CreateChildren(doc.document_element());
    return TRUE;
}

// --- attributes ---

bool SWindow::GetAttribute(const SStringW& name, SStringW* value) const {
    // Keys are stored in lower case, so "trCtx" finds "trctx". The answer is the raw text last
    // given, even one that SetAttribute rejected.
    const auto it = m_attrs.find(LowerName(name));
    if (it == m_attrs.end()) return false;
    *value = it->second;
    return true;
}

bool SWindow::ApplyStyleClass(const SStringW& className) {
    SApplication* app = App();
    const pugi::xml_node style = app != nullptr ? app->GetStyle(className) : pugi::xml_node();
    if (!style) {
        SStringW line;
        line.Format(L"style class [%s] not found", className.c_str());
        KitLog(line);
        return false;
    }
    for (pugi::xml_attribute a : style.attributes()) {
        const SStringW name = XmlToWide(a.name());
        // Skipping "class" keeps a style from calling back into ApplyStyleClass through
        // SetAttribute, which could go on without end.
        if (name.CompareNoCase(L"name") == 0 || name.CompareNoCase(L"class") == 0) continue;
        SetAttribute(name, XmlToWide(a.value()), TRUE);
    }
    return true;
}

HRESULT SWindow::SetAttribute(const SStringW& nameIn, const SStringW& value, BOOL bLoading) {
    const SStringW name = LowerName(nameIn);
    // Kept before any parsing: GetTextFormat and ShowsFocusCue read the raw value back later, and
    // names no branch knows stay readable through GetAttribute.
    m_attrs[name] = value;

    // S_FALSE means "not mine" and passes the name on, from the layout parameters to the layout to
    // the branches below. Any other result, a failure included, ends the search.
    HRESULT hr = m_layoutParam.SetAttribute(name, value);
    if (hr == S_FALSE) hr = m_layout.SetAttribute(name, value);
    if (hr != S_FALSE) {
        if (hr == S_OK && !bLoading) RequestRelayout();
        return hr;
    }

    SApplication* app = App();
    if (name == L"name") {
        m_strName = value;
    } else if (name == L"id") {
        int id = 0;
        if (!ParseInt(value, &id) && !(app != nullptr && app->GetUiDef().GetNamedID().Get(value, &id))) return E_FAIL;
        m_nID = id;
    } else if (name == L"text") {
        SStringW text = value;
        // The prefix has 8 characters, so "@string/ok" looks up "ok"; other text is used as it
        // stands.
        if (value.Find(L"@string/") == 0 && app != nullptr) app->GetUiDef().GetNamedString().Get(value.Mid(8), &text);
        SetWindowText(text);
    } else if (name == L"tip") {
        SetToolTipText(value);
    } else if (name == L"visible" || name == L"show") {
        SetVisible(ParseBool(value) ? TRUE : FALSE);
    } else if (name == L"enable") {
        EnableWindow(ParseBool(value) ? TRUE : FALSE);
    } else if (name == L"checked" || name == L"check") {
        SetCheck(ParseBool(value) ? TRUE : FALSE);
    } else if (name == L"class") {
        m_strClass = value;
        if (!ApplyStyleClass(value)) return E_FAIL;
    } else if (name == L"skin") {
        m_strSkin = value;
        Invalidate();
    } else if (name == L"bkgndskin") {
        m_strBkgndSkin = value;
        Invalidate();
    } else if (name == L"msgtransparent") {
        m_bMsgTransparent = ParseBool(value);
    } else if (name == L"focusable") {
        m_bFocusable = ParseBool(value);
    } else if (name == L"padding" || name == L"inset" || name == L"margin") {
        if (!SLayoutParam::ParseLengths4(value, name == L"margin" ? m_margin : m_padding)) return E_FAIL;
        if (!bLoading) RequestRelayout();
    } else if (name == L"font") {
        // "size:14", "face:...,size:14,bold:1": only the size matters for layout.
        const int at = value.Find(L"size:");
        if (at >= 0) {
            // In "face:a,size:14,bold:1" `at` is 7 and `end` is 14, so Mid(12, 2) gives "14";
            // without a later comma the rest of the string is taken.
            const int end = value.Find(L',', at);
            SLayoutSize size;
            if (!size.Parse(end < 0 ? value.Mid(at + 5) : value.Mid(at + 5, end - at - 5)) || !size.isSpecified()) {
                return E_FAIL;
            }
            m_fontSize = size;
        }
        if (!bLoading) RequestRelayout();
    } else if (name == L"data") {
        int data = 0;
        if (!ParseInt(value, &data)) return E_FAIL;
        m_uData = static_cast<ULONG_PTR>(data);
    } else if (name.Find(L"color") == 0) {
        // A name that starts with "color" lands here, parsed once and stored in lower case, which
        // is the key GetColorAttr expects.
        COLORREF cr = 0;
        if (app == nullptr || !app->GetColor(value, &cr)) return E_FAIL;
        m_colors[name] = cr;
        Invalidate();
    } else if (name == L"dotted" || name == L"ellipsis") {
        // Only a check: the flags are dropped here, and GetTextFormat parses the raw text again
        // when it is called.
        UINT format = 0;
        if (!ParseEllipsis(value, &format)) return E_FAIL;
        Invalidate();
    } else if (name == L"cursor") {
        if (CursorIdFromName(value) == nullptr) return E_FAIL;
        m_strCursor = value;
    } else if (name == L"align" || name == L"valign" || name == L"alpha" || name == L"trctx" ||
               name == L"round" || name == L"drawfocusrect" || name == L"float" ||
               name == L"cache" || name == L"ncskin" || name == L"sep") {
        Invalidate();  // kept for painting
    } else {
        return S_FALSE;
    }
    return S_OK;
}

// --- texts ---

SStringW SWindow::GetTrCtx() const {
    SStringW ctx;
    GetRoot()->GetAttribute(L"trCtx", &ctx);
    return ctx;
}

void SWindow::TranslateText() {
    SApplication* app = App();
    const SStringW ctx = GetTrCtx();
    // Starts from the raw strings: translating m_strText again would look up a text that is
    // already in another language.
    m_strText = app != nullptr ? app->tr(m_strRawText, ctx) : m_strRawText;
    m_strTip = app != nullptr ? app->tr(m_strRawTip, ctx) : m_strRawTip;
}

void SWindow::SetWindowText(const SStringW& text) {
    m_strRawText = text;
    TranslateText();
    OnContentChanged();
    // With both width and height fixed the text cannot change the window's size, so repainting is
    // enough.
    if (!m_layoutParam.width.isSpecified() || !m_layoutParam.height.isSpecified()) RequestRelayout();
    Invalidate();
}

SStringW SWindow::GetWindowText(BOOL bRawText) const { return bRawText ? m_strRawText : m_strText; }

void SWindow::SetToolTipText(const SStringW& text) {
    m_strRawTip = text;
    TranslateText();
}

SStringW SWindow::GetToolTipText() const { return m_strTip; }

SWND SWindow::GetHoverTip(SStringW* text, CRect* rc) const {
    if (m_strTip.IsEmpty()) return 0;
    *text = m_strTip;
    *rc = m_rcWindow;
    return m_swnd;
}

// --- visibility, enable, state ---

void SWindow::SetVisible(BOOL bVisible, BOOL bUpdate) {
    const bool visible = bVisible != FALSE;
    if (visible == m_bVisible) return;
    // Done while the window still counts as visible, since InvalidateRect ignores hidden windows
    // and the old picture would stay.
    if (!visible) Invalidate();
    m_bVisible = visible;
    if (!visible && IsFocused()) KillFocus();
    EventSwndVisibleChanged evt(this);
    evt.bVisible = bVisible;
    FireEvent(evt);
    DispatchShowChanged();
    // A branch shown again is laid out whole: what it holds may have changed while hidden, and
    // widgets such as animations start again from their layout.
    if (visible) MarkLayoutDirtyDeep();
    RequestRelayout();
    if (visible || bUpdate) Invalidate();
}

BOOL SWindow::IsVisible(BOOL bCheckParent) const {
    if (!m_bVisible) return FALSE;
    if (!bCheckParent) return TRUE;
    for (const SWindow* w = m_pParent; w != nullptr; w = w->m_pParent) {
        if (!w->m_bVisible) return FALSE;
    }
    return TRUE;
}

void SWindow::EnableWindow(BOOL bEnable, BOOL bUpdate) {
    if (bEnable) {
        ModifyState(0, WndState_Disable, bUpdate);
    } else {
        // Dropping PushDown means a release that follows finds no press and makes no click. Only
        // this window's bit changes; children count as disabled through IsDisabled(TRUE).
        ModifyState(WndState_Disable, WndState_Hover | WndState_PushDown, bUpdate);
    }
}

BOOL SWindow::IsDisabled(BOOL bCheckParent) const {
    if ((m_dwState & WndState_Disable) != 0) return TRUE;
    if (!bCheckParent) return FALSE;
    for (const SWindow* w = m_pParent; w != nullptr; w = w->m_pParent) {
        if ((w->m_dwState & WndState_Disable) != 0) return TRUE;
    }
    return FALSE;
}

DWORD SWindow::ModifyState(DWORD dwStateAdd, DWORD dwStateRemove, BOOL /*bUpdate*/) {
    const DWORD old = m_dwState;
    // Adding comes first, so a bit named in both masks ends up cleared. An unchanged state returns
    // early and fires no event, which also stops a handler that sets the same state again from
    // looping.
    m_dwState = (m_dwState | dwStateAdd) & ~dwStateRemove;
    if (m_dwState == old) return old;
    EventSwndStateChanged evt(this);
    evt.dwOldState = old;
    evt.dwNewState = m_dwState;
    FireEvent(evt);
    Invalidate();
    return old;
}

void SWindow::SetCheck(BOOL bCheck) { ModifyState(bCheck ? WndState_Check : 0, bCheck ? 0 : WndState_Check); }

ULONG_PTR SWindow::SetUserData(ULONG_PTR data) {
    const ULONG_PTR old = m_uData;
    m_uData = data;
    return old;
}

// --- focus and capture ---

void SWindow::SetFocus() {
    if (ISwndContainer* c = GetContainer()) c->OnSetSwndFocus(m_swnd);
}

void SWindow::KillFocus() {
    ISwndContainer* c = GetContainer();
    // Clears the focus only when it is this window's, so a late call cannot take it from another.
    if (c != nullptr && c->GetFocus() == m_swnd) c->OnSetSwndFocus(0);
}

BOOL SWindow::IsFocused() const {
    const ISwndContainer* c = GetContainer();
    return c != nullptr && c->GetFocus() == m_swnd ? TRUE : FALSE;
}

SWND SWindow::SetCapture() {
    ISwndContainer* c = GetContainer();
    return c != nullptr ? c->OnSetSwndCapture(m_swnd) : 0;
}

BOOL SWindow::ReleaseCapture() {
    ISwndContainer* c = GetContainer();
    if (c == nullptr || c->GetCapture() != m_swnd) return FALSE;
    return c->OnReleaseSwndCapture();
}

// --- events ---

BOOL SWindow::FireEvent(EventArgs& evt) {
    // Filled in only when empty, so an event passed on to the owner still names the window where
    // it began.
    if (evt.sender == nullptr) {
        evt.sender = this;
        evt.idFrom = m_nID;
        evt.nameFrom = m_strName;
    }
    if (m_evtSet.isMuted()) return FALSE;
    m_evtSet.FireEvent(evt);
    // An unhandled event goes to the owner if there is one, otherwise to the container; the
    // owner's own FireEvent then takes it further by the same rule.
    if (evt.handled == 0 && evt.bubbleUp) {
        if (m_pOwner != nullptr) {
            m_pOwner->FireEvent(evt);
        } else if (ISwndContainer* c = GetContainer()) {
            if (c->OnFireEvent(evt)) ++evt.handled;
        }
    }
    return evt.handled > 0 ? TRUE : FALSE;
}

BOOL SWindow::FireCommand() {
    EventCmd evt(this);
    return FireEvent(evt);
}

BOOL SWindow::FireCtxMenu(const CPoint& pt) {
    EventCtxMenu evt(this);
    evt.pt = pt;
    FireEvent(evt);
    return evt.bCancel;
}

// --- messages ---

LRESULT SWindow::SSendMessage(UINT msg, WPARAM wParam, LPARAM lParam, BOOL* pbMsgHandled) {
    HandledScope scope(&m_bMsgHandled);
    LRESULT result = 0;
    const BOOL handled = ProcessSwndMessage(msg, wParam, lParam, result);
    // A zero result may mean an unknown message as well as a true zero; this flag tells the two
    // apart.
    if (pbMsgHandled != nullptr) *pbMsgHandled = handled;
    return result;
}

void SWindow::SDispatchMessage(UINT msg, WPARAM wParam, LPARAM lParam) {
    SSendMessage(msg, wParam, lParam);
    // Over a copy: a handler may change the tree.
    const std::vector<SWindow*> children = m_children;
    for (SWindow* child : children) {
        // The copied pointer may belong to a child that a handler has deleted, so it is only
        // compared, not followed, until it is found in the live list. Children added during the
        // walk are not visited.
        if (std::find(m_children.begin(), m_children.end(), child) != m_children.end()) {
            child->SDispatchMessage(msg, wParam, lParam);
        }
    }
}

BOOL SWindow::ProcessSwndMessage(UINT msg, WPARAM wParam, LPARAM lParam, LRESULT& lResult) {
    lResult = 0;
    const CPoint pt(GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam));
    const UINT flags = static_cast<UINT>(wParam);
    // Handled is the default: a handler that wants to decline calls SetMsgHandled(FALSE), as
    // OnRButtonDown does.
    SetMsgHandled(TRUE);
    switch (msg) {
    case UM_SETSCALE:
    case UM_SETLANGUAGE: {
        if (msg == UM_SETSCALE) {
            OnScaleChanged(static_cast<int>(wParam));
        } else {
            OnLanguageChanged();
        }
        // This window goes first, then each child does the same for its own, so one send to the
        // root reaches the whole tree.
        const std::vector<SWindow*> children = m_children;
        for (SWindow* child : children) child->SSendMessage(msg, wParam, lParam);
        return TRUE;
    }
    case UM_SWNDTIMER:
        OnTimer(static_cast<char>(wParam));
        break;
    case WM_MOUSEMOVE:
        OnMouseMove(flags, pt);
        break;
    case WM_MOUSEHOVER:
        OnMouseHover(wParam, pt);
        break;
    case WM_MOUSELEAVE:
        OnMouseLeave();
        break;
    case WM_LBUTTONDOWN:
        OnLButtonDown(flags, pt);
        break;
    case WM_LBUTTONUP:
        OnLButtonUp(flags, pt);
        break;
    case WM_LBUTTONDBLCLK:
        OnLButtonDblClk(flags, pt);
        break;
    case WM_RBUTTONDOWN:
        OnRButtonDown(flags, pt);
        break;
    case WM_RBUTTONUP:
        OnRButtonUp(flags, pt);
        break;
    case WM_CONTEXTMENU:
        if (FireCtxMenu(pt)) break;
        OnContextMenu(pt);
        break;
    case WM_MOUSEWHEEL:
        OnMouseWheel(LOWORD(wParam), GET_WHEEL_DELTA_WPARAM(wParam), pt);
        break;
    case WM_KEYDOWN:
        OnKeyDown(flags, static_cast<UINT>(LOWORD(static_cast<ULONG_PTR>(lParam))), HIWORD(static_cast<ULONG_PTR>(lParam)));
        break;
    case WM_KEYUP:
        OnKeyUp(flags, static_cast<UINT>(LOWORD(static_cast<ULONG_PTR>(lParam))), HIWORD(static_cast<ULONG_PTR>(lParam)));
        break;
    case WM_CHAR:
        OnChar(flags, static_cast<UINT>(LOWORD(static_cast<ULONG_PTR>(lParam))), HIWORD(static_cast<ULONG_PTR>(lParam)));
        break;
    case WM_SETFOCUS:
        OnSetFocus(static_cast<SWND>(wParam));
        break;
    case WM_KILLFOCUS:
        OnKillFocus(static_cast<SWND>(wParam));
        break;
    case WM_CAPTURECHANGED:
        OnCaptureChanged();
        break;
    default:
        // The result stays 0 for these, so a widget without its own WM_CREATE handling passes the
        // test in InitFromXml.
        return FALSE;
    }
    return IsMsgHandled();
}

// --- timers ---

BOOL SWindow::SetTimer(char id, UINT elapseMs) {
    ISwndContainer* c = GetContainer();
    return c != nullptr ? c->SetSwndTimer(m_swnd, id, elapseMs) : FALSE;
}

void SWindow::KillTimer(char id) {
    if (ISwndContainer* c = GetContainer()) c->KillSwndTimer(m_swnd, id);
}

// --- default handlers ---

void SWindow::OnScaleChanged(int scale) {
    // The scale is a percentage. An equal or non-positive one is ignored, which spares a relayout.
    if (scale <= 0 || scale == m_nScale) return;
    m_nScale = scale;
    // Text laid out at another scale is not asked for again.
    if (GetParent() == nullptr && App() != nullptr) App()->GetTextMeasurer().OnScaleChanged(scale);
    RequestRelayout();
    Invalidate();
}

void SWindow::OnLanguageChanged() {
    TranslateText();
    OnContentChanged();
    RequestRelayout();
    Invalidate();
}

void SWindow::OnMouseHover(WPARAM /*wParam*/, const CPoint& /*pt*/) {
    // The state changes before the event, so a subscriber already sees the window as hovered.
    ModifyState(WndState_Hover, 0);
    EventSwndMouseHover evt(this);
    FireEvent(evt);
}

void SWindow::OnMouseLeave() {
    ModifyState(0, WndState_Hover);
    EventSwndMouseLeave evt(this);
    FireEvent(evt);
}

void SWindow::OnMouseMove(UINT /*nFlags*/, const CPoint& pt) {
    // While pressed and captured, the pushed look follows the pointer.
    const ISwndContainer* c = GetContainer();
    if (c == nullptr || c->GetCapture() != m_swnd) {
        SetMsgHandled(FALSE);
        return;
    }
    // Once the pushed state is gone, OnLButtonUp finds no press and makes no click. PtInRect
    // leaves out the right and bottom edges: a window from 0 to 10 ends at 9.
    if ((m_dwState & WndState_PushDown) != 0 && !m_rcWindow.PtInRect(pt)) ModifyState(0, WndState_PushDown);
}

bool SWindow::TakesClick() const {
    // Kinds with no press handling of their own; any other kind takes its presses.
    static constexpr LPCWSTR kPassive[] = {L"window", L"text", L"icon", L"img", L"stretch"};
    const bool passive = std::any_of(std::begin(kPassive), std::end(kPassive),
                                     [this](LPCWSTR name) { return SameClassName(GetObjectClass(), name); });
    // A passive kind still takes clicks if it makes commands, can have the focus, or has a
    // subscriber to a button or command event.
    if (!passive || WantsCommandOnClick() || IsFocusable()) return true;
    return m_evtSet.hasSubscribers(EventLButtonDown::EventID) || m_evtSet.hasSubscribers(EventLButtonUp::EventID) ||
           m_evtSet.hasSubscribers(EventCmd::EventID);
}

void SWindow::OnLButtonDown(UINT /*nFlags*/, const CPoint& pt) {
    // With the capture the release comes here even when the pointer has left the window, and
    // OnLButtonUp can clear the pushed state.
    SetCapture();
    ModifyState(WndState_PushDown, 0);
    EventLButtonDown evt(this);
    evt.pt = pt;
    FireEvent(evt);
}

void SWindow::OnLButtonUp(UINT /*nFlags*/, const CPoint& pt) {
    // Read first, because the pushed state is cleared below and the click test still needs it.
    const bool wasPushed = (m_dwState & WndState_PushDown) != 0;
    ReleaseCapture();
    ModifyState(0, WndState_PushDown);
    EventLButtonUp evt(this);
    evt.pt = pt;
    FireEvent(evt);
    // A click needs a press that is still in force, a release inside the window, no disabled
    // ancestor and a widget that wants commands; the up event has gone out in any case.
    if (!wasPushed || !m_rcWindow.PtInRect(pt) || IsDisabled(TRUE) || !WantsCommandOnClick()) return;
    OnClick();  // last: a command handler may destroy this widget
}

void SWindow::OnMouseWheel(UINT nFlags, short zDelta, const CPoint& pt) {
    BOOL handled = FALSE;
    if (m_pParent != nullptr) {
        // The message climbs until a window handles it; each level hands back the answer of the
        // one above, and at the top it stays unhandled. The packing is that of Win32: keys in the
        // low word, wheel distance in the high word.
        m_pParent->SSendMessage(WM_MOUSEWHEEL, MAKEWPARAM(static_cast<int>(nFlags), zDelta), MAKELPARAM(pt.x, pt.y),
                                &handled);
    }
    SetMsgHandled(handled);
}

void SWindow::OnRButtonDown(UINT /*nFlags*/, const CPoint& /*pt*/) { SetMsgHandled(FALSE); }

void SWindow::OnRButtonUp(UINT /*nFlags*/, const CPoint& pt) {
    // Every window class fires the context-menu event, whatever menu it has.
    POINT screen{pt.x, pt.y};
    // Context-menu points are in screen coordinates; without a container there is no host window
    // to convert by, and the client point goes out as it is.
    if (const ISwndContainer* c = GetContainer()) ::ClientToScreen(c->GetHostHwnd(), &screen);
    SSendMessage(WM_CONTEXTMENU, m_swnd, MAKELPARAM(screen.x, screen.y));
}

void SWindow::OnKeyDown(UINT nChar, UINT /*nRepCnt*/, UINT nFlags) {
    EventKeyDown evt(this);
    evt.nChar = nChar;
    evt.nFlags = nFlags;
    FireEvent(evt);
    if (evt.handled == 0) SetMsgHandled(FALSE);
}

void SWindow::OnSetFocus(SWND /*wndOld*/) {
    EventSetFocus evt(this);
    FireEvent(evt);
    Invalidate();
}

void SWindow::OnKillFocus(SWND /*wndFocus*/) {
    EventKillFocus evt(this);
    FireEvent(evt);
    Invalidate();
}

// --- geometry and layout ---

CRect SWindow::GetPaddingPx() const {
    // Used as four insets in the order left, top, right, bottom, not as a rectangle with a place.
    return CRect(m_padding[0].toPixelSize(m_nScale), m_padding[1].toPixelSize(m_nScale),
                 m_padding[2].toPixelSize(m_nScale), m_padding[3].toPixelSize(m_nScale));
}

CRect SWindow::GetMarginPx() const {
    return CRect(m_margin[0].toPixelSize(m_nScale), m_margin[1].toPixelSize(m_nScale), m_margin[2].toPixelSize(m_nScale),
                 m_margin[3].toPixelSize(m_nScale));
}

CRect SWindow::GetClientRect() const {
    CRect rc = m_rcWindow;
    rc.DeflateRect(GetMarginPx());
    rc.DeflateRect(GetPaddingPx());
    // Insets wider than the window would turn the rectangle inside out: 10 wide with 8 on each
    // side gives left 8 and right 2, so right is moved to 8 and the width is 0.
    if (rc.right < rc.left) rc.right = rc.left;
    if (rc.bottom < rc.top) rc.bottom = rc.top;
    return rc;
}

void SWindow::Move(const CRect& rc) {
    if (rc != m_rcWindow) {
        Invalidate();
        m_rcWindow = rc;
        Invalidate();
    } else if (!m_bLayoutDirty) {
        // Same place and nothing marked: the whole branch is left as it is. That is why
        // RequestRelayout has to mark each ancestor.
        return;
    }
    // Cleared before the layout runs, so a request made during it stays marked for the next round.
    m_bLayoutDirty = false;
    OnRelayout(rc);
}

void SWindow::OnRelayout(const CRect& /*rcWnd*/) { m_layout.LayoutChildren(this, GetClientRect()); }

void SWindow::UpdateChildrenPosition() { OnRelayout(m_rcWindow); }

void SWindow::RequestRelayout() {
    // Every ancestor lays its children out again: this window's size may change its siblings'.
    for (SWindow* w = this; w != nullptr; w = w->GetParent()) w->m_bLayoutDirty = true;
    if (ISwndContainer* c = GetContainer()) c->OnRelayoutRequested();
}

void SWindow::MarkLayoutDirtyDeep() {
    // Needed because Move stops at a clean window whose rectangle has not changed, and would not
    // reach the widgets below it.
    m_bLayoutDirty = true;
    for (SWindow* child : m_children) child->MarkLayoutDirtyDeep();
}

void SWindow::DispatchShowChanged() {
    // wParam is the visibility that counts in the end: a child whose own flag is set still gets
    // FALSE under a hidden parent.
    SSendMessage(WM_SHOWWINDOW, IsVisible(TRUE), 0);
    // Over a copy: a handler may change the tree.
    const std::vector<SWindow*> children = m_children;
    for (SWindow* child : children) child->DispatchShowChanged();
}

int SWindow::GetFontPx() const { return m_fontSize.toPixelSize(m_nScale); }

CSize SWindow::MeasureText(const SStringW& text, int wrapWidth) const {
    const SApplication* app = App();
    if (app == nullptr) return CSize();
    return STextLayout::Measure(app->GetTextMeasurer(), text, GetFontPx(), wrapWidth);
}

CSize SWindow::GetDesiredSize(int wid, int hei) {
    const CRect pad = GetPaddingPx();
    const CRect mar = GetMarginPx();
    const int extraW = pad.left + pad.right + mar.left + mar.right;
    const int extraH = pad.top + pad.bottom + mar.top + mar.bottom;
    // Wrapping text wraps to the width it will get: its own, else the width offered.
    int wrap = -1;
    // The format built by GetTextFormat here carries DT_SINGLELINE, which rules wrapping out even
    // beside DT_WORDBREAK.
    if ((GetTextFormat() & (DT_WORDBREAK | DT_SINGLELINE)) == DT_WORDBREAK) {
        // With 200 offered and insets of 20 in all the text wraps at 180; with 15 offered nothing
        // is left and wrap becomes -1.
        wrap = m_layoutParam.width.isSpecified() ? m_layoutParam.width.toPixelSize(m_nScale) : wid;
        wrap = wrap > extraW ? wrap - extraW : -1;  // no room known: lines break at line feeds only
    }
    CSize size = MeasureText(m_strText, wrap);
    if (!m_children.empty()) {
        // Children are measured in the space this window will have: its own size where the
        // layout fixes one, else the space offered.
        const int ownW = m_layoutParam.width.isSpecified() ? m_layoutParam.width.toPixelSize(m_nScale) : wid;
        const int ownH = m_layoutParam.height.isSpecified() ? m_layoutParam.height.toPixelSize(m_nScale) : hei;
        // A negative size means unknown and is passed on as -1; an offered 300 with insets of 20
        // leaves the children 280.
        const CSize kids =
            m_layout.MeasureChildren(this, ownW >= 0 ? ownW - extraW : -1, ownH >= 0 ? ownH - extraH : -1);
        size.cx = std::max(size.cx, kids.cx);
        size.cy = std::max(size.cy, kids.cy);
    }
    return SizeAroundContent(size);
}

CSize SWindow::SizeAroundContent(const CSize& content) const {
    const CRect pad = GetPaddingPx();
    const CRect mar = GetMarginPx();
    CSize size(content.cx + pad.left + pad.right + mar.left + mar.right,
               content.cy + pad.top + pad.bottom + mar.top + mar.bottom);
    // Minimums come first and fixed sizes last, so a fixed size wins even below the minimum.
    // Content 50 with insets 20 makes 70, a minimum of 100 raises it to 100, and a fixed width of
    // 80 sets it to 80, insets included.
    size.cx = std::max<int>(size.cx, m_layoutParam.minWidth.toPixelSize(m_nScale));
    size.cy = std::max<int>(size.cy, m_layoutParam.minHeight.toPixelSize(m_nScale));
    if (m_layoutParam.width.isSpecified()) size.cx = m_layoutParam.width.toPixelSize(m_nScale);
    if (m_layoutParam.height.isSpecified()) size.cy = m_layoutParam.height.toPixelSize(m_nScale);
    return size;
}

SWND SWindow::SwndFromPoint(const CPoint& pt, BOOL bIncludeMsgTransparent) const {
    if (!m_bVisible || !m_rcWindow.PtInRect(pt)) return 0;
    // Later children are painted over earlier ones, so they are asked first.
    for (auto it = m_children.rbegin(); it != m_children.rend(); ++it) {
        if (const SWND hit = (*it)->SwndFromPoint(pt, bIncludeMsgTransparent)) return hit;
    }
    // Transparent only for itself: its children had their turn above.
    if (m_bMsgTransparent && !bIncludeMsgTransparent) return 0;
    return m_swnd;
}

// --- painting seam ---

void SWindow::Invalidate() { InvalidateRect(m_rcWindow); }

void SWindow::InvalidateRect(const CRect& rc) {
    if (rc.IsRectEmpty() || !IsVisible(TRUE)) return;
    if (ISwndContainer* c = GetContainer()) c->OnInvalidateRect(rc);
}

SSkinObjBase* SWindow::GetSkin() const { return FindSkin(m_strSkin); }

SSkinObjBase* SWindow::FindSkin(const SStringW& name) const {
    const SApplication* app = App();
    if (app == nullptr || name.IsEmpty()) return nullptr;
    return app->GetUiDef().GetSkinPool().GetSkin(name, m_nScale);
}

SWindow* SWindow::GetWindowFromSwnd(SWND swnd) {
    const SApplication* app = App();
    return app != nullptr ? app->GetSwndWindow(swnd) : nullptr;
}


// --- painting ---

SSkinObjBase* SWindow::GetBkgndSkin() const { return FindSkin(m_strBkgndSkin); }

bool SWindow::GetColorAttr(const SStringW& lowerName, COLORREF* out) const {
    // Only lower-case names match. `out` keeps its value on a miss, which GetTextColor relies on
    // for its default.
    const auto it = m_colors.find(lowerName);
    if (it == m_colors.end()) return false;
    *out = it->second;
    return true;
}

COLORREF SWindow::GetTextColor() const {
    COLORREF cr = RGBA(0x33, 0x33, 0x33, 0xFF);
    // A state without a colour of its own falls through to the next: disabled, pushed, hovered,
    // then the plain colour, then the dark grey above.
    if (IsDisabled(TRUE) && GetColorAttr(L"colortextdisable", &cr)) return cr;
    if ((m_dwState & WndState_PushDown) != 0 && GetColorAttr(L"colortextpush", &cr)) return cr;
    if ((m_dwState & WndState_Hover) != 0 && GetColorAttr(L"colortexthover", &cr)) return cr;
    GetColorAttr(L"colortext", &cr);
    return cr;
}

UINT SWindow::GetTextFormat() const {
    UINT fmt = DT_SINGLELINE;
    SStringW v;
    if (GetAttribute(L"align", &v)) {
        if (v == L"center") fmt |= DT_CENTER;
        if (v == L"right") fmt |= DT_RIGHT;
    }
    // No valign means the middle; "top" sets nothing, because DT_TOP is 0.
    if (!GetAttribute(L"valign", &v) || v == L"middle" || v == L"center") {
        fmt |= DT_VCENTER;
    } else if (v == L"bottom") {
        fmt |= DT_BOTTOM;
    }
    UINT ellipsis = 0;
    // An "ellipsis" attribute hides "dotted" even when its value does not parse.
    if ((GetAttribute(L"ellipsis", &v) || GetAttribute(L"dotted", &v)) && ParseEllipsis(v, &ellipsis)) fmt |= ellipsis;
    return fmt;
}

void SWindow::DrawWindowText(SRenderTarget& rt, const CRect& rc, UINT extraFormat) {
    if (m_strText.IsEmpty()) return;
    CRect rcText = rc;
    DrawText(rt, m_strText, &rcText, GetTextFormat() | extraFormat);
}

int SWindow::DrawText(SRenderTarget& rt, const SStringW& text, CRect* rc, UINT format) {
    return rt.DrawText(text, rc, format, GetFontPx(), GetTextColor());
}

void SWindow::OnDrawBkgnd(SRenderTarget& rt) {
    // A disabled ancestor makes this window look disabled too, though its own bit is not set; the
    // bit is added for drawing only.
    const DWORD state = IsDisabled(TRUE) ? (m_dwState | WndState_Disable) : m_dwState;
    COLORREF cr = 0;
    // The skin wins over the background colour; the border goes on top of either. Its width is one
    // pixel at scales 100 and 150 and two at 200.
    if (SSkinObjBase* skin = GetBkgndSkin()) {
        skin->DrawByState(rt, m_rcWindow, state);
    } else if (GetColorAttr(L"colorbkgnd", &cr)) {
        rt.FillRect(m_rcWindow, cr);
    }
    if (GetColorAttr(L"colorborder", &cr)) rt.DrawRect(m_rcWindow, cr, std::max(1, m_nScale / 100));
}

void SWindow::OnDrawContent(SRenderTarget& rt) {
    const DWORD state = IsDisabled(TRUE) ? (m_dwState | WndState_Disable) : m_dwState;
    if (SSkinObjBase* skin = GetSkin()) skin->DrawByState(rt, GetClientRect(), state);
    DrawWindowText(rt, GetClientRect());
}

void SWindow::OnPaint(SRenderTarget& rt) {
    OnDrawBkgnd(rt);
    OnDrawContent(rt);
    if (ShowsFocusCue()) OnDrawFocus(rt);
}

bool SWindow::ShowsFocusCue() const {
    const ISwndContainer* c = GetContainer();
    if (c == nullptr || c->GetFocus() != m_swnd || !c->IsFocusCueShown()) return false;
    SStringW v;
    return !GetAttribute(L"drawfocusrect", &v) || ParseBool(v);
}

void SWindow::DrawFocusRect(SRenderTarget& rt, const CRect& rc, COLORREF color) const {
    if (rc.Width() < 2 || rc.Height() < 2) return;
    cairo_t* cr = rt.GetCairo();
    cairo_save(cr);
    // The colour holds red in its low byte, then green, blue and alpha in the top one; cairo wants
    // parts from 0 to 1.
    cairo_set_source_rgba(cr, (color & 0xFF) / 255.0, (color >> 8 & 0xFF) / 255.0, (color >> 16 & 0xFF) / 255.0,
                          (color >> 24 & 0xFF) / 255.0);
    cairo_set_antialias(cr, CAIRO_ANTIALIAS_NONE);
    cairo_set_line_width(cr, 1.0);
    const double dash = 1.0;
    cairo_set_dash(cr, &dash, 1, 0.0);
    // Half a pixel in, a one-pixel line covers whole pixels: for 0 to 10 the path runs from 0.5 to
    // 9.5 and fills pixels 0 to 9.
    cairo_rectangle(cr, rc.left + 0.5, rc.top + 0.5, rc.Width() - 1.0, rc.Height() - 1.0);
    cairo_stroke(cr);
    cairo_restore(cr);
}

void SWindow::PaintTree(SRenderTarget& rt, const CRect& rcDirty) {
    if (!m_bVisible) return;
    CRect rcPaint;
    // Nothing in common with the dirty area ends the whole branch, children included. A window
    // from 0 to 100 with a dirty area from 80 to 150 paints 80 to 100.
    if (!rcPaint.IntersectRect(m_rcWindow, rcDirty)) return;
    rt.PushClipRect(rcPaint);
    OnPaint(rt);
    CRect rcChildren;
    if (rcChildren.IntersectRect(rcPaint, GetChildrenClipRect())) {
        for (SWindow* child : m_children) child->PaintTree(rt, rcChildren);
    }
    OnPaintOverChildren(rt);
    rt.PopClip();
}


CSize SWindow::GetMarkSizePx() const {
    const SSkinObjBase* skin = GetSkin();
    const CSize mark = skin != nullptr ? skin->GetSkinSize() : CSize();
    // A skin without a usable size counts as none: the mark is then a square two pixels larger
    // than the font, 16 for a font of 14.
    if (mark.cx > 0 && mark.cy > 0) return mark;
    return CSize(GetFontPx() + 2, GetFontPx() + 2);
}

CSize SWindow::GetMarkAndTextDesiredSize() const {
    const CSize mark = GetMarkSizePx();
    const CSize text = MeasureText(m_strText);
    // The gap counts only when there is text: mark 16, gap 6 and text 40 make 62, an empty text
    // just 16.
    const int lead = text.cx > 0 ? mark.cx + GetMarkGapPx() : mark.cx;
    return SizeAroundContent(CSize(lead + text.cx, std::max(mark.cy, text.cy)));
}

CRect SWindow::GetMarkTextRect() const {
    CRect rc = GetClientRect();
    rc.left = std::min(rc.right, rc.left + GetMarkSizePx().cx + GetMarkGapPx());
    return rc;
}

void SWindow::DrawMarkFocus(SRenderTarget& rt) {
    const CRect rcText = GetMarkTextRect();
    CRect rc;
    if (m_strText.IsEmpty() || rcText.IsRectEmpty()) {
        const CRect client = GetClientRect();
        const CSize mark = GetMarkSizePx();
        // Centred: a mark of 16 in a height of 30 starts 7 below the top. The bottom is set on the
        // next line, from the top.
        rc = CRect(client.left, client.top + (client.Height() - mark.cy) / 2, client.left + mark.cx, 0);
        rc.bottom = rc.top + mark.cy;
    } else {
        const CSize text = MeasureText(m_strText);
        const int top = rcText.top + (rcText.Height() - text.cy) / 2;
        rc = CRect(rcText.left, top, std::min(rcText.right, rcText.left + text.cx), top + text.cy);
    }
    rc.InflateRect(2, 1, 2, 1);
    // Growing may pass the window's edge, where PaintTree clips; the cut keeps the frame's sides
    // visible.
    rc.IntersectRect(rc, m_rcWindow);
    DrawFocusRect(rt, rc, GetTextColor());
}

void SWindow::PaintMarkAndText(SRenderTarget& rt, bool bRound) {
    const CRect rc = GetClientRect();
    const DWORD state = IsDisabled(TRUE) ? (m_dwState | WndState_Disable) : m_dwState;
    SSkinObjBase* skin = GetSkin();
    const CSize mark = GetMarkSizePx();
    CRect rcMark(rc.left, rc.top + (rc.Height() - mark.cy) / 2, rc.left + mark.cx, 0);
    rcMark.bottom = rcMark.top + mark.cy;
    if (skin != nullptr) {
        skin->DrawByState(rt, rcMark, state);
    } else {
        const bool disabled = (state & WndState_Disable) != 0;
        const COLORREF accent = disabled ? RGBA(0xC8, 0xCC, 0xD2, 0xFF) : RGBA(0x17, 0x79, 0xE2, 0xFF);
        const COLORREF edge = (state & (WndState_Hover | WndState_PushDown)) != 0 ? accent : RGBA(0x9A, 0xA1, 0xAB, 0xFF);
        // Half the width makes a circle; otherwise the corner grows with the scale, 2 at 100 and 3
        // at 150.
        const int radius = bRound ? mark.cx / 2 : 2 * m_nScale / 100;
        if ((state & WndState_Check) != 0) {
            rt.FillRoundRect(rcMark, radius, accent);
            CRect dot = rcMark;
            // A third off each side: a mark of 16 loses 5 on each and keeps a white dot of 6.
            dot.DeflateRect(mark.cx / 3, mark.cy / 3, mark.cx / 3, mark.cy / 3);
            rt.FillRoundRect(dot, bRound ? dot.Width() / 2 : 1, RGBA(0xFF, 0xFF, 0xFF, 0xFF));
        } else {
            // Filled whole in the edge colour, then covered with white one pixel further in, which
            // leaves a one-pixel ring; the inner radius is one less to keep the ring even at the
            // corners.
            rt.FillRoundRect(rcMark, radius, edge);
            CRect in = rcMark;
            in.DeflateRect(1, 1, 1, 1);
            rt.FillRoundRect(in, std::max(0, radius - 1), RGBA(0xFF, 0xFF, 0xFF, 0xFF));
        }
    }
    // Shortened at the end even when no ellipsis attribute asks for it.
    DrawWindowText(rt, GetMarkTextRect(), DT_END_ELLIPSIS);
}

}  // namespace SOUI
