#pragma once
// The widget: a node of a host's window tree with a name, an id, attributes, texts, state
// bits, an event set and a place in its parent's layout. Children are owned by their parent
// (created by the layout loader or given to InsertChild). UI thread only.
//
// Coordinates are host-client pixels. Events a widget fires go to its subscribers; unhandled,
// to its owner when it has one, else to its container's host (plain ancestors are skipped).

#include <map>
#include <vector>

#include "CRect.h"
#include "ISwndContainer.h"
#include "SEventSet.h"
#include "SKitMsgs.h"
#include "SLayout.h"
#include "SLayoutParam.h"
#include "SObject.h"

namespace SOUI {

class SSkinObjBase;
class SRenderTarget;

// State bits.
constexpr DWORD WndState_Normal = 0x00;
constexpr DWORD WndState_Hover = 0x01;
constexpr DWORD WndState_PushDown = 0x02;
constexpr DWORD WndState_Check = 0x04;
constexpr DWORD WndState_Disable = 0x08;

// GetWindow codes.
constexpr int GSW_FIRSTCHILD = 0;
constexpr int GSW_LASTCHILD = 1;
constexpr int GSW_PREVSIBLING = 2;
constexpr int GSW_NEXTSIBLING = 3;
constexpr int GSW_PARENT = 5;
constexpr int GSW_OWNER = 6;

// Keys a focused widget wants for itself (OnGetDlgCode); the host then leaves them alone.
constexpr UINT SC_WANTARROWS = 0x0001;
constexpr UINT SC_WANTTAB = 0x0002;
constexpr UINT SC_WANTRETURN = 0x0004;
constexpr UINT SC_WANTCHARS = 0x0008;
constexpr UINT SC_WANTESCAPE = 0x0010;
constexpr UINT SC_WANTALLKEYS = 0xFFFF;

// InsertChild positions.
inline SWindow* const ICWND_FIRST = reinterpret_cast<SWindow*>(static_cast<intptr_t>(-1));
inline SWindow* const ICWND_LAST = nullptr;

class SWindow : public SObject {
    SOUI_CLASS_NAME_EX(SWindow, SObject, L"window", kObjWindow)
public:
    SWindow();
    ~SWindow() override;

    // --- identity ---
    SWND GetSwnd() const { return m_swnd; }
    int GetID() const override { return m_nID; }
    void SetID(int id) { m_nID = id; }
    SStringW GetName() const override { return m_strName; }
    void SetName(const SStringW& name) { m_strName = name; }

    // --- tree ---
    SWindow* GetParent() const { return m_pParent; }
    SWindow* GetRoot() const;
    // The child at 1-based index i (1..count), null outside.
    SWindow* GetChild(int i) const;
    int GetChildrenCount() const { return static_cast<int>(m_children.size()); }
    SWindow* GetWindow(int code) const;
    SWindow* GetNextSibling() const { return GetWindow(GSW_NEXTSIBLING); }
    SWindow* GetPrevSibling() const { return GetWindow(GSW_PREVSIBLING); }
    // Takes ownership of `child`; after `after` (ICWND_FIRST, ICWND_LAST or a child).
    void InsertChild(SWindow* child, SWindow* after = ICWND_LAST);
    // Gives ownership back to the caller; false when not a child.
    bool RemoveChild(SWindow* child);
    // Destroys a child and its subtree; false when not a child.
    bool DestroyChild(SWindow* child);
    void DestroyAllChildren();
    bool IsDescendant(const SWindow* ancestor) const;

    // The event owner: unhandled events go here before the host (not owned).
    void SetOwner(SWindow* owner) { m_pOwner = owner; }
    SWindow* GetOwner() const { return m_pOwner; }

    // The container, taken from the root; null while the tree is not hosted.
    ISwndContainer* GetContainer() const;
    void SetContainer(ISwndContainer* container) { m_pContainer = container; }

