#include "CImage2PDFAdapter.h"

#include <vector>

#include "CImage2PDFController.h"

using namespace SOUI;

namespace {

void Enable(SWindow* panel, const wchar_t* name, bool enabled) {
    if (SWindow* w = panel->FindChildByName(name, -1); w != nullptr) w->EnableWindow(enabled, TRUE);
}

}  // namespace

CImage2PDFAdapter::CImage2PDFAdapter(const Widgets& widgets, CImage2PDFController* controller)
    : ConvertListAdapter(widgets, controller) {}

std::wstring CImage2PDFAdapter::AddItem(const std::wstring& path) {
    return rows.Add(path, [](const CImage2PDFItem& item) {
        return item.width > 0 && item.height > 0 ? std::wstring() : std::wstring(kReasonUnreadable);
    });
}

void CImage2PDFAdapter::getView(int position, SItemPanel* pItem, pugi::xml_node xmlTemplate) {
    const ItemPtr item = BeginRow(position, pItem, xmlTemplate);
    if (!item) return;
    SetRowText(pItem, L"itemImageRect", win32::FormatW(L"%d*%d", item->width, item->height));
    BindRowButton(pItem, L"btnMoveUp", &CImage2PDFAdapter::OnRowMoveUp);
    BindRowButton(pItem, L"btnMoveDown", &CImage2PDFAdapter::OnRowMoveDown);

    const RowState state = ReadRowState(*item);
    const int count = rows.Count();
    Enable(pItem, L"btnMoveUp", position > 0 && state.stage != StageWorking);
    Enable(pItem, L"btnMoveDown", position + 1 < count && state.stage != StageWorking);
    // One PDF for the whole list: rows cannot be converted one by one.
    Enable(pItem, L"btnLvStart", m_controller == nullptr || m_controller->settings.isoutputsinglepdf == 0);
    ApplyRowState(pItem, state);
}

void CImage2PDFAdapter::MoveRowUp(int row) {
    if (row < 1 || row >= rows.Count()) return;
    std::vector<int> selection = {row};
    rows.Move(row - 1, selection);
    notifyItemDataChanged(row - 1);
    notifyItemDataChanged(row);
}

void CImage2PDFAdapter::MoveRowDown(int row) {
    if (row < 0 || row + 1 >= rows.Count()) return;
    std::vector<int> selection = {row};
    rows.Move(row + 1, selection);
    notifyItemDataChanged(row);
    notifyItemDataChanged(row + 1);
}

bool CImage2PDFAdapter::OnRowMoveUp(EventArgs* pEvt) {
    MoveRowUp(RowOfEventSender(pEvt));
    return true;
}

bool CImage2PDFAdapter::OnRowMoveDown(EventArgs* pEvt) {
    MoveRowDown(RowOfEventSender(pEvt));
    return true;
}
