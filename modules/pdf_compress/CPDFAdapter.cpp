#include "CPDFAdapter.h"

#include "CDlgModalStack.h"
#include "CPDFCompressController.h"
#include "CPageBatchRun.h"
#include "ConvertRowLook.h"
#include "FileOps.h"
#include "SApplication.h"
#include "SCtrlHeaderCtrl.h"
#include "SDlgTipChina.h"
#include "SDlgToastOwn.h"
#include "SEventSlot.h"
#include "SItemPanel.h"
#include "TextConvert.h"
#include "VideoFormats.h"
#include "WideFormat.h"

using namespace SOUI;

namespace {

SWindow* Find(SWindow* panel, const wchar_t* name) { return panel->FindChildByName(name, -1); }

void SetText(SWindow* panel, const wchar_t* name, const std::wstring& text) {
    if (SWindow* w = Find(panel, name); w != nullptr) w->SetWindowText(text.c_str());
}

}  // namespace

CPDFAdapter::CPDFAdapter(const Widgets& widgets, CPDFCompressController* controller)
    : m_widgets(widgets), m_controller(controller) {}

std::wstring CPDFAdapter::AddPath(const std::wstring& path) {
    if (!IsPdfExtension(path)) return kReasonUnsupported;
    return rows.Add(path);
}

int CPDFAdapter::getCount() { return rows.Count(); }

SStringW CPDFAdapter::GetColumnName(int iCol) const { return win32::FormatW(L"col%d", iCol + 1).c_str(); }

void CPDFAdapter::getView(int position, SItemPanel* pItem, pugi::xml_node xmlTemplate) {
    const ItemPtr item = rows.At(position);
    if (!item || pItem == nullptr) return;
    if (pItem->GetChildrenCount() == 0) pItem->CreateChildren(xmlTemplate);

    SetText(pItem, L"itemFileName", item->fileName);
    if (SWindow* name = Find(pItem, L"itemFileName"); name != nullptr) name->SetToolTipText(item->sourcePath.c_str());
    SetText(pItem, L"itemSize", item->sizeText);

    pItem->SetUserData(static_cast<ULONG_PTR>(position));
    // The kit keeps one subscription per handler, so a reused panel never fires twice.
    if (SWindow* b = Find(pItem, L"btn_lvopenfiledir"); b != nullptr) {
        b->SubscribeEvent(EventCmd::EventID, MemberFunctionSlot<CPDFAdapter>(&CPDFAdapter::OnRowOpen, this));
    }
    if (SWindow* b = Find(pItem, L"btnLvRemove"); b != nullptr) {
        b->SubscribeEvent(EventCmd::EventID, MemberFunctionSlot<CPDFAdapter>(&CPDFAdapter::OnRowRemove, this));
    }
    if (SWindow* b = Find(pItem, L"btnLvStart"); b != nullptr) {
        b->SubscribeEvent(EventCmd::EventID, MemberFunctionSlot<CPDFAdapter>(&CPDFAdapter::OnRowStartOrCancel, this));
    }

    std::wstring resultText;
    int stage = StageIdle;
    int missionState = MissionNone;
    double progress = 0.0;
    int errorCode = 0;
    std::wstring errorText;
    {
        std::lock_guard<std::mutex> lock(item->itemMutex);
        resultText = item->resultText;
        stage = item->stage.load();
        missionState = item->missionState.load();
        progress = item->progress.load();
        errorCode = item->errorCode;
        errorText = item->errorText;
    }
    SetText(pItem, L"itemCompressSize", resultText);
    ApplyRowLook(pItem, RowLookFor(stage, missionState, progress, errorCode, errorText));
}

bool CPDFAdapter::MoveItems(int dropIndex, SelectionList& selection) {
    if (rows.Count() == 0) return true;
    rows.Move(dropIndex, selection);
    return true;
}

void CPDFAdapter::RemoveItem(int row) {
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

void CPDFAdapter::RemoveAll() {
    rows.RemoveAll();
    ShowEmptyListUi();
    UpdateHeaderText();
    notifyDataSetChanged();
}

void CPDFAdapter::UpdateHeaderText() { SetListHeaderText(m_widgets, rows.Count()); }

void CPDFAdapter::ShowEmptyListUi() { ShowListState(m_widgets, false); }

bool CPDFAdapter::OnRowStartOrCancel(EventArgs* pEvt) {
    const int row = RowOfSender(pEvt);
    const ItemPtr item = rows.At(row);
    if (!item || m_controller == nullptr) return false;
    const int state = item->missionState.load();
    m_controller->StartOrCancelItem(item, state);
    notifyItemDataChanged(row);
    const bool cancelled = state != MissionNone && state != MissionEnded;
    if (cancelled && m_controller->manager.runningWorkers.load() != 0) CPageBatchRun::MaskForOneSecond();
    return true;
}

bool CPDFAdapter::OnRowOpen(EventArgs* pEvt) {
    const ItemPtr item = rows.At(RowOfSender(pEvt));
    if (!item) return false;
    std::wstring output;
    {
        std::lock_guard<std::mutex> lock(item->itemMutex);
        output = item->outputPath;
    }
    OpenOutputOrToast(CDlgModalStack::Instance().GetTopOwner(), output);
    return true;
}

bool CPDFAdapter::OnRowRemove(EventArgs* pEvt) {
    const int row = RowOfSender(pEvt);
    const ItemPtr item = rows.At(row);
    if (!item) return false;
    const int state = item->missionState.load();
    if (state != MissionNone && state != MissionEnded) {
        ShowBusyTip();
        return false;
    }
    if (!AskRemoveRow()) return false;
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