    // --- look-up (whole subtree, nDeep -1 = any depth; this window itself is not searched) ---
    SWindow* FindChildByName(const SStringW& name, int nDeep = -1) const;
    SWindow* FindChildByID(int id, int nDeep = -1) const;
    // Class-checked look-ups: a window of the name that fails T's class test is a miss; a miss
    // writes the kit's look-up failure line to the debug output.
    template <class T>
    T* FindChildByName2(const SStringW& name, int nDeep = -1) const {
        SWindow* w = FindChildByName(name, nDeep);
        if (w != nullptr && w->IsClass(T::GetClassName())) return static_cast<T*>(w);
        LogFindFailure(T::GetClassName(), name, nDeep);
        return nullptr;
    }
    template <class T>
    T* FindChildByID2(int id, int nDeep = -1) const {
        SWindow* w = FindChildByID(id, nDeep);
        if (w != nullptr && w->IsClass(T::GetClassName())) return static_cast<T*>(w);
        LogFindFailure(T::GetClassName(), SStringW(std::to_wstring(id)), nDeep);
        return nullptr;
    }
    static void LogFindFailure(LPCWSTR className, const SStringW& name, int nDeep);

    // --- XML ---
    // Applies objattr defaults and "class" styles already done by the creator; here the
    // element's attributes in order, then WM_CREATE to the widget (non-zero: FALSE, and the
    // creating parent destroys it), then its children.
    BOOL InitFromXml(pugi::xml_node node) override;
    // The element's "class" style, then its own attributes in order; nothing else.
    void ApplyXmlAttributes(pugi::xml_node node);
    // Creates one child per element (unknown tags and "template" are skipped; an "include"
    // element with "src" stands for that layout's children); the last one made, or null.
    SWindow* CreateChildren(pugi::xml_node parentNode);
    // The children of the "include" element of the layout `src` ("TYPE:name"); the last one
    // made, or null (a missing layout is logged).
    SWindow* CreateIncludedChildren(const SStringW& src);
    // Parses `xml` (a fragment, several top elements allowed) and creates them as children.
    BOOL CreateChildrenFromXml(const SStringW& xml);

    // --- attributes ---
    HRESULT SetAttribute(const SStringW& name, const SStringW& value, BOOL bLoading = FALSE) override;
    // The last value given for an attribute this window kept ("" and false when none).
    bool GetAttribute(const SStringW& name, SStringW* value) const;
    // Applies the attributes of a style class (newest style pool first).
    bool ApplyStyleClass(const SStringW& className);
    static bool ParseBool(const SStringW& value) { return !(value == L"0" || value.CompareNoCase(L"false") == 0); }

    // --- texts (raw text is kept; the shown text is tr(raw, host context)) ---
    void SetWindowText(const SStringW& text);
    SStringW GetWindowText(BOOL bRawText = FALSE) const;
    void SetToolTipText(const SStringW& text);
    SStringW GetToolTipText() const;
    // The tip shown while the pointer rests on this widget: the widget it belongs to (0: none),
    // its text and rectangle (host client). A widget hosting trees of its own (a list's rows)
    // answers for the widget under the pointer in them.
    virtual SWND GetHoverTip(SStringW* text, CRect* rc) const;
    // The translation context: the root's "trCtx" attribute.
    SStringW GetTrCtx() const;

    // --- visibility, enable, state ---
    void SetVisible(BOOL bVisible, BOOL bUpdate = FALSE);
    // bCheckParent: also every ancestor.
    BOOL IsVisible(BOOL bCheckParent = FALSE) const;
    void EnableWindow(BOOL bEnable, BOOL bUpdate = FALSE);
    BOOL IsDisabled(BOOL bCheckParent = FALSE) const;
    DWORD GetState() const { return m_dwState; }
    // Returns the old state; fires "on_state_changed" when it changed.
    DWORD ModifyState(DWORD dwStateAdd, DWORD dwStateRemove, BOOL bUpdate = FALSE);
    BOOL IsChecked() const { return (m_dwState & WndState_Check) != 0 ? TRUE : FALSE; }
    virtual void SetCheck(BOOL bCheck);
    BOOL IsMsgTransparent() const { return m_bMsgTransparent ? TRUE : FALSE; }
    BOOL IsFocusable() const { return m_bFocusable ? TRUE : FALSE; }
    // False for a press that means nothing to this widget: a plain container, text or picture
    // that fires no command, takes no focus and has no press, release or command subscriber.
    // Such a press inside a caption is the caption's (the host routes it there).
    virtual bool TakesClick() const;
    // The "cursor" attribute (a name CursorIdFromName knows); empty: the host's arrow.
    SStringW GetCursorName() const { return m_strCursor; }
    // The cursor while the pointer is over this widget or it holds the capture: its own by
    // default; a list asks the row widget under the pointer first.
    virtual SStringW GetPointerCursorName() const { return m_strCursor; }
    void SetFocusable(BOOL b) { m_bFocusable = b != FALSE; }
    ULONG_PTR GetUserData() const { return m_uData; }
    ULONG_PTR SetUserData(ULONG_PTR data);

