#pragma once
// The item panels of a list view: the ones showing rows (in row order) and, per view type, the
// idle ones waiting for reuse, plus which of them holds the mouse. Owned by the list, which is
// the panels' frame host and item container. UI thread only.

#include <functional>
#include <memory>
#include <vector>

#include <pugixml.hpp>

#include "IItemContainer.h"
#include "SItemPanel.h"

namespace SOUI {

class SItemPanelPool {
public:
    struct Shown {
        std::unique_ptr<SItemPanel> panel;
        int type = 0;
    };
    // `onCreated` subscribes a new panel to what the list wants of it.
    SItemPanelPool(SWindow* frame, IItemContainer* container, std::function<void(SItemPanel&)> onCreated);

    // The row template new panels take their own attributes from (the list's copy; may be empty).
    void SetTemplate(pugi::xml_node tpl) { m_template = tpl; }
    // Drops every panel and forgets the capture; `types` pools (at least one) stay, empty.
    void Reset(int types);
    int TypeCount() const { return static_cast<int>(m_pools.size()); }
    const std::vector<Shown>& Visible() const { return m_visible; }
    // The panel showing `row`, null when none does.
    SItemPanel* Find(int row) const;
    // Panels alive: shown plus pooled.
    int Count() const;
    void SendScale(int scale) const;

    // A layout pass: BeginPass, Show for each row from the first visible one on, EndPass.
    // Panels of rows outside [first, last] (all of them when first < 0) are recycled at once,
    // so that a long jump reuses them instead of making new ones.
    void BeginPass(int first, int last, int hoverRow);
    // The panel for `row`: the one that showed it, else a pooled one, else a new one. It is
    // shown and added after the rows shown so far. A type outside the pools is clamped.
    SItemPanel* Show(int row, int type);
    // Recycles what the pass did not show again.
    void EndPass(int hoverRow);

    // The visible panel whose row rectangle holds `pt` (host-client), and `pt` in its coordinates.
    SItemPanel* PanelAt(const CPoint& pt, CPoint* ptItem = nullptr) const;
    // A mouse message at `pt` (host-client) to `panel`, in the panel's own coordinates.
    static LRESULT Forward(SItemPanel* panel, UINT msg, WPARAM wParam, const CPoint& pt);

    // The cursor a list shows: its captured panel's, else its hovered panel's (may be null)
    // inner widget's, else `own`.
    SStringW CursorName(const SItemPanel* hover, const SStringW& own) const;

    // IItemContainer::OnItemSetCapture for the list: the frame takes or lets go of the mouse.
    void SetCapture(SItemPanel* panel, BOOL bCapture);
    SItemPanel* GetCapture() const { return m_capture; }

private:
    // Hides a panel that shows no row any more and puts it in its type's pool.
    void Recycle(Shown* shown, int hoverRow);
    std::unique_ptr<SItemPanel> Take(int row, int type);

    SWindow* m_frame;              // the list, not owned
    IItemContainer* m_container;   // the list, not owned
    std::function<void(SItemPanel&)> m_onCreated;
    pugi::xml_node m_template;
    std::vector<Shown> m_visible;
    std::vector<Shown> m_old;      // during a pass: what showed before it
    std::vector<std::vector<std::unique_ptr<SItemPanel>>> m_pools;  // by view type
    SItemPanel* m_capture = nullptr;
};

}  // namespace SOUI
