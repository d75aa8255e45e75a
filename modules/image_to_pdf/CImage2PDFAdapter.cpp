/*
 * Shows images as rows in page order and lets the user swap neighbours. AddItem hands a path and a
 * size check to the shared rows; getView fills a panel from the item at its position and connects
 * the move buttons. Their events find the row through RowOfSender and go on to MoveRowUp or
 * MoveRowDown, which change the rows and then redraw them.
 */
#include "CImage2PDFAdapter.h"

#include <vector>

#include "ImgFailureReason.h"
#include "SCtrlHeaderCtrl.h"

using namespace SOUI;

namespace {

void EnableInRow(SWindow* panel, const wchar_t* name, bool enabled) {
    if (SWindow* w = convert_list::Find(panel, name); w != nullptr) w->EnableWindow(enabled, TRUE);
}

}  // namespace

CImage2PDFAdapter::CImage2PDFAdapter(const Widgets& widgets, CImage2PDFController* controller)
    : CConvertListAdapter(widgets.panel, controller), m_header(widgets.header) {}

std::wstring CImage2PDFAdapter::AddItem(const std::wstring& path) {
    return rows.Add(path, [](const CImage2PDFItem& item) {
        return item.width > 0 && item.height > 0 ? std::wstring()
                                                 : std::wstring(ImgAddRefusal(item.measureFailure, kReasonUnreadable));
    });
}

void CImage2PDFAdapter::getView(int position, SItemPanel* pItem, pugi::xml_node xmlTemplate) {
    const ItemPtr item = rows.At(position);
    if (!item || pItem == nullptr) return;
    // A panel that already has children is reused: the template is built once and later draws only
    // refill the cells.
    if (pItem->GetChildrenCount() == 0) pItem->CreateChildren(xmlTemplate);
    FillCommonCells(pItem, position, *item);
    convert_list::SetText(pItem, L"itemImageRect", win32::FormatW(L"%d*%d", item->width, item->height));
    SubscribeRowButton(pItem, L"btnMoveUp", &CImage2PDFAdapter::OnRowMoveUp);
    SubscribeRowButton(pItem, L"btnMoveDown", &CImage2PDFAdapter::OnRowMoveDown);

    // Both move buttons are judged by this one value, so a stage change by a worker in between
    // cannot make them disagree.
    const int stage = ApplyItemLook(pItem, *item, [] {});
    // A converting row keeps its place; its neighbours may still move past it.
    EnableInRow(pItem, L"btnMoveUp", position > 0 && stage != StageWorking);
    // With 3 rows, position 2 gives 2 + 1 < 3, which is false, so the last row cannot go down.
    EnableInRow(pItem, L"btnMoveDown", position + 1 < rows.Count() && stage != StageWorking);
    // One PDF for the whole list: rows cannot be converted one by one.
    EnableInRow(pItem, L"btnLvStart", m_controller == nullptr || m_controller->settings.isoutputsinglepdf == 0);
}

void CImage2PDFAdapter::UpdateHeaderText() {
    if (m_header != nullptr) m_header->SetFirstItemText(convert_list::FileNameHeaderText(rows.Count()).c_str());
}

void CImage2PDFAdapter::MoveRowUp(int row) {
    if (row < 1 || row >= rows.Count()) return;
    std::vector<int> selection = {row};
    rows.Move(row - 1, selection);
    // Only two positions changed: moving row 2 up redraws rows 1 and 2.
    notifyItemDataChanged(row - 1);
    notifyItemDataChanged(row);
}

void CImage2PDFAdapter::MoveRowDown(int row) {
    // A negative row needs its own test: -1 + 1 is 0 and would pass the second one.
    if (row < 0 || row + 1 >= rows.Count()) return;
    std::vector<int> selection = {row};
    rows.Move(row + 1, selection);
    notifyItemDataChanged(row);
    notifyItemDataChanged(row + 1);
}

bool CImage2PDFAdapter::OnRowMoveUp(EventArgs* pEvt) {
    MoveRowUp(RowOfSender(pEvt));
    return true;
}

bool CImage2PDFAdapter::OnRowMoveDown(EventArgs* pEvt) {
    MoveRowDown(RowOfSender(pEvt));
    return true;
}
