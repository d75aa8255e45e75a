#pragma once
// The popups of the UI thread that hold the pointer and keyboard while open (a tracked menu, a
// drop-down), so that whatever must have the input next ends them first, as the cancel mode of
// Windows does: a modal dialog, box or file chooser starting, another window of the program
// activated, and the popup's owner disabled, hidden or minimised. Without this a popup's hold
// outlives the moment it belongs to, and a box opened under it can be neither clicked nor
// answered by key. Popups are borrowed: each adds itself while open and removes itself when it
// ends. UI thread only (one list per thread).

#include "IOpenPopup.h"

namespace SOUI {

class SOpenPopups {
public:
    static void Add(IOpenPopup* popup);
    static void Remove(IOpenPopup* popup);
    static bool IsEmpty();

    // Ends every open popup, newest first.
    static void CancelAll();
    // Ends the popups opened over `owner`.
    static void CancelOwnedBy(HWND owner);
    // Ends the popups opened over any window but `active`.
    static void CancelAllBut(HWND active);
};

}  // namespace SOUI
