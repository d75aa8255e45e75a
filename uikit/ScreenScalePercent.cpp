/*
 * Keeps one process-wide percent that starts at 100 and is recomputed on request; 120 DPI gives
 * 125.
 */
#include "ScreenScalePercent.h"

#include "DpiQueries.h"

namespace {

int& Slot() {
    static int percent = 100;
    return percent;
}

}  // namespace

int ScreenScalePercent() { return Slot(); }

void ComputeScreenScalePercent() { Slot() = GetDpiQueries().GetDeviceCapsDpi(nullptr) * 100 / 96; }

void SetScreenScalePercentForTesting(int percent) { Slot() = percent > 0 ? percent : 100; }