    // --- focus and capture (through the container) ---
    void SetFocus();
    void KillFocus();
    BOOL IsFocused() const;
    SWND SetCapture();
    BOOL ReleaseCapture();
    virtual UINT OnGetDlgCode() const { return 0; }

    // --- events ---
    SEventSet* GetEventSet() { return &m_evtSet; }
    bool SubscribeEvent(int id, const ISlotFunctor& slot) { return m_evtSet.subscribeEvent(id, slot); }
    bool SubscribeEvent(LPCWSTR name, const ISlotFunctor& slot) { return m_evtSet.subscribeEvent(name, slot); }
    // Fills sender, idFrom and nameFrom when empty, calls subscribers, passes it on unhandled.
    // Returns TRUE when anyone handled it. A muted set calls nobody and passes nothing on.
    virtual BOOL FireEvent(EventArgs& evt);
    BOOL FireCommand();
    BOOL FireCtxMenu(const CPoint& pt);

    // --- messages ---
    // Synchronous message to this widget; *pbMsgHandled tells whether its map took it.
    LRESULT SSendMessage(UINT msg, WPARAM wParam = 0, LPARAM lParam = 0, BOOL* pbMsgHandled = nullptr);
    // The widget's message map; TRUE when handled. Overrides end by calling their base.
    virtual BOOL ProcessSwndMessage(UINT msg, WPARAM wParam, LPARAM lParam, LRESULT& lResult);
    void SetMsgHandled(BOOL handled) { m_bMsgHandled = handled != FALSE; }
    BOOL IsMsgHandled() const { return m_bMsgHandled ? TRUE : FALSE; }
    // Sends `msg` to this window and every descendant (parents first).
    void SDispatchMessage(UINT msg, WPARAM wParam = 0, LPARAM lParam = 0);

    // --- timers (delivered as UM_SWNDTIMER with the id) ---
    BOOL SetTimer(char id, UINT elapseMs);
    void KillTimer(char id);

    // --- geometry and layout ---
    CRect GetWindowRect() const { return m_rcWindow; }
    // The window rectangle less margin and padding (and whatever a subclass keeps for itself,
    // such as scroll bars).
    virtual CRect GetClientRect() const;
    // Moves the window (host pixels) and lays its children out. A window that keeps its
    // rectangle and was not marked for layout keeps its children where they are: one changed
    // text then lays out its own branch, not the whole tree.
    void Move(const CRect& rc);
    // Lays the children out in the current client rectangle.
    void UpdateChildrenPosition();
    SLayoutParam* GetLayoutParam() { return &m_layoutParam; }
    const SLayoutParam* GetLayoutParam() const { return &m_layoutParam; }
    SLayout* GetLayout() { return &m_layout; }
    const SLayout* GetLayout() const { return &m_layout; }
    // Asks the host for a new layout before the next paint, for this window and its ancestors.
    void RequestRelayout();
    // Marks this window and every descendant for the next layout (a new tree or size policy).
    void MarkLayoutDirtyDeep();
    // Sends WM_SHOWWINDOW (wParam: IsVisible(TRUE)) to this window and every descendant: what
    // the branch shows changed (its own or an ancestor's visibility, or the host's). Widgets
    // with native parts or timers follow it at once instead of looking again and again.
    void DispatchShowChanged();
    // The size this window wants when its width or height is -1 (content); `wid`/`hei` are
    // the space offered (-1 unknown). The base sizes to the text, else to the children, plus
    // padding and margin.
    virtual CSize GetDesiredSize(int wid, int hei);
    // `content` plus padding and margin, at least the layout's minimum size; a width or height
    // the layout sets stays as set.
    CSize SizeAroundContent(const CSize& content) const;
    // The text's extent at the window's font and scale: lines break at line feeds and, with
    // `wrapWidth` > 0, wrap to that many pixels.
    CSize MeasureText(const SStringW& text, int wrapWidth = -1) const;
    CRect GetPaddingPx() const;
    CRect GetMarginPx() const;
    int GetFontPx() const;
    int GetScale() const { return m_nScale; }
    // The widget under `pt` that takes mouse input (self included), 0 when none.
    virtual SWND SwndFromPoint(const CPoint& pt, BOOL bIncludeMsgTransparent = FALSE) const;

