#include "CPCompressAdapter.h"

#include "ListText.h"
#include "VideoFormats.h"
#include "VideoRowLook.h"

using namespace SOUI;

namespace {

void SetText(SWindow* panel, const wchar_t* name, const std::wstring& text) {
    if (SWindow* w = panel->FindChildByName(name, -1); w != nullptr) w->SetWindowText(text.c_str());
}

}  // namespace

CPCompressAdapter::CPCompressAdapter(const Widgets& widgets, CPIControler<CPInfoItem>* controller,
                                     const std::atomic<int>* runningWorkers)
    : CRowListAdapter(widgets, controller, runningWorkers) {}

std::wstring CPCompressAdapter::AddPath(const std::wstring& path, const std::function<void(CPInfoItem&)>& prepare) {
    if (!IsVideoInputExtension(path)) return kReasonUnsupported;
    return rows.AddMade(path, [&prepare](const std::wstring& source, std::wstring& reason) -> ItemPtr {
        auto item = std::make_shared<CPInfoItem>(source);
        if (item->LoadMediaInfo() != 0) {
            item->Release();
            reason = kReasonUnsupported;
            return nullptr;
        }
        if (prepare) prepare(*item);
        return item;
    });
}

std::wstring CPCompressAdapter::OutputOf(const CPInfoItem& item) const {
    std::lock_guard<std::mutex> lock(item.mutex);
    return item.outputPath;
}

void CPCompressAdapter::getView(int position, SItemPanel* pItem, pugi::xml_node xmlTemplate) {
    const ItemPtr item = rows.At(position);
    if (!item || pItem == nullptr) return;
    if (pItem->GetChildrenCount() == 0) pItem->CreateChildren(xmlTemplate);

    SetText(pItem, L"name", item->fileName);
    if (SWindow* name = pItem->FindChildByName(L"name", -1); name != nullptr) name->SetToolTipText(item->path.c_str());
    SetText(pItem, L"size", item->sizeText);
    pItem->SetUserData(static_cast<ULONG_PTR>(position));
    BindRowButtons(pItem, L"btn_lvstart", L"btn_lvopenfiledir", L"btn_lvremove");
    Bind(pItem, L"btn_lvsetting", &CPCompressAdapter::RowSettingsClicked, this);

    // One snapshot under the row's lock; the row is drawn from it.
    std::wstring resolution;
    std::wstring duration;
    uint64_t estimated = 0;
    int result = 0;
    int state = 0;
    int progress = 0;
    int errorCode = 0;
    std::wstring errorText;
    {
        std::lock_guard<std::mutex> lock(item->mutex);
        resolution = item->resolutionText;
        duration = item->durationText;
        estimated = EstimatedOutputBytes(item->targetVideoBitRate, item->targetAudioBitRate, item->duration);
        result = item->result.load();
        state = item->state.load();
        progress = item->progress.load();
        errorCode = item->errorCode;
        errorText = item->errorText;
    }
    SetText(pItem, L"ratio", resolution);
    SetText(pItem, L"time", duration);
    SetText(pItem, L"estimatedsize", estimated > 0 ? FormatFileSize(estimated).c_str() : L"--");
    ApplyVideoRowLook(pItem, VideoRowLookFor(result, state, progress, errorCode, errorText), state);
}

bool CPCompressAdapter::RowSettingsClicked(EventArgs* pEvt) {
    const int row = RowOfSender(pEvt);
    const ItemPtr item = rows.At(row);
    if (!item) return false;
    int64_t suggested = 0;
    {
        std::lock_guard<std::mutex> lock(item->mutex);
        suggested = SuggestedVideoBitRate(item->width, item->height, item->videoKbps);
    }
    if (m_openSettings) m_openSettings(item, suggested);
    notifyItemDataChanged(row);
    return true;
}
