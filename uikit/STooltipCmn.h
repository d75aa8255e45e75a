#pragma once
// The default tooltip of every window: a plain grey-framed box that shows the tip text of the
// control under the resting pointer 24 pixels below it, kept inside the monitor. Made and
// destroyed by SMgrTooltip (it deletes itself with its window). UI thread only.

#include "STooltipBase.h"

namespace SOUI {

class STooltipCmn : public STooltipBase {
public:
    static constexpr int kShowDelayMs = 300;
    // How far below the pointer the box's top edge waits.
    static constexpr int kBelowCursorPx = 24;

    STooltipCmn();

    BOOL ProcessWindowMessage(HWND hWnd, UINT msg, WPARAM wParam, LPARAM lParam, LRESULT& lResult,
                              DWORD dwMsgMapID = 0) override;

protected:
    void MoveToWaitingPosition(const MSG& msg) override;
    // Sized to the text where it waits, then moved back inside the monitor across the right
    // and bottom edges only (a left or top overhang stays).
    void ShowTip() override;
};

}  // namespace SOUI
