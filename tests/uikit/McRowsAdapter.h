#pragma once
// A multi-column adapter over rows that are numbers (a row's number is its index at the start),
// with the move a concrete adapter makes: the picked rows go before the drop row, in their old
// order. Panels get the template's children once; every view writes the row's number into the
// cells "colA" and "colB". Records what the list asks of it.

#include <algorithm>
#include <numeric>
#include <string>
#include <vector>

#include "SHeaderCtrl.h"
#include "SMcAdapterBaseEx.h"

namespace uikit_testing {

class McRowsAdapter : public SOUI::SMcAdapterBaseEx {
public:
    explicit McRowsAdapter(int count) : rows(static_cast<size_t>(count)) { std::iota(rows.begin(), rows.end(), 0); }

    int getCount() override { return static_cast<int>(rows.size()); }
    void getView(int position, SOUI::SItemPanel* pItem, pugi::xml_node xmlTemplate) override {
        if (pItem->GetChildrenCount() == 0) {
            ++fresh;
            pItem->CreateChildren(xmlTemplate);
        }
        const SOUI::SStringW text(std::to_wstring(rows[static_cast<size_t>(position)]));
        for (const wchar_t* name : {L"colA", L"colB"}) {
            if (SOUI::SWindow* cell = pItem->FindChildByName(name)) cell->SetWindowText(text);
        }
        ++views;
    }
    // Rows of their own heights (for lists without a fixed height): 30 for even rows, 20 for odd ones.
    SOUI::CSize getViewDesiredSize(int position, SOUI::SItemPanel* pItem, const SOUI::CRect& rc) override {
        if (!varyHeights) return SOUI::SMcAdapterBaseEx::getViewDesiredSize(position, pItem, rc);
        return SOUI::CSize(rc.Width(), position % 2 == 0 ? 30 : 20);
    }
    SOUI::SStringW GetColumnName(int iCol) const override { return iCol == 0 ? L"colA" : iCol == 1 ? L"colB" : L"none"; }
    bool OnSort(int iCol, UINT* stFlags, int nCols) override {
        sortColumn = iCol;
        sortColumns = nCols;
        if (!sortable) return false;
        stFlags[iCol] = stFlags[iCol] == SOUI::ST_UP ? SOUI::ST_DOWN : SOUI::ST_UP;
        if (stFlags[iCol] == SOUI::ST_UP) {
            std::sort(rows.begin(), rows.end());
        } else {
            std::sort(rows.rbegin(), rows.rend());
        }
        return true;
    }
    bool MoveItems(int dropIndex, SOUI::SelectionList& selection) override {
        ++moveCalls;
        movedSelection = selection;
        std::vector<int> picked = selection;
        std::sort(picked.begin(), picked.end());
        std::vector<int> moved;
        std::vector<int> rest;
        int insertAt = 0;
        for (int i = 0; i < getCount(); ++i) {
            const bool isPicked = std::binary_search(picked.begin(), picked.end(), i);
            (isPicked ? moved : rest).push_back(rows[static_cast<size_t>(i)]);
            if (!isPicked && i < dropIndex) ++insertAt;
        }
        rest.insert(rest.begin() + insertAt, moved.begin(), moved.end());
        const bool changed = rest != rows;
        rows = rest;
        selection.clear();
        for (int i = 0; i < static_cast<int>(moved.size()); ++i) selection.push_back(insertAt + i);
        return changed;
    }
    void SetCount(int count) {
        rows.resize(static_cast<size_t>(count));
        std::iota(rows.begin(), rows.end(), 0);
    }

    std::vector<int> rows;
    int fresh = 0;
    int views = 0;
    int moveCalls = 0;
    SOUI::SelectionList movedSelection;
    bool sortable = true;
    bool varyHeights = false;
    int sortColumn = -2;
    int sortColumns = -1;
};

}  // namespace uikit_testing
