#pragma once
// The horizontal tip box: one page of its layout's tab control, chosen by a type number, with a
// title, up to two body texts and the page's buttons. Type 16 is the export-finished box whose
// OK opens the output folder. It stays over its owner: when the owner moves while the box is
// open, the box moves with it. A local of the code that runs it; UI thread only.

#include <map>

#include "CSize.h"
#include "SDlgBase.h"

namespace SOUI {

class SDlgTipH : public SDlgBase {
public:
    static constexpr int kTypeExportDone = 16;
    // Width and height at 100 % scale for each type the layout has a page for.
    static const std::map<int, CSize>& TipBoxSizeTable();

    // "确认" and "取消" as button texts keep the page's own captions.
    SDlgTipH(int type, SStringW text1, SStringW text2, SStringW title, SStringW okText, SStringW cancelText);
    ~SDlgTipH() override;

    // 1 "btn_ok", 2 "btn_cancel", 9 "btn_help"; 8 "btn_close", Esc and WM_CLOSE.
    BOOL _HandleEvent(EventArgs* pEvt) override;
    BOOL ProcessWindowMessage(HWND hWnd, UINT msg, WPARAM wParam, LPARAM lParam, LRESULT& lResult,
                              DWORD dwMsgMapID = 0) override;

    int GetType() const { return m_type; }
    SWindow* GetPage() const { return m_pPage; }
    bool IsShown() const { return m_bShown; }
    // Moves the box by as much as its owner moved since the last call (or since it was shown).
    void FollowOwner();

private:
    void OnInitDialog();
    // The creation size of the type at the window's scale.
    void ApplyTypeSize();

    SStringW m_text1;
    SStringW m_text2;
    SStringW m_title;
    SStringW m_okText;
    SStringW m_cancelText;
    int m_type;
    SWindow* m_pPage = nullptr;
    bool m_bShown = false;
    RECT m_ownerRect{};
    bool m_bOwnerKnown = false;
};

}  // namespace SOUI
