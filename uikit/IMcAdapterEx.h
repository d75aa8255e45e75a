#pragma once
// A multi-column list adapter that keeps the list's multi-row selection itself: the list view
// reports clicks, Ctrl- and Shift-clicks, rubber-band moves and drops, and asks which rows are
// selected.

#include <vector>

#include "IMcAdapter.h"

namespace SOUI {

// Selected rows in the order they were added; -1 may stand in it as a marker matching no row.
using SelectionList = std::vector<int>;

class IMcAdapterEx : public IMcAdapter {
public:
    virtual void ToggleSelect(int row) = 0;
    virtual void SelectRangeFromLast(int row) = 0;
    // Empties the selection without telling anyone.
    virtual void ClearSelection() = 0;
    virtual void SelectOnly(int row) = 0;
    virtual bool IsSelected(int row) const = 0;
    // The row a rubber band starts on (-1: empty space); it becomes the only selected entry.
    virtual void SetAnchor(int row) = 0;
    virtual void ExtendSelection(int row) = 0;
    virtual void OnSelectionFinished() = 0;
    // Moves the selected rows before the row that stands at `dropIndex` (the count: after the last).
    virtual void DropSelectionAt(int dropIndex) = 0;
    // Moves the rows of `selection` before the row at `dropIndex`, keeping their old order, and
    // rewrites `selection` to their new rows. The row count stays. TRUE when the order changed.
    virtual bool MoveItems(int dropIndex, SelectionList& selection) = 0;
    virtual SelectionList& GetSelection() = 0;
};

}  // namespace SOUI
