/*
 * Turns a run's counts into one of four outcomes, and builds the headline for the two outcomes
 * that have failures.
 */
#include "ExportSummary.h"

#include "SApplication.h"
#include "WideFormat.h"

ExportSummaryKind DecideExportSummary(int succeeded, int failed, int cancelled) {
    (void)cancelled;
    // Cancels never change the outcome: 0, 0, 4 gives None and 0, 1, 4 gives Failed.
    if (failed == 0) return succeeded > 0 ? ExportSummaryKind::Succeeded : ExportSummaryKind::None;
    // Failures are reported even when the rest was cancelled.
    return succeeded > 0 ? ExportSummaryKind::Partly : ExportSummaryKind::Failed;
}

std::wstring ExportSummaryHeadline(ExportSummaryKind kind, int succeeded, int failed, int cancelled) {
    if (kind == ExportSummaryKind::Failed) return SOUI::Tr(L"导出失败，失败原因如下").str();
    if (kind != ExportSummaryKind::Partly) return L"";
    // Cancels are named only when there were some.
    if (cancelled > 0) {
        return win32::FormatW(SOUI::Tr(L"导出完成！成功%d个，失败%d个，用户取消%d个，失败原因如下").str(), succeeded, failed, cancelled);
    }
    return win32::FormatW(SOUI::Tr(L"导出完成！成功%d个，失败%d个，失败原因如下").str(), succeeded, failed);
}
