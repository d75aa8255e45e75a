#include "CPDFAdapter.h"

#include "CPDFCompressController.h"
#include "ConvertRowLook.h"
#include "VideoFormats.h"

using namespace SOUI;

namespace {

SWindow* Find(SWindow* panel, const wchar_t* name) { return panel->FindChildByName(name, -1); }

void SetText(SWindow* panel, const wchar_t* name, const std::wstring& text) {
    if (SWindow* w = Find(panel, name); w != nullptr) w->SetWindowText(text.c_str());
}

}  // namespace

CPDFAdapter::CPDFAdapter(const Widgets& widgets, CPDFCompressController* controller)
    : CRowListAdapter(widgets, controller, controller != nullptr ? &controller->manager.runningWorkers : nullptr) {}

std::wstring CPDFAdapter::AddPath(const std::wstring& path) {
    if (!IsPdfExtension(path)) return kReasonUnsupported;
    return rows.Add(path);
}

std::wstring CPDFAdapter::OutputOf(const CPDFCompressItem& item) const {
    std::lock_guard<std::mutex> lock(item.itemMutex);
    return item.outputPath;
}

void CPDFAdapter::getView(int position, SItemPanel* pItem, pugi::xml_node xmlTemplate) {
    const ItemPtr item = rows.At(position);
    if (!item || pItem == nullptr) return;
    if (pItem->GetChildrenCount() == 0) pItem->CreateChildren(xmlTemplate);

    SetText(pItem, L"itemFileName", item->fileName);
    if (SWindow* name = Find(pItem, L"itemFileName"); name != nullptr) name->SetToolTipText(item->sourcePath.c_str());
    SetText(pItem, L"itemSize", item->sizeText);

    pItem->SetUserData(static_cast<ULONG_PTR>(position));
    BindRowButtons(pItem, L"btnLvStart", L"btn_lvopenfiledir", L"btnLvRemove");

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
