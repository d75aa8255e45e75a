#include "BatchProgress.h"

#include "SApplication.h"
#include "WideFormat.h"

BatchProgress ComputeBatchProgress(const std::vector<RowProgress>& rows) {
    BatchProgress total;
    int sum = 0;
    for (const RowProgress& row : rows) {
        if (row.stage == StageIdle) continue;
        ++total.active;
        if (row.stage == StageDone || row.stage == StageFailed) ++total.finished;
        sum += row.stage == StageFailed ? 100 : static_cast<int>(row.progress);
    }
    if (total.active > 0) total.percent = static_cast<int>(1.0 / total.active * sum);
    // Engines count a page or pass as it starts, so a row still working may already say 100.
    if (total.finished < total.active && total.percent > 99) total.percent = 99;
    return total;
}

std::wstring BatchProgressText(const BatchProgress& progress) {
    if (progress.active == 0) return SOUI::SApplication::getSingleton().tr(L"无转换任务", L"text").c_str();
    return win32::FormatW(L"%d%% %d/%d", progress.percent, progress.finished, progress.active);
}
