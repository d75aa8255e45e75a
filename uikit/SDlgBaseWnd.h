#pragma once
// Base of every modeless window of the program: the kit's host plus the layout's theme styles
// in a style pool of its own, the fan-out of host messages to registered control parts, DPI
// scaling, and the UI-thread dispatcher's message 31027 when this window is its target.
// Owned by whoever creates it. UI thread only.
//
// Message map, in order: WM_INITDIALOG flushes the dispatcher's queue; while the swap-tooltip
// flag is on, the tooltip manager replaces the kit's default tooltip after the kit's WM_CREATE
// and leaves at WM_DESTROY; WM_DESTROY runs the kit's destroy handling at once (0);
// WM_DISPLAYCHANGE keeps the minimum size (0); WM_COPYDATA, WM_COMMAND and WM_TIMER fan out; 31027 runs an outstanding dispatcher message
// (always 0); other messages from WM_USER on fan out; then the kit host's map; then the DPI step.

#include "PartWindowList.h"
#include "SDpiHandler.h"
#include "SHostWnd.h"
#include "SStylePool.h"

namespace SOUI {

class SDlgBaseWnd : public SHostWnd, public SDpiHandler<SDlgBaseWnd> {
public:
    // `layoutName`: "TYPE:name".
    explicit SDlgBaseWnd(const SStringW& layoutName);
    ~SDlgBaseWnd() override;

    // Theme styles first, so their classes resolve while the widgets are made.
    BOOL InitFromXml(pugi::xml_node xmlNode) override;
    BOOL _HandleEvent(EventArgs* /*pEvt*/) override { return FALSE; }

    // Parts hear the host's messages in registration order (no duplicate check).
    void RegisterPart(SWindow* part) { m_parts.Add(part); }
    // Removes the first registration of `part`; others keep their order.
    void UnregisterPart(SWindow* part) { m_parts.Remove(part); }
    const PartWindowList& GetParts() const { return m_parts; }
    const SStylePool& GetThemeStylePool() const { return m_stylePool; }

    // Tooltip windows turn this off for themselves before they are created.
    void SetSwapToolTip(bool swap) { m_bSwapToolTip = swap; }
    bool GetSwapToolTip() const { return m_bSwapToolTip; }

    BOOL ProcessWindowMessage(HWND hWnd, UINT msg, WPARAM wParam, LPARAM lParam, LRESULT& lResult,
                              DWORD dwMsgMapID = 0) override;

private:
    PartWindowList m_parts;
    SStylePool m_stylePool;
    bool m_bSwapToolTip = true;
};

}  // namespace SOUI
