#include "CVVideoCompressPart.h"

#include <algorithm>
#include <span>

#include "CModuleRegistry.h"
#include "FileListLoad.h"
#include "PageActions.h"
#include "SApplication.h"
#include "SCtrlPart.h"
#include "SRadioBox.h"
#include "SSliderBar.h"
#include "VideoFormats.h"
#include "VideoRowLook.h"
#include "WideFormat.h"

using namespace SOUI;

namespace {

constexpr int kMaxAudioBitRate = 128000;

SStringW Tr(const wchar_t* text) { return SApplication::getSingleton().tr(text, L"text"); }

// The add button's type list: built once, its texts kept for the process.
const std::vector<COMDLG_FILTERSPEC>& VideoFilters() {
    static std::wstring allPatterns;
    static std::wstring allLabel;
    static const std::vector<COMDLG_FILTERSPEC> filters = [] {
        std::vector<COMDLG_FILTERSPEC> built;
        const std::span<const VideoFormatRow> table = GetVideoFormatTable();
        BuildFormatFilter(built, table.data(), static_cast<int>(table.size()), allPatterns, allLabel);
        return built;
    }();
    return filters;
}

// The extension without the dot; empty when the name has none.
std::wstring ExtensionOf(const std::wstring& path) {
    const size_t name = path.find_last_of(L"/\\");
    const size_t dot = path.rfind(L'.');
    if (dot == std::wstring::npos || (name != std::wstring::npos && dot < name)) return L"";
    return path.substr(dot + 1);
}

int SenderId(EventArgs* pEvt) {
    auto* sender = pEvt != nullptr ? sobj_cast<SWindow>(pEvt->sender) : nullptr;
    return sender != nullptr ? sender->GetID() : 0;
}

}  // namespace

CVVideoCompressPart::CVVideoCompressPart(SDlgMain* mainWindow, SCtrlPart* partWindow)
    : CBatchPageWith(mainWindow, partWindow, kModuleId, {L"Video_compression", L"", L""},
                     {L"LAYOUT:part_video_compress", L"btn_convert", L"lv_video", L"lv_video_header", L"winVideoRight",
                      L"winVideoDropall"}) {
    if (m_listWidgets.rightPanel != nullptr) m_listWidgets.rightPanel->EnableWindow(FALSE, TRUE);
    AttachAdapter(new CPCompressAdapter(m_listWidgets, &m_controller, &m_controller.manager.runningWorkers));
}

void CVVideoCompressPart::RegisterWithShell() {
    CModuleRegistry::SetModulePageMaker(kModuleId, [](SDlgMain* owner, SCtrlPart* partWindow) -> IModulePart* {
        return new CVVideoCompressPart(owner, partWindow);
    });
}

void CVVideoCompressPart::InitNewRow(CPInfoItem& item, int compressLevel, int compressPercent) {
    item.mode = compressLevel;
    item.percent = compressPercent;
    item.targetAudioBitRate = item.audioKbps > 128 ? kMaxAudioBitRate : static_cast<int32_t>(item.audioKbps * 1000);
    item.targetVideoBitRate = static_cast<int64_t>(compressPercent) * item.videoKbps / 100 * 1000;
}

int CVVideoCompressPart::SliderLabelX(int sliderValue) {
    return std::max(0, sliderValue * kSliderLabelTravel / kSliderMax);
}

// --- activation and the list's look ---

void CVVideoCompressPart::OnInit() {
    m_pSlider = partWindow != nullptr ? partWindow->FindChildByName2<SSliderBar>(L"video_slider") : nullptr;
    ResetTotalProgress();
    FillOutputCombo(m_controller.settings.outputType != 0);
    UpdateListUi();
    if (m_bInitialised) {
        m_adapter->notifyDataSetChanged();
        m_output.RefreshOutputDirCombo();
        return;
    }
    BindHandlers();
    CopyOutputFromSettings();
    if (SWindow* help = FindChildByName(L"btn_title_help_pixel"); help != nullptr) {
        help->SetToolTipText(Tr(L"部分格式暂不支持源格式导出，将默认导出为MP4格式"));
    }
    CheckSettingRadios();
    m_bInitialised = true;
}

void CVVideoCompressPart::CheckSettingRadios() {
    const CVVideoOutParam& settings = m_controller.settings;
    const wchar_t* mode = L"rdoVideoBlance";
    if (settings.compresslevel == 0) mode = L"rdoVideoQuick";
    if (settings.compresslevel == 2) mode = L"rdoVideoQuality";
    if (SRadioBox* radio = FindChildRadio(mode); radio != nullptr) radio->SetCheck(TRUE);
    if (SRadioBox* radio = FindChildRadio(settings.OutputFormat == 0 ? L"rdoMP4" : L"rdoSourceFormat"); radio != nullptr) {
        radio->SetCheck(TRUE);
    }
}

void CVVideoCompressPart::BindHandlers() {
    auto bind = [this](const wchar_t* name, int event, bool (CVVideoCompressPart::*handler)(EventArgs*)) {
        if (SWindow* w = FindChildByName(name); w != nullptr) w->SubscribeEvent(event, Subscriber(handler, this));
    };
    bind(L"video_slider", EVT_SLIDER_POS, &CVVideoCompressPart::OnSliderPos);
    bind(L"video_slider", EVT_MOUSE_LBUTTON_UP, &CVVideoCompressPart::OnSliderReleased);
    for (const wchar_t* radio : {L"rdoVideoQuick", L"rdoVideoBlance", L"rdoVideoQuality"}) {
        bind(radio, EVT_CMD, &CVVideoCompressPart::OnModeChanged);
    }
    for (const wchar_t* radio : {L"rdoSourceFormat", L"rdoMP4"}) bind(radio, EVT_CMD, &CVVideoCompressPart::OnFormatChanged);
    BindPageButtons(L"btn_add", L"btn_addFolder");
    AttachOutputFolder();
}

