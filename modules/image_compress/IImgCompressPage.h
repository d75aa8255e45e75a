#pragma once
// What the image compression back end asks of its page. The page implements it; UI thread.

#include "SString.h"
#include "WinTypes.h"

class IImgCompressPage {
public:
    virtual ~IImgCompressPage() = default;
    // The list adapter's data changed.
    virtual void RefreshList() = 0;
    // 1 shows the list, 0 the empty-list view.
    virtual void SetListVisible(int visible) = 0;
    // Refreshes the list and selects `row` without selection events; -1 selects none.
    virtual void RefreshAndSelectRow(int row) = 0;
    // The start button's caption.
    virtual void SetStartCaption(const SStringW& caption) = 0;
    // The parameter panel is locked while a run goes (its start button stays).
    virtual void LockSettings(bool locked) = 0;
    // A run ended: the rows and the total show it, on the screen, before any report covers it.
    virtual void ShowRunEnd() = 0;
    virtual HWND GetMainHwnd() const = 0;
    // The main window may close without asking the page again.
    virtual void ApproveClose() = 0;
};
