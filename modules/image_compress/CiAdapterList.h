#pragma once
// The file list of the image compression page: draws each item of the back end's image list as
// one row (name, sizes, resolution, status cell, row buttons) and hands the row buttons to the
// page's listener. It owns no rows: the list, the header and the empty state are the page's and
// the back end's. Made with new by the page, held by the list view's reference. UI thread.

#include "SMcAdapterBaseEx.h"

class CiImageList;
class IImgListItemClickListener;
struct CiImageItem;

namespace SOUI {
class IToolTip;
class SItemPanel;
class SMgrTooltip;
}  // namespace SOUI

class CiAdapterList : public SOUI::SMcAdapterBaseEx {
public:
    // Any of them may be null: no list gives no rows, no listener makes the buttons do nothing,
    // without the two tooltip objects the name cell keeps only its tip text.
    CiAdapterList(CiImageList* itemList, IImgListItemClickListener* clickListener, SOUI::IToolTip* rowTooltip,
                  SOUI::SMgrTooltip* tooltipManager);

    int getCount() override;
    void getView(int position, SOUI::SItemPanel* pItem, pugi::xml_node xmlTemplate) override;
    // "col0" for the first column.
    SOUI::SStringW GetColumnName(int iCol) const override;
    // Rows are never reordered.
    bool MoveItems(int dropIndex, SOUI::SelectionList& selection) override;

    // Writes one item into a row panel built from the list's template.
    void FillRow(SOUI::SWindow* row, const CiImageItem& item) const;

    bool OnRowStartOrCancel(SOUI::EventArgs* pEvt);
    bool OnRowOpen(SOUI::EventArgs* pEvt);
    bool OnRowRemove(SOUI::EventArgs* pEvt);

private:
    static int RowOfSender(SOUI::EventArgs* pEvt);

    CiImageList* m_itemList;
    IImgListItemClickListener* m_clickListener;
    SOUI::IToolTip* m_rowTooltip;
    SOUI::SMgrTooltip* m_tooltipManager;
};
