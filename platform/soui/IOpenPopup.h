#pragma once
// What the list of open popups (SOpenPopups) asks of a popup that holds the input: the window
// it belongs to, and ending it without a choice.

#include "WinUser.h"

namespace SOUI {

class IOpenPopup {
public:
    virtual ~IOpenPopup() = default;
    // The window the popup was opened over; null for none.
    virtual HWND GetPopupOwner() const = 0;
    // Ends the popup as an outside press would (nothing chosen) and lets go of its hold at once,
    // even while the loop that runs it waits under a nested one. May be called when it ended.
    virtual void CancelPopup() = 0;
};

}  // namespace SOUI
