#pragma once
// The popup window of a tracked menu: a borderless tool window whose root stacks one row per
// item. It keeps the hot row (mouse hover or Up/Down) and reports a clicked item's id through
// a handler. Shown, it holds the pointer and keyboard (the presenter's hold), so presses
// outside it come to it too. Made and destroyed by SMenuEx::TrackPopupMenu; UI thread only.

#include <functional>
#include <utility>
#include <vector>

#include "SHostWnd.h"
#include "SMenuExItem.h"

namespace SOUI {

// One entry of a menu as loaded.
struct SMenuExEntry {
    int id = 0;
    SStringW text;
    SStringW icon;  // skin name, empty for none
    bool disabled = false;
    bool separator = false;
};

// What the menu's root element says about its look.
struct SMenuExLook {
    SLayoutSize itemHeight{30.0f, SLayoutSize::dp};
    SLayoutSize sepHeight{7.0f, SLayoutSize::dp};
    SLayoutSize minWidth{120.0f, SLayoutSize::dp};
    std::vector<std::pair<SStringW, SStringW>> rowAttrs;   // given to every row
    std::vector<std::pair<SStringW, SStringW>> rootAttrs;  // given to the window's root
};

class SMenuExWnd : public SHostWnd {
public:
    // `onEnd` gets the clicked item's id.
    using EndHandler = std::function<void(int id)>;

    SMenuExWnd(const std::vector<SMenuExEntry>& entries, const SMenuExLook& look, int scale, EndHandler onEnd);
    ~SMenuExWnd() override;

    // The window size the rows need at the scale (pixels).
    CSize GetMenuSize() const;
    // Creates the hidden window over `hOwner` at `rc` (screen pixels), holding the input once
    // it is shown.
    HWND CreateMenu(HWND hOwner, const CRect& rc);

    int GetRowCount() const { return static_cast<int>(m_rows.size()); }
    SMenuExItem* GetRow(int index) const;
    // The hot row, -1 when none.
    int GetHotIndex() const { return m_hot; }
    // Moves the hot row by `step` (+1 down, -1 up) over the items that can be chosen, wrapping.
    void MoveHot(int step);
    // The hot item's id, 0 when no row is hot.
    int GetHotId() const;

    BOOL ProcessWindowMessage(HWND hWnd, UINT msg, WPARAM wParam, LPARAM lParam, LRESULT& lResult,
                              DWORD dwMsgMapID = 0) override;

private:
    void SetHot(int index);
    int RowFromPoint(const CPoint& pt) const;
    bool IsChoosable(int index) const;

    std::vector<SMenuExItem*> m_rows;  // owned by the root
    int m_hot = -1;
    EndHandler m_onEnd;
};

}  // namespace SOUI
