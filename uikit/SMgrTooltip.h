#pragma once
// The tooltip object of every program window: hands the host's tooltip calls to several
// tooltip windows, the default STooltipCmn it makes itself (key 0) and any tooltip a page
// binds to a single control (keyed by the control's handle, so rows with equal ids keep their
// own). It is also a filter of the window's message loop. Owned by the window's tooltip slot
// from WM_CREATE to WM_DESTROY; UI thread only.

#include <map>

#include "IToolTip.h"
#include "SWindow.h"

namespace SOUI {

class SMgrTooltip : public IToolTip {
public:
    SMgrTooltip();
    // Destroys the default tooltip window; bound tooltips are their pages'.
    ~SMgrTooltip() override;
    SMgrTooltip(const SMgrTooltip&) = delete;
    SMgrTooltip& operator=(const SMgrTooltip&) = delete;

    // Binds `tooltip` to `control`, replacing an earlier binding. Both borrowed. Nulls, and a
    // tooltip window whose window is not made (or gone), are ignored.
    void SetToolTip(SWindow* control, IToolTip* tooltip);
    // The tooltip that shows `control`'s tip: its own, else the default one (null when none).
    IToolTip* GetToolTipFor(SWND control) const;
    IToolTip* GetDefaultToolTip() const;

    // The loop this manager filters, remembered so it leaves the same loop it joined.
    void SetFilterLoop(SMessageLoop* loop) { m_filterLoop = loop; }
    SMessageLoop* GetFilterLoop() const { return m_filterLoop; }

    // --- IToolTip: the first entry that eats a message wins; the others go to every entry ---
    BOOL PreTranslateMessage(MSG* pMsg) override;
    // To the control's own tooltip, else the default one.
    void UpdateTip(const TIPID& id, const CRect& rc, const SStringW& text, int scale) override;
    void ClearTip() override;
    void RelayEvent(const MSG* pMsg) override;

private:
    struct Entry {
        IToolTip* tip = nullptr;
        // The tooltip's window, null for a tooltip that is no window. An entry whose window is
        // gone is dropped unasked: its object deleted itself with the window.
        HWND hwnd = nullptr;
    };

    // Calls `f` with each live entry in key order until it returns true (then true); drops
    // entries whose tooltip window died.
    template <class F>
    bool ForEachLive(F&& f);

    std::map<SWND, Entry> m_tips;
    SMessageLoop* m_filterLoop = nullptr;
};

}  // namespace SOUI
