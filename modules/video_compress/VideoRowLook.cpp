/*
 * Turns a video row's result and state numbers into a look, writes it into the row's widgets, and
 * derives a progress entry from the same numbers. The low four bits of state pick the phase and
 * bit 16 is a separate flag, so the look code masks before it compares.
 */
#include "VideoRowLook.h"

#include "ConvertItem.h"
#include "SWindow.h"

// Named one by one: a using-directive would reach the next sources of a unity batch.
using SOUI::SWindow;

namespace {

constexpr int kStateMask = 15;
constexpr int kStateStartDisabled = 16;

const wchar_t* StartTipFor(int state) {
    switch (state & kStateMask) {
    case 0: return L"开始";
    case 1: return L"结束";
    case 2: return L"重新开始";
    default: return nullptr;
    }
}

}  // namespace

int VideoRowStage(int result, int state) {
    // Tested before the result, so a row run again does not show its old outcome: state 17 with
    // result 2 is working, not failed.
    if ((state & kStateMask) == 1) return StageWorking;
    switch (result) {
    case 0: return StageIdle;
    case 1: return StageDone;
    case 2: return StageFailed;
    default: return -1;
    }
}

ConvertRowLook VideoRowLookFor(int result, int state, int progress, int errorCode, const std::wstring& errorText) {
    // The start button follows the state alone (0 start, 1 cancel, 2 rerun).
    return RowLookFor(VideoRowStage(result, state), state & kStateMask, progress, errorCode, errorText);
}

void ApplyVideoRowLook(SWindow* rowPanel, const ConvertRowLook& look, int state) {
    if (rowPanel == nullptr) return;
    ApplyRowLook(rowPanel, look);
    // For an unknown look the settings and start buttons keep their present state.
    if (!look.known) return;
    if (SWindow* settings = rowPanel->FindChildByName(L"btn_lvsetting", -1); settings != nullptr) {
        settings->EnableWindow(look.removeEnabled, TRUE);
    }
    if (SWindow* start = rowPanel->FindChildByName(ConvertRowWidgetNames().start, -1); start != nullptr) {
        if (const wchar_t* tip = StartTipFor(state); tip != nullptr) start->SetToolTipText(tip);
        start->EnableWindow((state & kStateStartDisabled) == 0, TRUE);
    }
}

RowProgress VideoRowProgress(int result, int state, int progress) {
    RowProgress row;
    row.progress = progress;
    if (state == 0) {
        row.stage = StageIdle;
    } else if (result == 0) {
        row.stage = StageWorking;
    } else {
        row.stage = result == 2 ? StageFailed : StageDone;
    }
    return row;
}

int64_t SuggestedVideoBitRate(int32_t width, int32_t height, int64_t sourceKbps) {
    const int64_t pixels = static_cast<int32_t>(static_cast<uint32_t>(width) * static_cast<uint32_t>(height));
    const int64_t source = sourceKbps * 1000;
    // With 1920x1080 (2073600) and 1234 kbit/s, 1234000 is lower: 123400 * 7 = 863800, cut to
    // 863000. At 3000 kbit/s the answer is 2073600.
    if (source < pixels) return source / 10 * 7 / 1000 * 1000;
    return pixels;
}
