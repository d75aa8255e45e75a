#pragma once
// The program's message and confirmation box on "LAYOUT:XML_TIP": a title, an optional icon,
// text paragraphs (selectable read-only edits by default) and up to two buttons; an empty
// button text hides its button. It sizes itself to its text: a paragraph column wider than
// 800 pixels is limited to that and wraps downwards, and the body is at least 320 layout units
// wide. Ends with 1 ("btn_ok", Enter), 2 ("btn_no", the key n, WM_CLOSE), 8 ("btn_close",
// Esc, destroyed without a result) or 100 (recalled).
// Usually a local of the code that runs it; UI thread only.

#include <vector>

#include "SDlgBase.h"

namespace SOUI {

class SButton;
class SImageWnd;
class SScrollView;

class SDlgTipChina : public SDlgBase {
public:
    static constexpr int kMaxTextWidth = 800;
    static constexpr int kMinBodyWidth = 320;

    SDlgTipChina(const SStringW& title, const SStringW& text1, const SStringW& text2, const SStringW& iconSkin,
                 const SStringW& okText, const SStringW& cancelText);
    SDlgTipChina(const SStringW& title, const SStringW& okText, const SStringW& cancelText);
    SDlgTipChina();
    ~SDlgTipChina() override;

    // Appends a paragraph; an empty one stays in the list and shows nothing.
    SDlgTipChina& AddText(const SStringW& paragraph);
    SDlgTipChina& SetTitle(const SStringW& title);
    SDlgTipChina& SetOkText(const SStringW& text);
    // Paragraphs and the text column's content centred instead of left-aligned; set before the
    // box runs.
    void SetCenterText(bool center) { m_bCenterText = center; }
    // Paragraphs as static text instead of selectable edits; set before the box runs.
    void SetUseEditControls(bool use) { m_bUseEdit = use; }
    // True once the open box has built its content: only then may UpdateContent be called.
    bool IsInitialised() const { return m_bInitialised; }

    // Pushes title, icon, paragraphs and button texts into the window. Run at initialisation;
    // on an open box it adds the paragraph controls again.
    void UpdateContent();

    BOOL _HandleEvent(EventArgs* pEvt) override;
    BOOL ProcessWindowMessage(HWND hWnd, UINT msg, WPARAM wParam, LPARAM lParam, LRESULT& lResult,
                              DWORD dwMsgMapID = 0) override;

private:
    void OnInitDialog(HWND hWnd, UINT msg, WPARAM wParam, LPARAM lParam, LRESULT& lResult);
    // One paragraph control in "wnd_tip" with the paragraph as text and tooltip; null for an
    // empty paragraph or without "wnd_tip".
    SWindow* AddLineWindow(const SStringW& paragraph);
    // Widens the window to the root's padding plus the minimum width at the current scale.
    void FitMinWidth();
    // Keeps the computed size through later layout passes.
    void FreezeSize();

    SStringW m_strTitle;
    SStringW m_strIconSkin;
    SStringW m_strOkText;
    SStringW m_strCancelText;
    std::vector<SStringW> m_paragraphs;
    int m_nMaxWidth = kMaxTextWidth;
    int m_nMinWidth = kMinBodyWidth;
    bool m_bCenterText = false;
    bool m_bInitialised = false;
    bool m_bUseEdit = true;

    SImageWnd* m_pImgTip = nullptr;
    SScrollView* m_pWndTip = nullptr;
    SWindow* m_pTitleName = nullptr;
    SWindow* m_pWndBkgnd = nullptr;
    SButton* m_pBtnOk = nullptr;
    SButton* m_pBtnNo = nullptr;
    SButton* m_pBtnClose = nullptr;
};

}  // namespace SOUI
