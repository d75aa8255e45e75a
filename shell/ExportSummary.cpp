#include "ExportSummary.h"

#include "SApplication.h"
#include "WideFormat.h"

namespace {

std::wstring Tr(const wchar_t* text) { return SOUI::SApplication::getSingleton().tr(text, L"text").c_str(); }

}  // namespace

ExportSummaryKind DecideExportSummary(int succeeded, int failed, int cancelled) {
    (void)cancelled;
    if (failed == 0) return succeeded > 0 ? ExportSummaryKind::Succeeded : ExportSummaryKind::None;
    // Failures are reported even when the rest was cancelled.
    return succeeded > 0 ? ExportSummaryKind::Partly : ExportSummaryKind::Failed;
}

std::wstring ExportSummaryHeadline(ExportSummaryKind kind, int succeeded, int failed, int cancelled) {
    if (kind == ExportSummaryKind::Failed) return Tr(L"导出失败，失败原因如下");
    if (kind != ExportSummaryKind::Partly) return L"";
    if (cancelled > 0) {
        return win32::FormatW(Tr(L"导出完成！成功%d个，失败%d个，用户取消%d个，失败原因如下"), succeeded, failed, cancelled);
    }
    return win32::FormatW(Tr(L"导出完成！成功%d个，失败%d个，失败原因如下"), succeeded, failed);
}