void CVVideoCompressPart::UpdateListUi() {
    const bool hasRows = m_adapter->getCount() > 0;
    ShowListState(m_listWidgets, hasRows);
    if (m_pSlider != nullptr) {
        m_pSlider->SetAttribute(L"bkgndSkin", hasRows ? L"img_compressset" : L"img_CompressSet_disable");
        m_pSlider->SetValue(hasRows ? m_controller.settings.compresspercent - 10 : 0);
    }
    if (SWindow* label = FindChildByName(L"video_slider_tooltip_img"); label != nullptr) label->SetVisible(hasRows, TRUE);
    m_adapter->UpdateHeaderText();
    UpdateSliderTip();
}

void CVVideoCompressPart::UpdateSliderTip() {
    const int value = m_pSlider != nullptr ? m_pSlider->GetValue() : 0;
    if (SWindow* label = FindChildByName(L"video_slider_tooltip_img"); label != nullptr) {
        label->SetAttribute(L"pos", win32::FormatW(L"%d,0", SliderLabelX(value)).c_str());
    }
    if (SWindow* text = FindChildByName(L"video_slider_tooltip_text"); text != nullptr) {
        text->SetWindowText(win32::FormatW(L"%d%%", value + 10).c_str());
    }
}

// --- the page's settings for its rows ---

template <class Change>
void CVVideoCompressPart::ChangeRowsNotRunning(Change&& change) {
    for (const CPCompressAdapter::ItemPtr& item : m_adapter->rows.Snapshot()) {
        const int state = item->state.load();
        if (state != VideoRowIdle && state != VideoRowFinished) continue;
        std::lock_guard<std::mutex> lock(item->mutex);
        change(*item);
    }
}

bool CVVideoCompressPart::OnSliderPos(EventArgs* /*pEvt*/) {
    UpdateSliderTip();
    return false;
}

bool CVVideoCompressPart::OnSliderReleased(EventArgs* /*pEvt*/) {
    if (m_pSlider == nullptr) return false;
    const int percent = m_pSlider->GetValue() + 10;
    m_controller.settings.compresspercent = percent;
    ChangeRowsNotRunning([percent](CPInfoItem& item) {
        item.percent = percent;
        item.targetVideoBitRate = static_cast<int64_t>(percent) * item.videoKbps / 100 * 1000;
    });
    m_adapter->notifyDataSetChanged();
    return false;
}

bool CVVideoCompressPart::OnModeChanged(EventArgs* pEvt) {
    const int id = SenderId(pEvt);
    const int mode = id == kIdQuick ? 0 : (id == kIdQuality ? 2 : 1);
    m_controller.settings.compresslevel = mode;
    ChangeRowsNotRunning([mode](CPInfoItem& item) { item.mode = mode; });
    return false;
}

bool CVVideoCompressPart::OnFormatChanged(EventArgs* pEvt) {
    m_controller.settings.OutputFormat = SenderId(pEvt) == kIdSourceFormat ? 2 : 0;
    return false;
}

// --- adding and removing files ---

const COMDLG_FILTERSPEC* CVVideoCompressPart::FileTypes(UINT& count) const {
    const std::vector<COMDLG_FILTERSPEC>& filters = VideoFilters();
    count = static_cast<UINT>(filters.size());
    return filters.data();
}

void CVVideoCompressPart::LoadFiles(std::vector<std::wstring> paths) {
    // The settings of the moment, copied once: the UI thread may change them meanwhile.
    const int level = m_controller.settings.compresslevel;
    const int percent = m_controller.settings.compresspercent;
    const auto prepare = [level, percent](CPInfoItem& item) { InitNewRow(item, level, percent); };
    RunFileListLoad(
        *this, paths, [this, &prepare](const std::wstring& path) { return m_adapter->AddPath(path, prepare); },
        m_bInitialised, [this] { return m_adapter->getCount() > 0; }, kModuleId);
}

// --- the batch run ---

BatchProgress CVVideoCompressPart::TotalProgress() {
    std::vector<RowProgress> rows;
    for (const CPCompressAdapter::ItemPtr& item : m_adapter->rows.Snapshot()) {
        rows.push_back(VideoRowProgress(item->result.load(), item->state.load(), item->progress.load()));
    }
    return ComputeBatchProgress(rows);
}

void CVVideoCompressPart::OnRowFinished(WPARAM row) {
    const CPInfoItem& item = *reinterpret_cast<const CPInfoItem*>(row);
    CPageBatchRun::FinishedFile file;
    file.sourcePath = item.path;
    file.material = ExtensionOf(item.path);
    {
        std::lock_guard<std::mutex> lock(item.mutex);
        file.result = item.runResult;
        file.errorCode = item.errorCode;
        file.errorText = item.errorText;
        file.exportFormat = ExtensionOf(item.outputPath);
    }
    m_batch.OnFileFinished(file);
}

std::wstring CVVideoCompressPart::FirstExistingOutput() {
    return CPageBatchRun::FirstExistingOutput(
        m_adapter->rows.Snapshot(), [](const CPInfoItem& item, int& errorCode, std::wstring& output) {
            std::lock_guard<std::mutex> lock(item.mutex);
            errorCode = item.errorCode;
            output = item.outputPath;
        });
}
