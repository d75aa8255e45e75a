#pragma once
// How a video row shows its state: the shared row look (ConvertRowLook) chosen from the row's
// result and state, written into the video template's widgets, plus what only video rows have:
// the settings button and the start button's tooltip. Also the settings dialog's suggested bit
// rate and the total-progress view of a row. Pure but for ApplyVideoRowLook (UI thread).

#include <cstdint>
#include <string>

#include "BatchProgress.h"
#include "ConvertRowLook.h"

// The shared stage a row is drawn as: a queued or running row (state & 15 == 1) whatever its
// result, else by result (0 idle, 1 done, 2 failed); -1 for a result outside these.
int VideoRowStage(int result, int state);
ConvertRowLook VideoRowLookFor(int result, int state, int progress, int errorCode, const std::wstring& errorText);
// Writes the look into a row panel of the video template (the shared row widgets and
// "btn_lvsetting"). `state` picks the start button's tooltip ("开始", "结束", "重新开始") and,
// with its bit 16, disables that button.
void ApplyVideoRowLook(SOUI::SWindow* rowPanel, const ConvertRowLook& look, int state);

// The row as the page's total progress counts it: not counted while idle (state 0), else done
// once it has a result, a failure counting as complete.
RowProgress VideoRowProgress(int result, int state, int progress);

// The per-file dialog's suggestion in bit/s: width x height, or 70 % of the source's rate (whole
// kbit/s) when the source is below that.
int64_t SuggestedVideoBitRate(int32_t width, int32_t height, int64_t sourceKbps);
