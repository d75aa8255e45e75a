#include "BatchProgress.h"

#include "SApplication.h"
#include "WideFormat.h"

namespace {

bool IsFinished(int stage) { return stage == StageDone || stage == StageFailed; }

}  // namespace

BatchProgress ComputeBatchProgress(const std::vector<RowProgress>& rows) {
    BatchProgress total;
    // While a row works the run's rows alone count; once nothing works the total is the whole
    // list's, so rows added after a run (or cancelled in it) wait beside the finished ones.
    bool working = false;
    bool finished = false;
    for (const RowProgress& row : rows) {
        if (row.stage == StageIdle) continue;
        (IsFinished(row.stage) ? finished : working) = true;
    }
    const bool countWaiting = finished && !working;
    int sum = 0;
    for (const RowProgress& row : rows) {
        if (row.stage == StageIdle && !countWaiting) continue;
        ++total.active;
        if (row.stage == StageIdle) {
            ++total.waiting;
            continue;
        }
        if (IsFinished(row.stage)) ++total.finished;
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
