#pragma once
// A tooltip window a page binds to chosen controls (SMgrTooltip::SetToolTip): a dark bubble
// centred 2 pixels above the control, shown on the next timer tick once the pointer rests on
// it. A backslash followed by "n" in the tip text starts a new line. Made on the heap by its
// page, which calls CreateTipWindow; it deletes itself when its window is destroyed. UI
// thread only.

#include "STooltipBase.h"

namespace SOUI {

class STooltip : public STooltipBase {
public:
    static constexpr int kShowDelayMs = 0;
    static constexpr int kGapAboveToolPx = 2;

    STooltip();

    // The host window of the current tool (null when unknown).
    HWND GetHostWindow() const { return m_hHost; }
    // Moves the window, unsized, so that its bottom edge is 2 pixels above the tool and its
    // centre over the tool's centre; the tool rectangle is in `host`'s client coordinates.
    void PlaceAboveTool(HWND host);

protected:
    void MoveToWaitingPosition(const MSG& msg) override;
    void ShowTip() override;
    // Turns the text's "\n" pairs into line breaks and finds the control's host window.
    void OnToolUpdated() override;

private:
    HWND m_hHost = nullptr;
};

}  // namespace SOUI
