#pragma once
// The rows of the failed-files dialog's list: one heading row per reason, then that reason's
// files numbered from 1. Headings and files take the template's "itemtitle" and "itemtext"
// forms; a heading too long for one line wraps and its row grows; a file row shows its text
// shortened in the middle, the whole text as its tooltip.
// Made with new and ended with Release (the list holds a reference). UI thread only.

#include <string>
#include <vector>

#include "SAdapterBase.h"
#include "SEvents.h"

namespace SOUI {

class LVAdapterErrorResultData : public SAdapterBase {
public:
    enum RowKind { kFileRow = 0, kHeadingRow = 1 };
    enum ViewType { kHeadingView = 0, kFileView = 1 };
    static constexpr int kDefaultTitleHeight = 34;
    static constexpr int kDefaultTextHeight = 26;

    struct Row {
        int kind = kFileRow;
        SStringW text;
    };

    void SetRows(std::vector<Row> rows) { m_rows = std::move(rows); }
    const std::vector<Row>& GetRows() const { return m_rows; }
    // Export results (modes 1 and 2) draw the heading's bar in the export colour.
    void SetExportMode(bool exportMode) { m_exportMode = exportMode; }
    bool IsExportMode() const { return m_exportMode; }
    int GetTitleHeight() const { return m_titleHeight; }
    int GetTextHeight() const { return m_textHeight; }

    int getCount() override { return static_cast<int>(m_rows.size()); }
    int getViewTypeCount() override { return 2; }
    int getItemViewType(int position, DWORD dwState) override;
    CSize getViewDesiredSize(int position, SItemPanel* pItem, const CRect& rcContainer) override;
    void InitByTemplate(pugi::xml_node xmlTemplate) override;
    void getView(int position, SItemPanel* pItem, pugi::xml_node xmlTemplate) override;

private:
    // Hovered file rows take the darker text class.
    bool OnFileTextStateChanged(EventArgs* pEvt);

    std::vector<Row> m_rows;
    int m_titleHeight = kDefaultTitleHeight;
    int m_textHeight = kDefaultTextHeight;
    bool m_exportMode = false;
};

}  // namespace SOUI
