#pragma once
// Base of the program's list adapters: observers, reference count and the selection algebra.
// A concrete adapter supplies getCount, getView, GetColumnName and MoveItems, and calls
// notifyDataSetChanged after its rows changed. Made with new (count 1), ended with Release.
// UI thread only.

#include "IMcAdapterEx.h"
#include "LvAdatperImpl.h"
#include "TObjRefImpl.h"

namespace SOUI {

class SMcAdapterBaseEx : public TObjRefImpl<LvAdatperImpl<IMcAdapterEx>> {
public:
    SMcAdapterBaseEx() = default;
    ~SMcAdapterBaseEx() override;

    bool IsColumnVisible(int /*iCol*/) const override { return true; }
    bool OnSort(int /*iCol*/, UINT* /*stFlags*/, int /*nCols*/) override { return false; }

    // No notification: the list updates the clicked row's look itself.
    void ToggleSelect(int row) override;
    void SelectRangeFromLast(int row) override;
    void ClearSelection() override { m_selection.clear(); }
    void SelectOnly(int row) override;
    bool IsSelected(int row) const override;
    void SetAnchor(int row) override;
    void ExtendSelection(int row) override;
    void OnSelectionFinished() override {}
    // Nothing for -1, a selected drop row or one past the count. The selection first keeps only
    // distinct rows that exist, so a stale selection never reaches MoveItems.
    void DropSelectionAt(int dropIndex) override;
    SelectionList& GetSelection() override { return m_selection; }
    int GetAnchor() const { return m_anchor; }

protected:
    // onInvalidated on every observer: the lists repaint their rows.
    void NotifyRepaint() { notifyDataSetInvalidated(); }

private:
    // Replaces the selection by every row from `from` to `to`, stepping towards `to`.
    void SelectSpan(int from, int to);

    SelectionList m_selection;
    int m_anchor = -1;
};

}  // namespace SOUI