    // --- painting ---
    // Paints this window, then its visible children that meet `rcDirty`, each clipped to its
    // window rectangle and to GetChildrenClipRect, then what goes over the children.
    void PaintTree(SRenderTarget& rt, const CRect& rcDirty);
    // A colour attribute ("colorText", "colorBkgnd", ...) as parsed; false when not set.
    bool GetColorAttr(const SStringW& lowerName, COLORREF* out) const;
    // The text colour for the current state (colorTextDisable/Push/Hover, else colorText).
    COLORREF GetTextColor() const;
    // DT_ flags from "align"/"valign" and the ellipsis of "ellipsis" (else "dotted"): "1"/"end"
    // DT_END_ELLIPSIS, "path" DT_PATH_ELLIPSIS; single line unless a subclass says otherwise. With
    // DT_WORDBREAK the desired size wraps the text to the width the window gets.
    virtual UINT GetTextFormat() const;
    // The window's own text drawing: `text` in `*rc` by `format` as given, in the window's font
    // and state colour. With DT_CALCRECT nothing is drawn and `*rc` becomes the text's extent.
    // Returns the text's height.
    virtual int DrawText(SRenderTarget& rt, const SStringW& text, CRect* rc, UINT format);
    SSkinObjBase* GetBkgndSkin() const;
    void Invalidate();
    void InvalidateRect(const CRect& rc);
    SStringW GetSkinName() const { return m_strSkin; }
    SStringW GetBkgndSkinName() const { return m_strBkgndSkin; }
    // The skin for the window's scale, from the UI definitions (null when unknown).
    SSkinObjBase* GetSkin() const;
    // The skin `name` for the window's scale; null when the name is empty or unknown.
    SSkinObjBase* FindSkin(const SStringW& name) const;

