#pragma once
// A popup menu loaded from a "TYPE:name" XML resource and tracked at a screen point. Tracking
// shows the menu's own window inside the work area of the monitor at the point and runs a
// nested loop until an item is clicked or chosen with the keyboard (its id is posted to the
// owner as WM_COMMAND and returned) or the menu is dismissed (Esc, a press outside the menu,
// which goes nowhere else, the menu's hold on the input broken, the owner going away, and what
// ends every open popup (SOpenPopups): nothing is posted, 0 is returned). Focus changes the
// window system reports do not end it: on a display the menu holds the pointer and keyboard,
// and where the focus goes differs between window managers. UI thread only.
//
// The menu must outlive its track: handlers that run inside it may end it, not destroy it.
//
// Resource: <menu itemHeight= sepHeight= minWidth= iconWidth= textMargin= itemSkin= sepSkin=
// colorText= colorTextDisable= colorHover= colorSep= font= ...> with <item id= icon= disable=>
// text</item> (or text="...") and <sep/>. Other root attributes (colorBkgnd, colorBorder,
// padding, skin, ...) go to the menu window's root.

#include <memory>
#include <vector>

#include "IOpenPopup.h"
#include "SMenuExWnd.h"
#include "SMessageLoop.h"

namespace SOUI {

class SMenuEx : private IMessageFilter, private IOpenPopup {
public:
    SMenuEx();
    ~SMenuEx() override;
    SMenuEx(const SMenuEx&) = delete;
    SMenuEx& operator=(const SMenuEx&) = delete;

    // FALSE (and no items) when the resource is missing, not XML or has no "menu" root.
    BOOL LoadMenu(const SStringW& resName);
    BOOL LoadMenu(pugi::xml_node xmlMenu);

    // Shows the menu with its top-left at (x, y) (screen pixels; moved to stay inside the work
    // area) over `hOwner` at `scale` percent and runs until it ends. `flags` is accepted for
    // the caller's shape; every track works the same. Returns the chosen id, 0 for none.
    int TrackPopupMenu(UINT flags, int x, int y, HWND hOwner, int scale = 100);
    // Ends a running track with `id` (0: no choice); the menu's window and its hold go at once.
    // Nothing when not tracking.
    void EndMenu(int id = 0);

    const std::vector<SMenuExEntry>& GetEntries() const { return m_entries; }
    // The menu window while tracking, else null.
    SMenuExWnd* GetMenuWnd() const { return m_wnd.get(); }

    // Where a popup of `size` asked for at `pt` goes inside `work`: to the left of the point
    // when it would cross the right edge, above it for the bottom edge, and pushed in when that
    // does not fit either.
    static CRect PlaceInWorkArea(const CPoint& pt, const CSize& size, const CRect& work);

private:
    BOOL PreTranslateMessage(MSG* pMsg) override;
    HWND GetPopupOwner() const override { return m_hOwner; }
    void CancelPopup() override { EndMenu(0); }
    bool OnKeyDown(UINT vk);

    std::vector<SMenuExEntry> m_entries;
    SMenuExLook m_look;
    std::unique_ptr<SMenuExWnd> m_wnd;
    SMessageLoop* m_loop = nullptr;
    HWND m_hOwner = nullptr;
    int m_result = 0;
};

}  // namespace SOUI
