/*
 * Lets the user change one row's bit rate, percentage and mode. The constructor copies the row's
 * values, the handlers change only the dialog's copies, and OnOk alone writes them back, so
 * leaving any other way keeps the row as it was. m_currentBitRate, in bit/s, is the value being
 * edited: the slider and the edit both set it, and the estimate and the edit's whole kbit/s are
 * shown from it.
 */
#include "SDlgVideoCompressSetting.h"

#include <algorithm>
#include <cmath>
#include <cwctype>

#include "IFoundationUi.h"
#include "ListText.h"
#include "SApplication.h"
#include "SEvents.h"
#include "SRichEdit.h"
#include "SSliderBar.h"
#include "WideFormat.h"
#include "WindowTreeUtils.h"

namespace SOUI {

namespace {

// The edit's text as a decimal number: leading digits, 0 without any, saturated.
int64_t DecimalOf(const std::wstring& text) {
    // Reading stops at the first character that is not a digit, so "12ab" gives 12, while "-5" and
    // an empty text give 0. The limit leaves room for one more digit of up to 9, so the
    // multiplication cannot overflow.
    int64_t value = 0;
    for (wchar_t c : text) {
        if (c < L'0' || c > L'9') break;
        if (value > (INT64_MAX - 9) / 10) return INT64_MAX;
        value = value * 10 + (c - L'0');
    }
    return value;
}

}  // namespace

SDlgVideoCompressSetting::SDlgVideoCompressSetting(const std::shared_ptr<CPInfoItem>& row, int64_t suggestedBitRate)
    : SDlgBase(kLayout), m_row(row), m_suggestedBitRate(suggestedBitRate) {
    // The media facts were written by the loading thread under the row's mutex.
    std::lock_guard<std::mutex> lock(row->mutex);
    // Units differ: the source's rate is in kbit/s, both target rates are in bit/s.
    m_sourceKbps = row->videoKbps;
    m_audioBitRate = row->targetAudioBitRate;
    m_seconds = row->duration;
    m_currentBitRate = row->targetVideoBitRate;
    m_mode = row->mode;
}

SDlgVideoCompressSetting::~SDlgVideoCompressSetting() = default;

// Uses the same order of steps as the page's InitNewRow, so one percentage gives one rate in both
// places: 40 percent of 2500 kbit/s is 1,000,000 bit/s.
int64_t SDlgVideoCompressSetting::BitRateForSlider(int pos, int64_t sourceKbps) {
    return (std::min(pos, kSliderMax) + 10) * sourceKbps / 100 * 1000;
}

// The reverse of BitRateForSlider: 1,000,000 bit/s from a 2500 kbit/s source is 40 percent,
// position 30. The position is not limited here, so the caller has to clamp it. A source rate of 0
// has no answer and would divide by zero.
std::optional<int> SDlgVideoCompressSetting::SliderForBitRate(int64_t bitRate, int64_t sourceKbps) {
    if (sourceKbps <= 0) return std::nullopt;
    return static_cast<int>(bitRate * 100 / (sourceKbps * 1000) - 10);
}

// Bits become bytes through the factor 0.125: 1,000,000 + 128,000 bit/s over 60 seconds is
// 8,460,000 bytes. Anything not above zero gives 0, since a negative double must not be cast to an
// unsigned type.
uint64_t SDlgVideoCompressSetting::EstimatedBytes(int64_t videoBitRate, int32_t audioBitRate, double seconds) {
    const double bytes = static_cast<double>(videoBitRate + audioBitRate) * seconds * 0.125;
    return bytes > 0 ? static_cast<uint64_t>(bytes) : 0;
}

int SDlgVideoCompressSetting::TooltipX(int pos) { return std::max(0, pos * kTooltipTravel / kSliderMax); }

// An empty result means the typed rate may stand. With a source of 2500 kbit/s, 3000 comes back as
// 2500, while 2500 itself needs no change.
std::optional<int64_t> SDlgVideoCompressSetting::ClampTypedKbps(int64_t typedKbps, int64_t sourceKbps) {
    // A source without a video rate (a GIF) would refuse every rate.
    if (sourceKbps <= 0 || typedKbps <= sourceKbps) return std::nullopt;
    return sourceKbps;
}

BOOL SDlgVideoCompressSetting::ProcessWindowMessage(HWND hWnd, UINT msg, WPARAM wParam, LPARAM lParam,
                                                    LRESULT& lResult, DWORD dwMsgMapID) {
    if (dwMsgMapID == 0 && msg == WM_INITDIALOG) {
        // The base class handles the message first, so that OnInitDialog can look up the child
        // windows.
        SDlgBase::ProcessWindowMessage(hWnd, msg, wParam, lParam, lResult, dwMsgMapID);
        OnInitDialog();
        lResult = TRUE;
        return TRUE;
    }
    if (dwMsgMapID == 0 && msg == WM_CLOSE) {
        // Closing the window counts as a cancel and writes nothing to the row.
        EndDialog(kEndCancel);
        lResult = 0;
        return TRUE;
    }
    const BOOL handled = SDlgBase::ProcessWindowMessage(hWnd, msg, wParam, lParam, lResult, dwMsgMapID);
    // Comes after the base class has dealt with the change, so the size is worked out from the new
    // scale.
    if (dwMsgMapID == 0 && msg == WM_DPICHANGED) FitToNominalSize();
    return handled;
}

// The order matters: the slider and edit are filled before their handlers are subscribed, and
// m_initialised is set last. Otherwise showing the row's values could be taken for input, and a
// stored rate that lies between two slider steps could be replaced by the slider's.
void SDlgVideoCompressSetting::OnInitDialog() {
    FitToNominalSize();
    m_slider = FindChildByName2<SSliderBar>(L"video_slider");
    m_edit = FindChildByName2<SRichEdit>(L"edit_bitrate");
    if (SWindow* suggest = FindChildByName(L"suggest_bitrate")) {
        suggest->SetWindowText(SStringW(std::to_wstring(m_suggestedBitRate / 1000)));
    }
    int percent = 0;
    {
        std::lock_guard<std::mutex> lock(m_row->mutex);
        percent = m_row->percent;
    }
    if (m_slider) m_slider->SetValue(percent - 10);
    SetEditKbps(m_currentBitRate / 1000);
    ShowEstimate();
    const std::pair<const wchar_t*, int> radios[] = {
        {L"rdoVideoQuick", 0}, {L"rdoVideoBlance", 1}, {L"rdoVideoQuality", 2}};
    for (const auto& [name, mode] : radios) {
        SWindow* radio = FindChildByName(name);
        if (!radio) continue;
        radio->SubscribeEvent(EVT_CMD, Subscriber(&SDlgVideoCompressSetting::OnModeChanged, this));
        // A stored mode outside 0 to 2 shows as balanced, but m_mode keeps its value until a radio
        // is clicked.
        const int shown = m_mode == 0 || m_mode == 2 ? m_mode : 1;
        radio->SetCheck(shown == mode ? TRUE : FALSE);
    }
    if (m_slider) m_slider->SubscribeEvent(EVT_SLIDER_POS, Subscriber(&SDlgVideoCompressSetting::OnSliderPos, this));
    if (m_edit) m_edit->SubscribeEvent(EVT_RE_NOTIFY, Subscriber(&SDlgVideoCompressSetting::OnBitRateNotify, this));
    if (SWindow* apply = FindChildByName(L"link_apply")) {
        apply->SubscribeEvent(EVT_CMD, Subscriber(&SDlgVideoCompressSetting::OnApplySuggested, this));
    }
    if (SWindow* ok = FindChildByName(L"btnOk")) {
        ok->SubscribeEvent(EVT_CMD, Subscriber(&SDlgVideoCompressSetting::OnOk, this));
    }
    for (const wchar_t* name : {L"btnCancel", L"btn_close"}) {
        if (SWindow* w = FindChildByName(name)) {
            w->SubscribeEvent(EVT_CMD, Subscriber(&SDlgVideoCompressSetting::OnCancel, this));
        }
    }
    HookEditControls(GetRoot());
    UpdateSliderTip();
    m_initialised = true;
}

void SDlgVideoCompressSetting::FitToNominalSize() {
    SWindow* root = GetRoot();
    if (!root) return;
    const int scale = GetScale();
    const CRect padding = root->GetPaddingPx();
    // Adding 0.5 before floor rounds to the nearest pixel, so 502.5 becomes 503. The padding is
    // added after scaling and is not scaled itself.
    const int width = static_cast<int>(std::floor(kNominalWidth * scale / 100.0 + 0.5)) + padding.left + padding.right;
    const int height =
        static_cast<int>(std::floor(kNominalHeight * scale / 100.0 + 0.5)) + padding.top + padding.bottom;
    CRect rc;
    GetWindowRect(&rc);
    // It only ever grows: a larger size chosen by the layout stays.
    if (rc.Width() < width || rc.Height() < height) {
        SetWindowPos(nullptr, rc.left, rc.top, std::max(rc.Width(), width), std::max(rc.Height(), height),
                     SWP_NOZORDER | SWP_NOACTIVATE);
    }
    CenterWindow();
}

void SDlgVideoCompressSetting::UpdateSliderTip() {
    const int pos = m_slider ? m_slider->GetValue() : 0;
    if (SWindow* img = FindChildByName(L"video_slider_tooltip_img")) {
        img->SetAttribute(L"pos", SStringW(win32::FormatW(L"%d,0", TooltipX(pos))));
    }
    if (SWindow* text = FindChildByName(L"video_slider_tooltip_text")) {
        text->SetWindowText(SStringW(win32::FormatW(L"%d%%", pos + 10)));
    }
}

// The audio rate and the duration stay fixed while the dialog is open, so only a new video rate
// changes the estimate.
void SDlgVideoCompressSetting::ShowEstimate() {
    if (SWindow* size = FindChildByName(L"txt_estimatedsize")) {
        size->SetWindowText(FormatFileSize(EstimatedBytes(m_currentBitRate, m_audioBitRate, m_seconds)));
    }
}

void SDlgVideoCompressSetting::SetEditKbps(int64_t kbps) {
    if (m_edit) m_edit->SetWindowText(SStringW(std::to_wstring(kbps)));
}

// The slider's rate replaces whatever was typed, and the edit is rewritten to match.
bool SDlgVideoCompressSetting::OnSliderPos(EventArgs* evt) {
    m_currentBitRate = BitRateForSlider(static_cast<EventSliderPos*>(evt)->nPos, m_sourceKbps);
    ShowEstimate();
    SetEditKbps(m_currentBitRate / 1000);
    UpdateSliderTip();
    return true;
}

bool SDlgVideoCompressSetting::OnBitRateNotify(EventArgs* evt) {
    const DWORD code = static_cast<EventRENotify*>(evt)->iNotify;
    // Notifications that arrive while the dialog is still being filled are ignored.
    if (!m_initialised || !m_edit || (code != EN_KILLFOCUS && code != EN_CHANGE)) return true;
    const int64_t typed = DecimalOf(m_edit->GetWindowText().str());
    // m_currentBitRate keeps the last valid rate here, and OnOk refuses to close while the edit
    // holds no positive number.
    if (typed <= 0) {
        m_edit->SetAttribute(L"skin", L"bkg_video_compress_edit_error");
        if (SWindow* label = FindChildByName(L"labelBitRateError")) label->SetVisible(TRUE, TRUE);
        if (SWindow* size = FindChildByName(L"txt_estimatedsize")) size->SetWindowText(L"-- B");
        UpdateSliderTip();
        return true;
    }
    m_edit->SetAttribute(L"skin", L"bkg_video_compress_edit");
    if (SWindow* label = FindChildByName(L"labelBitRateError")) label->SetVisible(FALSE, TRUE);
    // The limit is applied only when the edit loses focus; doing it at each change would rewrite
    // the text while the user is still typing.
    const std::optional<int64_t> clamped = code == EN_KILLFOCUS ? ClampTypedKbps(typed, m_sourceKbps) : std::nullopt;
    // The edit reports no change for text set here, so the clamped rate is taken at once.
    m_currentBitRate = (clamped ? *clamped : typed) * 1000;
    if (clamped) SetEditKbps(*clamped);
    ShowEstimate();
    if (const std::optional<int> pos = SliderForBitRate(m_currentBitRate, m_sourceKbps); pos && m_slider) {
        // Rates below the slider's range rest at its start: 100 kbit/s from a 2500 kbit/s source
        // is 4 percent, position -6, shown at 0.
        m_slider->SetValue(std::clamp(*pos, 0, kSliderMax));
    }
    UpdateSliderTip();
    return true;
}

bool SDlgVideoCompressSetting::OnApplySuggested(EventArgs*) {
    m_currentBitRate = m_suggestedBitRate;
    ShowEstimate();
    SetEditKbps(m_currentBitRate / 1000);
    return true;
}

bool SDlgVideoCompressSetting::OnModeChanged(EventArgs* evt) {
    const int id = evt->idFrom;
    m_mode = id == kIdQuick ? 0 : id == kIdQuality ? 2 : 1;
    for (const wchar_t* name : {L"rdoVideoQuick", L"rdoVideoBlance", L"rdoVideoQuality"}) {
        // The radios are set by hand so that only the clicked one is checked. The row itself waits
        // for OK.
        if (SWindow* radio = FindChildByName(name)) radio->SetCheck(radio->GetID() == id ? TRUE : FALSE);
    }
    return true;
}

bool SDlgVideoCompressSetting::OnOk(EventArgs*) {
    // The row may have been taken by a mission since the dialog opened. That mission has its own
    // copy of the settings, so writing now would not reach it, and the dialog ends as a cancel.
    const int state = m_row->state;
    if (state != VideoRowIdle && state != VideoRowFinished) {
        FoundationUi().ShowTipBox(TrText(L"提示"),
                                  {TrText(L"正在执行转换操作中！"), TrText(L"请在转换完成后再执行此操作。")},
                                  TrText(L"确认"), L"");
        EndDialog(kEndCancel);
        return true;
    }
    if (!m_edit || DecimalOf(m_edit->GetWindowText().str()) <= 0) {
        FoundationUi().ShowTipBox(TrText(L"错误"), {TrText(L"比特率参数异常，请重新输入！")}, TrText(L"确认"), L"");
        if (m_edit) m_edit->SetFocus();
        return true;
    }
    // Stored beside the rate because the mission scales the frame rate by it, while the bit rate
    // comes from m_currentBitRate.
    const int percent = (m_slider ? m_slider->GetValue() : 0) + 10;
    {
        // All three go in under one lock, so whoever reads them under it gets a matching set.
        std::lock_guard<std::mutex> lock(m_row->mutex);
        m_row->mode = m_mode;
        m_row->targetVideoBitRate = m_currentBitRate;
        m_row->percent = percent;
    }
    EndDialog(kEndOk);
    return true;
}

bool SDlgVideoCompressSetting::OnCancel(EventArgs*) {
    EndDialog(kEndCancel);
    return true;
}

}  // namespace SOUI
