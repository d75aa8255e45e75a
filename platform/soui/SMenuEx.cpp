/*
 * Reads a menu's rows and look from XML, then shows them in a window of their own and runs a
 * nested message loop until the track ends. During the loop this object filters its messages and
 * is listed in SOpenPopups. Clicks, keys, outside presses and cancellation all lead to EndMenu,
 * which stores the result and quits the loop; TrackPopupMenu then destroys the window, posts a
 * choice to the owner and returns it. A menu must be loaded before it can be tracked.
 */
#include "SMenuEx.h"

#include <algorithm>

#include "SApplication.h"
#include "SAttrNames.h"
#include "SHostMsgIds.h"
#include "SOpenPopups.h"
#include "SXmlText.h"
#include "Screen.h"

namespace SOUI {

namespace {

// Root attributes that describe the rows rather than the window.
bool IsRowAttribute(const SStringW& lowerName) {
    // The name must already be in lower case. The prefix test at the end covers both colortext and
    // colortextdisable.
    return lowerName == L"sepskin" || lowerName == L"iconwidth" || lowerName == L"textmargin" ||
           lowerName == L"font" || lowerName == L"align" || lowerName == L"colorhover" || lowerName == L"colorsep" ||
           lowerName.Find(L"colortext") == 0;
}

// One axis of PlaceInWorkArea: [lo, hi) is the work area.
int PlaceOnAxis(int at, int length, int lo, int hi) {
    // In a work area of [0, 100), length 30 at 60 stays, and at 90 it flips to 60. Length 95 at 90
    // fits neither way and is pushed to 5. A length greater than the whole area starts at lo, so
    // the beginning of the menu stays visible.
    if (at + length <= hi) return std::max(at, lo);
    if (at - length >= lo) return at - length;
    return std::max(lo, hi - length);
}

}  // namespace

SMenuEx::SMenuEx() = default;

SMenuEx::~SMenuEx() { SOpenPopups::Remove(this); }

// --- loading ---

BOOL SMenuEx::LoadMenu(const SStringW& resName) {
    m_entries.clear();
    const SApplication* app = SApplication::getSingletonPtr();
    pugi::xml_document doc;
    if (app == nullptr || !app->LoadXmlDocument(doc, resName)) return FALSE;
    return LoadMenu(doc.document_element());
}

BOOL SMenuEx::LoadMenu(pugi::xml_node xmlMenu) {
    m_entries.clear();
    m_look = SMenuExLook();
    if (!xmlMenu || XmlToWide(xmlMenu.name()).CompareNoCase(L"menu") != 0) return FALSE;
    for (pugi::xml_attribute a : xmlMenu.attributes()) {
        const SStringW name = LowerName(XmlToWide(a.name()));
        const SStringW value = XmlToWide(a.value());
        SLayoutSize size;
        const bool isSize = size.Parse(value) && size.isSpecified();
        if (name == L"itemheight" || name == L"sepheight" || name == L"minwidth") {
            // A bad size keeps the default: the menu still shows.
            if (!isSize) continue;
            (name == L"itemheight" ? m_look.itemHeight : name == L"sepheight" ? m_look.sepHeight : m_look.minWidth) =
                size;
        } else if (name == L"itemskin") {
            // Renamed because a row knows its skin as "skin"; a root attribute of that name goes
            // to the window instead.
            m_look.rowAttrs.emplace_back(L"skin", value);
        } else if (IsRowAttribute(name)) {
            m_look.rowAttrs.emplace_back(name, value);
        } else {
            m_look.rootAttrs.emplace_back(name, value);
        }
    }
    for (pugi::xml_node node : xmlMenu.children()) {
        if (node.type() != pugi::node_element) continue;
        const SStringW tag = XmlToWide(node.name());
        SMenuExEntry entry;
        if (tag.CompareNoCase(L"sep") == 0) {
            entry.separator = true;
        } else if (tag.CompareNoCase(L"item") == 0) {
            ParseInt(XmlAttr(node, "id"), &entry.id);
            // A text attribute wins over the element's content whenever it is present, even if it
            // is empty.
            entry.text = node.attribute("text") ? XmlAttr(node, "text") : XmlToWide(node.child_value());
            entry.icon = XmlAttr(node, "icon");
            entry.disabled = node.attribute("disable") && SWindow::ParseBool(XmlAttr(node, "disable"));
        } else {
            continue;
        }
        m_entries.push_back(entry);
    }
    return TRUE;
}

// --- tracking ---

CRect SMenuEx::PlaceInWorkArea(const CPoint& pt, const CSize& size, const CRect& work) {
    const int left = PlaceOnAxis(pt.x, size.cx, work.left, work.right);
    const int top = PlaceOnAxis(pt.y, size.cy, work.top, work.bottom);
    return CRect(left, top, left + size.cx, top + size.cy);
}

int SMenuEx::TrackPopupMenu(UINT /*flags*/, int x, int y, HWND hOwner, int scale) {
    // A second track during a running one, or a menu without entries, returns 0 just as a
    // dismissal does.
    if (m_loop != nullptr || m_entries.empty()) return 0;
    m_result = 0;
    m_hOwner = hOwner;
    // The callback brings a clicked row's id to EndMenu, the same exit the keyboard uses.
    m_wnd = std::make_unique<SMenuExWnd>(m_entries, m_look, scale > 0 ? scale : 100, [this](int id) { EndMenu(id); });

    MONITORINFO info{};
    info.cbSize = sizeof(info);
    const POINT pt{x, y};
    if (!GetMonitorInfoW(MonitorFromPoint(pt, MONITOR_DEFAULTTONEAREST), &info)) {
        info.rcWork = win32::GetWorkAreaForWindow(nullptr);
    }
    const CRect rc = PlaceInWorkArea(CPoint(x, y), m_wnd->GetMenuSize(), CRect(info.rcWork));
    if (m_wnd->CreateMenu(hOwner, rc) == nullptr) {
        m_wnd.reset();
        return 0;
    }
    // Shown without activation: input reaches the menu through the hold that CreateMenu took, not
    // by making it the active window.
    m_wnd->SetWindowPos(HWND_TOPMOST, rc.left, rc.top, rc.Width(), rc.Height(), SWP_SHOWWINDOW | SWP_NOACTIVATE);

    SMessageLoop loop;
    loop.AddMessageFilter(this);
    m_loop = &loop;
    SOpenPopups::Add(this);
    loop.Run();
    // The loop is a local, so no pointer to it may survive this call. EndMenu has usually done
    // both steps already; they are repeated for a loop that stopped without it.
    m_loop = nullptr;
    SOpenPopups::Remove(this);

    m_wnd->DestroyWindow();
    m_wnd.reset();
    const int id = m_result;
    // The owner may have been destroyed while the loop ran. Posting lets it handle the command
    // later, outside this call, when the menu window is already gone.
    if (id != 0 && hOwner != nullptr && ::IsWindow(hOwner)) {
        ::PostMessageW(hOwner, WM_COMMAND, MAKEWPARAM(id, 0), 0);
    }
    return id;
}

void SMenuEx::EndMenu(int id) {
    // The first ending counts.
    if (m_loop == nullptr || !m_loop->IsRunning()) return;
    m_result = id;
    m_loop->Quit(0);
    // Cleared before Run has returned, so a further EndMenu call stops at the check above and
    // cannot replace the result.
    m_loop = nullptr;
    SOpenPopups::Remove(this);
    // The loop may wait under a nested one (a box raised from inside it) until that ends: the
    // window and its hold on the input go now.
    if (m_wnd != nullptr && m_wnd->IsWindow()) m_wnd->ShowWindow(SW_HIDE);
}

BOOL SMenuEx::PreTranslateMessage(MSG* pMsg) {
    if (pMsg == nullptr || m_wnd == nullptr) return FALSE;
    const HWND hMenu = m_wnd->GetHwnd();
    // Tested on each filtered message, as the owner can go away while the menu is open. The
    // message itself still goes on to its target.
    if (!m_wnd->IsWindow() || (m_hOwner != nullptr && !::IsWindow(m_hOwner))) {
        EndMenu(0);
        return FALSE;
    }
    switch (pMsg->message) {
    case WM_KEYDOWN:
    case WM_SYSKEYDOWN:
        // The return value is not needed: keys without a meaning here are swallowed as well.
        OnKeyDown(static_cast<UINT>(pMsg->wParam));
        return TRUE;  // the menu has the keyboard while it is open
    case WM_KEYUP:
    case WM_SYSKEYUP:
    case WM_CHAR:
        return TRUE;
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK:
    case WM_RBUTTONDOWN:
    case WM_RBUTTONDBLCLK:
    case WM_MBUTTONDOWN: {
        if (pMsg->hwnd == hMenu) {
            CRect rc;
            m_wnd->GetClientRect(&rc);
            // A press inside goes on to the row under it. With the pointer held, a press elsewhere
            // can also arrive under the menu's handle, with coordinates outside the client area or
            // negative, so the handle alone does not decide.
            if (rc.PtInRect(CPoint(GET_X_LPARAM(pMsg->lParam), GET_Y_LPARAM(pMsg->lParam)))) return FALSE;
        }
        // A press outside closes the menu and goes nowhere else, so it cannot reopen it.
        EndMenu(0);
        return TRUE;
    }
    case UM_HOST_HOLDLOST:
        // Another grab took the input: presses outside would no longer be seen.
        if (pMsg->hwnd == hMenu) EndMenu(0);
        return FALSE;
    default:
        return FALSE;
    }
}

bool SMenuEx::OnKeyDown(UINT vk) {
    switch (vk) {
    case VK_UP:
        m_wnd->MoveHot(-1);
        return true;
    case VK_DOWN:
        m_wnd->MoveHot(1);
        return true;
    case VK_RETURN:
        // With no hot row the id is 0, and Enter leaves the menu open rather than ending it
        // without a choice.
        if (m_wnd->GetHotId() != 0) EndMenu(m_wnd->GetHotId());
        return true;
    case VK_ESCAPE:
        EndMenu(0);
        return true;
    default:
        return false;
    }
}

}  // namespace SOUI