    // Widgets by handle (null when the window is gone).
    static SWindow* GetWindowFromSwnd(SWND swnd);

protected:
    // Background (bkgnd skin, then colorBkgnd, then colorBorder), then the content, then the
    // focus indication while ShowsFocusCue().
    virtual void OnPaint(SRenderTarget& rt);
    // The focus indication of a focused widget; the base has none.
    virtual void OnDrawFocus(SRenderTarget& /*rt*/) {}
    // Focused, its container shows focus cues (after keyboard navigation) and "drawFocusRect"
    // is not 0.
    bool ShowsFocusCue() const;
    // A dotted one-pixel rectangle just inside `rc`.
    void DrawFocusRect(SRenderTarget& rt, const CRect& rc, COLORREF color) const;
    virtual void OnDrawBkgnd(SRenderTarget& rt);
    // The base draws the window skin by state over the client area, then the text.
    virtual void OnDrawContent(SRenderTarget& rt);
    // Where the children may paint: the window rectangle; windows with scroll bars keep them off.
    virtual CRect GetChildrenClipRect() const { return m_rcWindow; }
    // Drawn over the children, e.g. scroll bars.
    virtual void OnPaintOverChildren(SRenderTarget& /*rt*/) {}
    // The text in `rc` with the window's font, state colour and "align"/"valign".
    void DrawWindowText(SRenderTarget& rt, const CRect& rc, UINT extraFormat = 0);
    // Checks and radios: the state mark (the skin, else a drawn box or circle) at the left,
    // vertically centred, then the text.
    void PaintMarkAndText(SRenderTarget& rt, bool bRound);
    // The mark's size (the skin's frame, else one a little larger than the font) and the gap
    // between mark and text, in pixels.
    CSize GetMarkSizePx() const;
    int GetMarkGapPx() const { return 4 * m_nScale / 100; }
    // Checks and radios sized to content: the mark, the gap and the text side by side.
    CSize GetMarkAndTextDesiredSize() const;
    // Where PaintMarkAndText puts the text.
    CRect GetMarkTextRect() const;
    // The focus indication of checks and radios: around the text, else around the mark.
    void DrawMarkFocus(SRenderTarget& rt);
    // --- message handlers called by the base map; defaults do the kit's work ---
    virtual void OnTimer(char /*id*/) {}
    virtual void OnScaleChanged(int scale);
    virtual void OnLanguageChanged();
    virtual void OnMouseHover(WPARAM wParam, const CPoint& pt);
    virtual void OnMouseLeave();
    virtual void OnMouseMove(UINT nFlags, const CPoint& pt);
    virtual void OnLButtonDown(UINT nFlags, const CPoint& pt);
    virtual void OnLButtonUp(UINT nFlags, const CPoint& pt);
    virtual void OnLButtonDblClk(UINT nFlags, const CPoint& pt) { OnLButtonDown(nFlags, pt); }
    virtual void OnRButtonDown(UINT nFlags, const CPoint& pt);
    // Asks for the context menu: WM_CONTEXTMENU to this window at the screen point.
    virtual void OnRButtonUp(UINT nFlags, const CPoint& pt);
    // Shows the window's own context menu at `ptScreen`; called for WM_CONTEXTMENU only when
    // no subscriber of "on_conext_menu" cancelled it. The base has none.
    virtual void OnContextMenu(const CPoint& /*ptScreen*/) { SetMsgHandled(FALSE); }
    // Unhandled here: passed to the parent, as Windows passes a wheel up the window chain.
    virtual void OnMouseWheel(UINT nFlags, short zDelta, const CPoint& pt);
    virtual void OnKeyDown(UINT nChar, UINT nRepCnt, UINT nFlags);
    virtual void OnKeyUp(UINT /*nChar*/, UINT /*nRepCnt*/, UINT /*nFlags*/) { SetMsgHandled(FALSE); }
    virtual void OnChar(UINT /*nChar*/, UINT /*nRepCnt*/, UINT /*nFlags*/) { SetMsgHandled(FALSE); }
    virtual void OnSetFocus(SWND /*wndOld*/);
    virtual void OnKillFocus(SWND /*wndFocus*/);
    virtual void OnCaptureChanged() {}
    // Press and release on this enabled widget: fire the command event. Plain windows do so
    // only with a non-zero id; buttons, checks and radios always.
    virtual BOOL WantsCommandOnClick() const { return m_nID != 0; }
    virtual void OnClick() { FireCommand(); }
    // Children are laid out after the window moved.
    virtual void OnRelayout(const CRect& rcWnd);
    // A subclass's view of the shown text after it changed.
    virtual void OnContentChanged() {}

    void TranslateText();

    SWND m_swnd = 0;
    SWindow* m_pParent = nullptr;
    SWindow* m_pOwner = nullptr;
    ISwndContainer* m_pContainer = nullptr;  // set on the root only
    std::vector<SWindow*> m_children;        // owned

    int m_nID = 0;
    SStringW m_strName;
    SStringW m_strRawText;
    SStringW m_strText;
    SStringW m_strRawTip;
    SStringW m_strTip;
    SStringW m_strSkin;
    SStringW m_strBkgndSkin;
    SStringW m_strClass;
    SStringW m_strCursor;
    std::map<SStringW, SStringW> m_attrs;  // lower-case name -> last value kept
    std::map<SStringW, COLORREF> m_colors;  // lower-case colour attributes, parsed

    DWORD m_dwState = WndState_Normal;
    bool m_bVisible = true;
    bool m_bMsgTransparent = false;
    bool m_bFocusable = false;
    bool m_bMsgHandled = false;
    ULONG_PTR m_uData = 0;

    SEventSet m_evtSet;
    SLayoutParam m_layoutParam;
    SLayout m_layout;
    SLayoutSize m_padding[4];
    SLayoutSize m_margin[4];
    SLayoutSize m_fontSize{12.0f, SLayoutSize::dp};
    CRect m_rcWindow;
    int m_nScale = 100;
    bool m_bLayoutDirty = true;  // its children must be laid out at the next Move
};

}  // namespace SOUI
