/*
 * Turns a path into a list row and a row into drawn cells. AddPath checks the name, then builds
 * and probes a CPInfoItem inside the list's own add step, so a refused file never becomes a row.
 * getView copies the row's changing fields under its mutex and draws from the copies. When a row
 * finishes, Finished passes its outcome to the batch in the same copy-then-call way. The settings
 * button opens a modal dialog on the shared row and then has it redrawn.
 */
#include "CPCompressAdapter.h"

#include "FileOps.h"
#include "ListText.h"
#include "SDlgVideoCompressSetting.h"
#include "SCtrlHeaderCtrl.h"
#include "SDlgMain.h"
#include "VideoFormats.h"

// Named one by one: a using-directive would reach the next sources of a unity batch.
using SOUI::EventArgs;
using SOUI::SCtrlHeaderCtrl;
using SOUI::SItemPanel;
using SOUI::SWindow;

namespace {

// The extension without the dot; empty when the name has none.
std::wstring ExtensionOf(const std::wstring& path) {
    const size_t name = path.find_last_of(L"/\\");
    // A dot counts only after the last separator: "/v1.2/clip" has its dot at 3 and its last slash
    // at 5, so the result is empty, while "/v/clip.mp4" gives "mp4".
    const size_t dot = path.rfind(L'.');
    if (dot == std::wstring::npos || (name != std::wstring::npos && dot < name)) return L"";
    return path.substr(dot + 1);
}

}  // namespace

void ConvertRowTraits<CPInfoItem>::Finished(CPageBatchRun& batch, const CPInfoItem& item) {
    CPageBatchRun::FinishedFile file;
    file.sourcePath = item.path;
    file.material = ExtensionOf(item.path);
    {
        // The lock covers only the copying. OnFileFinished runs after it is released, so code
        // reached from there can lock the row again; the mutex is not recursive.
        std::lock_guard<std::mutex> lock(item.mutex);
        file.result = item.runResult;
        file.errorCode = item.errorCode;
        file.errorText = item.errorText;
        file.exportFormat = ExtensionOf(item.outputPath);
    }
    batch.OnFileFinished(file);
}

CPCompressAdapter::CPCompressAdapter(const PanelWidgets& panel, SCtrlHeaderCtrl* header,
                                     CVVideoCompressController* controller)
    : CConvertListAdapter(panel, controller), m_header(header) {}

std::wstring CPCompressAdapter::HeaderText(int count) {
    if (count == 0) return convert_list::Tr(L"   文件名称").c_str();
    return win32::FormatW(convert_list::Tr(L"   文件名称（%d）"), count);
}

void CPCompressAdapter::UpdateHeaderText() {
    if (m_header != nullptr) m_header->SetFirstItemText(HeaderText(rows.Count()).c_str());
}

std::wstring CPCompressAdapter::AddPath(const std::wstring& path, const std::function<void(CPInfoItem&)>& prepare) {
    if (!IsVideoInputExtension(path)) return kReasonUnsupported;
    // Runs inside AddMade: a null return refuses the path, and the text put in `reason` says why.
    return rows.AddMade(path, [&prepare](const std::wstring& source, std::wstring& reason) -> ItemPtr {
        auto item = std::make_shared<CPInfoItem>(source);
        if (const int loaded = item->LoadMediaInfo(); loaded != 0) {
            item->Release();
            // LoadMediaInfo reports a descriptor shortage as a negated errno, so the sign is
            // turned back: -EMFILE is looked up as EMFILE. Codes without a shortage text fall
            // through to the two reasons below.
            if (const wchar_t* shortage = DescriptorShortageText(-loaded)) {
                reason = shortage;
            } else {
                reason = loaded == CPInfoItem::kNotAFile ? SDlgMain::kReasonUnreadableName : kReasonUnsupported;
            }
            return nullptr;
        }
        // Runs only after the facts are loaded, so `prepare` can rely on size, duration and bit
        // rates.
        if (prepare) prepare(*item);
        return item;
    });
}

void CPCompressAdapter::getView(int position, SItemPanel* pItem, pugi::xml_node xmlTemplate) {
    const ItemPtr item = rows.At(position);
    if (!item || pItem == nullptr) return;
    // The template is expanded only into an empty panel; one that already has its cells is just
    // refilled.
    if (pItem->GetChildrenCount() == 0) pItem->CreateChildren(xmlTemplate);
    FillCommonCells(pItem, position, *item);
    SubscribeRowButton(pItem, L"btn_lvsetting", &CPCompressAdapter::RowSettingsClicked);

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
        // Without a known duration the estimate stays 0, and the size cell shows "--".
        if (item->duration > 0) {
            estimated = SOUI::SDlgVideoCompressSetting::EstimatedBytes(item->targetVideoBitRate,
                                                                       item->targetAudioBitRate, item->duration);
        }
        result = item->result.load();
        state = item->state.load();
        progress = item->progress.load();
        errorCode = item->errorCode;
        errorText = item->errorText;
    }
    convert_list::SetText(pItem, L"ratio", resolution);
    convert_list::SetText(pItem, L"time", duration);
    convert_list::SetText(pItem, L"estimatedsize", estimated > 0 ? FormatFileSize(estimated).c_str() : L"--");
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
    SOUI::SDlgVideoCompressSetting dialog(item, suggested);
    dialog.DoModal(CDlgModalStack::Instance().GetTopOwner());
    notifyItemDataChanged(row);
    return true;
}
