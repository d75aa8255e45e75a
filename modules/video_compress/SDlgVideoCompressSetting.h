#pragma once
// The per-file settings of one video row: the compression mode, and the target video bit rate,
// set by a percentage slider, typed in kbit/s or taken from a suggestion, with the estimated
// size of the result. OK writes the row's mode, target rate and percentage and ends with 1; a
// row that is queued or converting meanwhile is left alone (the busy box, then 8).
// A local of the list's settings button handler; UI thread only. The row is borrowed and
// outlives the dialog.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "CPInfoItem.h"
#include "SDlgBase.h"

namespace SOUI {

class SRichEdit;
class SSliderBar;

class SDlgVideoCompressSetting : public SDlgBase {
public:
    // `suggestedBitRate` in bit/s; the current rate and the mode start as the row's.
    SDlgVideoCompressSetting(const std::shared_ptr<CPInfoItem>& row, int64_t suggestedBitRate);
    ~SDlgVideoCompressSetting() override;

    BOOL ProcessWindowMessage(HWND hWnd, UINT msg, WPARAM wParam, LPARAM lParam, LRESULT& lResult,
                              DWORD dwMsgMapID = 0) override;

    int64_t CurrentBitRate() const { return m_currentBitRate; }
    int Mode() const { return m_mode; }

    // --- the dialog's arithmetic (pure) ---
    // The bit rate for slider position `pos` (0..90 is 10..100 % of the source's rate).
    static int64_t BitRateForSlider(int pos, int64_t sourceKbps);
    // The slider position a bit rate stands for (the slider clamps it); none for a source
    // without a video rate.
    static std::optional<int> SliderForBitRate(int64_t bitRate, int64_t sourceKbps);
    // The output's size for the video and audio rates over `seconds`, truncated.
    static uint64_t EstimatedBytes(int64_t videoBitRate, int32_t audioBitRate, double seconds);
    // The label's x above slider position `pos`.
    static int TooltipX(int pos);
    // A typed rate above the source's is taken down to it when the edit loses the focus; none
    // when it stays (also for a source without a video rate, where every rate stands).
    static std::optional<int64_t> ClampTypedKbps(int64_t typedKbps, int64_t sourceKbps);

    static constexpr INT_PTR kEndOk = 1;
    static constexpr INT_PTR kEndCancel = 8;
    static constexpr int kNominalWidth = 518;
    static constexpr int kNominalHeight = 392;
    static constexpr int kSliderMax = 90;
    static constexpr int kTooltipTravel = 290;
    static constexpr int kIdQuick = 65621;
    static constexpr int kIdBalance = 65622;
    static constexpr int kIdQuality = 65623;
    static constexpr const wchar_t* kLayout = L"LAYOUT:dlg_video_compress_setting";

private:
    void OnInitDialog();
    void FitToNominalSize();
    void UpdateSliderTip();
    void ShowEstimate();
    void SetEditKbps(int64_t kbps);
    bool OnSliderPos(EventArgs* evt);
    bool OnBitRateNotify(EventArgs* evt);
    bool OnApplySuggested(EventArgs* evt);
    bool OnModeChanged(EventArgs* evt);
    bool OnOk(EventArgs* evt);
    bool OnCancel(EventArgs* evt);

    bool m_initialised = false;
    const std::shared_ptr<CPInfoItem> m_row;
    const int64_t m_suggestedBitRate;
    int64_t m_sourceKbps = 0;
    int32_t m_audioBitRate = 0;  // bit/s
    double m_seconds = 0;
    SSliderBar* m_slider = nullptr;
    SRichEdit* m_edit = nullptr;
    int64_t m_currentBitRate = 0;  // bit/s
    int m_mode = 1;
};

}  // namespace SOUI
