#include "CImage2PDFAdapter.h"

#include <vector>

#include "CImage2PDFController.h"
#include "CPageBatchRun.h"
#include "ConvertPageActions.h"
#include "ConvertRowLook.h"
#include "SCtrlHeaderCtrl.h"
#include "SEventSlot.h"
#include "SItemPanel.h"
#include "WideFormat.h"

using namespace SOUI;

namespace {

SWindow* Find(SWindow* panel, const wchar_t* name) { return panel->FindChildByName(name, -1); }

void SetText(SWindow* panel, const wchar_t* name, const std::wstring& text) {
    if (SWindow* w = Find(panel, name); w != nullptr) w->SetWindowText(text.c_str());
}

void Enable(SWindow* panel, const wchar_t* name, bool enabled) {
    if (SWindow* w = Find(panel, name); w != nullptr) w->EnableWindow(enabled, TRUE);
}

}  // namespace

CImage2PDFAdapter::CImage2PDFAdapter(const Widgets& widgets, CImage2PDFController* controller)
    : m_widgets(widgets), m_controller(controller) {}

std::wstring CImage2PDFAdapter::AddItem(const std::wstring& path) {
    return rows.Add(path, [](const CImage2PDFItem& item) {
        return item.width > 0 && item.height > 0 ? std::wstring() : std::wstring(kReasonUnreadable);
    });
}

int CImage2PDFAdapter::getCount() { return rows.Count(); }

SStringW CImage2PDFAdapter::GetColumnName(int iCol) const { return win32::FormatW(L"col%d", iCol + 1).c_str(); }

void CImage2PDFAdapter::getView(int position, SItemPanel* pItem, pugi::xml_node xmlTemplate) {
    const ItemPtr item = rows.At(position);
    if (!item || pItem == nullptr) return;
    if (pItem->GetChildrenCount() == 0) pItem->CreateChildren(xmlTemplate);

    SetText(pItem, L"itemFileName", item->fileName);
    if (SWindow* name = Find(pItem, L"itemFileName"); name != nullptr) name->SetToolTipText(item->sourcePath.c_str());
    SetText(pItem, L"itemSize", item->sizeText);
    SetText(pItem, L"itemImageRect", win32::FormatW(L"%d*%d", item->width, item->height));

    pItem->SetUserData(static_cast<ULONG_PTR>(position));
    // The kit keeps one subscription per handler, so a reused panel never fires twice.
    auto bind = [this, pItem](const wchar_t* name, bool (CImage2PDFAdapter::*handler)(EventArgs*)) {
        if (SWindow* b = Find(pItem, name); b != nullptr) {
            b->SubscribeEvent(EventCmd::EventID, MemberFunctionSlot<CImage2PDFAdapter>(handler, this));
        }
    };
    bind(L"btn_lvopenfiledir", &CImage2PDFAdapter::OnRowOpen);
    bind(L"btnLvRemove", &CImage2PDFAdapter::OnRowRemove);
    bind(L"btnLvStart", &CImage2PDFAdapter::OnRowStartOrCancel);
    bind(L"btnMoveUp", &CImage2PDFAdapter::OnRowMoveUp);
    bind(L"btnMoveDown", &CImage2PDFAdapter::OnRowMoveDown);

    int stage = StageIdle;
    int missionState = MissionNone;
    double progress = 0.0;
    int errorCode = 0;
    std::wstring errorText;
    {
        std::lock_guard<std::mutex> lock(item->itemMutex);
        stage = item->stage.load();
        missionState = item->missionState.load();
        progress = item->progress.load();
        errorCode = item->errorCode;
        errorText = item->errorText;
    }
    const int count = rows.Count();
    Enable(pItem, L"btnMoveUp", position > 0 && stage != StageWorking);
    Enable(pItem, L"btnMoveDown", position + 1 < count && stage != StageWorking);
    // One PDF for the whole list: rows cannot be converted one by one.
    Enable(pItem, L"btnLvStart", m_controller == nullptr || m_controller->settings.isoutputsinglepdf == 0);
    ApplyRowLook(pItem, RowLookFor(stage, missionState, progress, errorCode, errorText));
}

bool CImage2PDFAdapter::MoveItems(int dropIndex, SelectionList& selection) {
    if (rows.Count() == 0) return true;
    rows.Move(dropIndex, selection);
    return true;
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

void CImage2PDFAdapter::RemoveItem(int row) {
    const ItemPtr item = rows.At(row);
    if (!item) return;
    // Cancelled before it leaves the list: the worker finishes with its own reference.
    if (item->stage.load() == StageWorking && m_controller != nullptr) {
        m_controller->StartOrCancelItem(item, MissionActive);
    }
    rows.RemoveAt(row);
    if (rows.Count() == 0) {
        ShowEmptyListUi();
    } else {
        notifyDataSetChanged();
    }
    UpdateHeaderText();
}

void CImage2PDFAdapter::RemoveAll() {
    rows.RemoveAll();
    ShowEmptyListUi();
    UpdateHeaderText();
    notifyDataSetChanged();
}

void CImage2PDFAdapter::UpdateHeaderText() {
    if (m_widgets.header != nullptr) m_widgets.header->SetFirstItemText(ListHeaderText(rows.Count()).c_str());
}

void CImage2PDFAdapter::ShowEmptyListUi() {
    ShowEmptyList(m_widgets.dropFile, m_widgets.empty, m_widgets.fileList, m_widgets.paramPanel);
}

bool CImage2PDFAdapter::OnRowStartOrCancel(EventArgs* pEvt) {
    const int row = RowOfEventSender(pEvt);
    const ItemPtr item = rows.At(row);
    if (!item || m_controller == nullptr) return false;
    const int state = item->missionState.load();
    m_controller->StartOrCancelItem(item, state);
    notifyDataSetChanged();
    const bool cancelled = state != MissionNone && state != MissionEnded;
    if (cancelled && m_controller->manager.runningWorkers.load() != 0) CPageBatchRun::MaskForOneSecond();
    return true;
}

bool CImage2PDFAdapter::OnRowOpen(EventArgs* pEvt) {
    const ItemPtr item = rows.At(RowOfEventSender(pEvt));
    if (!item) return false;
    OpenRowOutput(*item);
    return true;
}

bool CImage2PDFAdapter::OnRowRemove(EventArgs* pEvt) {
    const ItemPtr item = rows.At(RowOfEventSender(pEvt));
    if (!item || !ConfirmRowRemoval(*item)) return false;
    // The box ran a message loop: find the item's row again.
    const std::vector<ItemPtr> now = rows.Snapshot();
    for (size_t i = 0; i < now.size(); ++i) {
        if (now[i] == item) {
            RemoveItem(static_cast<int>(i));
            return true;
        }
    }
    return false;
}

bool CImage2PDFAdapter::OnRowMoveUp(EventArgs* pEvt) {
    MoveRowUp(RowOfEventSender(pEvt));
    return true;
}

bool CImage2PDFAdapter::OnRowMoveDown(EventArgs* pEvt) {
    MoveRowDown(RowOfEventSender(pEvt));
    return true;
}
