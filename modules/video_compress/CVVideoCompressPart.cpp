/*
 * Ties the compression page's widgets to the saved settings and to the rows in the list. A new
 * mode or percentage goes into the controller's settings and into the rows that are not running,
 * while the output format goes into the settings alone. Files added later pick up the settings
 * through AcceptPath and InitNewRow. The slider's value is the percentage less 10, so each read
 * adds 10 and each write takes it off.
 */
#include "CVVideoCompressPart.h"

#include <algorithm>
#include <span>

#include "CModuleRegistry.h"
#include "SCtrlHeaderCtrl.h"
#include "SRadioBox.h"
#include "SSliderBar.h"
#include "VideoFormats.h"
#include "VideoRowLook.h"
#include "WideFormat.h"

// Named one by one: a using-directive would reach the next sources of a unity batch.
using SOUI::EVT_CMD;
using SOUI::EVT_MOUSE_LBUTTON_UP;
using SOUI::EVT_SLIDER_POS;
using SOUI::EventArgs;
using SOUI::SCtrlPart;
using SOUI::SRadioBox;
using SOUI::SSliderBar;
using SOUI::SWindow;
using SOUI::Subscriber;
using SOUI::sobj_cast;

namespace {

constexpr int kMaxAudioBitRate = 128000;

// The add button's type list: built once, its texts kept for the process.
const std::vector<COMDLG_FILTERSPEC>& VideoFilters() {
    // The filter entries hold bare pointers to their texts, so these strings must live as long as
    // the list. They are declared before it because building it fills them.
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

// Gives 0 when there is no sender window; the handlers below then fall back to balanced mode and
// MP4.
int SenderId(EventArgs* pEvt) {
    auto* sender = pEvt != nullptr ? sobj_cast<SWindow>(pEvt->sender) : nullptr;
    return sender != nullptr ? sender->GetID() : 0;
}

}  // namespace

ConvertPageNames CVVideoCompressPart::Names() {
    ConvertPageNames names{kModuleId,   L"LAYOUT:part_video_compress", L"winVideoDropall", L"lv_video",
                           L"winVideoRight", L"btn_convert", L"批量压缩", L"取消压缩",
                           {L"Video_compression", L"", L""}};
    names.addButton = L"btn_add";
    names.addFolderButton = L"btn_addFolder";
    return names;
}

CVVideoCompressPart::CVVideoCompressPart(SDlgMain* mainWindow, SCtrlPart* partWindow)
    : CConvertListPage(mainWindow, partWindow, Names()) {
    ShowListState(false);
    CPCompressAdapter::PanelWidgets panel;
    panel.dropFile = FindChildByName(L"btnDropfile");
    panel.empty = FindChildByName(L"btnEmpty");
    panel.fileList = FindChildByName(L"divFileList");
    panel.rightPanel = FindChildByName(L"winVideoRight");
    // The adapter has to be attached before the next line, which reaches it through m_adapter.
    AttachAdapter(new CPCompressAdapter(panel, FindChildCtrlHeader(L"lv_video_header"), &m_controller));
    m_adapter->UpdateHeaderText();
}

void CVVideoCompressPart::RegisterWithShell() {
    // Only the maker is stored here; a page comes into being when the registry calls it.
    CModuleRegistry::SetModulePageMaker(kModuleId, [](SDlgMain* owner, SCtrlPart* partWindow) -> IModulePart* {
        return new CVVideoCompressPart(owner, partWindow);
    });
}

// Needs the row's media facts, since both targets are worked out from them. A 4000 kbit/s source
// at 60 percent gets 60 * 4000 / 100 * 1000 = 2,400,000 bit/s. Dividing before the factor of 1000
// keeps the rate in whole kbit/s, and widening first keeps the product from overflowing an int.
// Audio at 96 kbit/s becomes 96,000 bit/s, and anything above 128 becomes 128,000.
void CVVideoCompressPart::InitNewRow(CPInfoItem& item, int compressLevel, int compressPercent) {
    item.mode = compressLevel;
    item.percent = compressPercent;
    item.targetAudioBitRate = item.audioKbps > 128 ? kMaxAudioBitRate : static_cast<int32_t>(item.audioKbps * 1000);
    item.targetVideoBitRate = static_cast<int64_t>(compressPercent) * item.videoKbps / 100 * 1000;
}

int CVVideoCompressPart::SliderLabelX(int sliderValue) {
    // Value 45 gives 45 * 226 / 90 = 113 and 90 gives the full 226; a negative value stays at the
    // left edge.
    return std::max(0, sliderValue * kSliderLabelTravel / kSliderMax);
}

// --- activation and the list's look ---

void CVVideoCompressPart::OnInit() {
    // Looked up once, and before UpdateListUi, which skips the skin and the value while the
    // pointer is null.
    if (m_pSlider == nullptr && partWindow != nullptr) m_pSlider = partWindow->FindChildByName2<SSliderBar>(L"video_slider");
    // Read before the base class runs, so it still tells whether this is the first activation.
    const bool first = !m_bInitialised;
    CConvertListPage::OnInit();
    if (!first) m_output.RefreshOutputDirCombo();
    UpdateListUi();
}

void CVVideoCompressPart::InitParameters() {
    auto bind = [this](const wchar_t* name, int event, bool (CVVideoCompressPart::*handler)(EventArgs*)) {
        // A widget the layout lacks is passed over silently, so a name changed on one side only
        // leaves its control without a handler.
        if (SWindow* w = FindChildByName(name); w != nullptr) w->SubscribeEvent(event, Subscriber(handler, this));
    };
    bind(L"video_slider", EVT_SLIDER_POS, &CVVideoCompressPart::OnSliderPos);
    bind(L"video_slider", EVT_MOUSE_LBUTTON_UP, &CVVideoCompressPart::OnSliderReleased);
    for (const wchar_t* radio : {L"rdoVideoQuick", L"rdoVideoBlance", L"rdoVideoQuality"}) {
        bind(radio, EVT_CMD, &CVVideoCompressPart::OnModeChanged);
    }
    for (const wchar_t* radio : {L"rdoSourceFormat", L"rdoMP4"}) bind(radio, EVT_CMD, &CVVideoCompressPart::OnFormatChanged);
    if (SWindow* help = FindChildByName(L"btn_title_help_pixel"); help != nullptr) {
        help->SetToolTipText(Tr(L"部分格式暂不支持源格式导出，将默认导出为MP4格式"));
    }
    CheckSettingRadios();
}

// Any mode other than 0 and 2 shows as balanced, and any format other than 0 as the source's.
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

void CVVideoCompressPart::UpdateListUi() {
    CConvertListPage::UpdateListUi();
    const bool hasRows = m_adapter->getCount() > 0;
    if (m_pSlider != nullptr) {
        m_pSlider->SetAttribute(L"bkgndSkin", hasRows ? L"img_compressset" : L"img_CompressSet_disable");
        // An empty list still shows the percentage new rows will take.
        m_pSlider->SetValue(m_controller.settings.compresspercent - 10);
    }
    if (SWindow* label = FindChildByName(L"video_slider_tooltip_img"); label != nullptr) label->SetVisible(TRUE, TRUE);
    UpdateSliderTip();
}

void CVVideoCompressPart::UpdateSliderTip() {
    // Without a slider the label shows the lowest setting, 10%.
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
    for (const ItemPtr& item : m_adapter->rows.Snapshot()) {
        const int state = item->state.load();
        // A mission copies the mode, percentage and rate when it is made, so a later change would
        // show on the row without reaching the engine.
        if (state != VideoRowIdle && state != VideoRowFinished) continue;
        std::lock_guard<std::mutex> lock(item->mutex);
        change(*item);
    }
}

bool CVVideoCompressPart::OnSliderPos(EventArgs* /*pEvt*/) {
    // While the slider is dragged only the label follows; settings and rows wait for the release.
    UpdateSliderTip();
    return false;
}

// Each row's target is worked out afresh from its own source rate, which also replaces a rate set
// for that row alone in the settings dialog.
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
    // No row is touched, because a mission takes the format from these settings when it is made.
    m_controller.settings.OutputFormat = SenderId(pEvt) == kIdSourceFormat ? 2 : 0;
    return false;
}

// --- adding files ---

std::vector<COMDLG_FILTERSPEC> CVVideoCompressPart::FileFilters() const { return VideoFilters(); }

std::wstring CVVideoCompressPart::AcceptPath(const std::wstring& path) {
    // The settings of the moment; the UI thread writes them only while no load runs (a load is modal).
    const int level = m_controller.settings.compresslevel;
    const int percent = m_controller.settings.compresspercent;
    // The two values are captured by copy, so setting up the row does not go back to the page's
    // settings.
    return m_adapter->AddPath(path, [level, percent](CPInfoItem& item) { InitNewRow(item, level, percent); });
}
