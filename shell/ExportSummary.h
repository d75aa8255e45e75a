#pragma once
// The report at the end of a page's run, decided from the tally's counts: the success box, the
// failed-files list alone, the failed-files list with the successes, or nothing.

#include <string>

enum class ExportSummaryKind {
    None,       // nothing succeeded or failed (only cancels, or nothing reached a worker)
    Succeeded,  // no failure, at least one success: the success box
    Failed,     // failures and no success: the failed-files list, mode 1
    Partly,     // successes and failures: the failed-files list, mode 2
};

// Cancelled files alone are not reported; with failures they are listed under "用户取消".
ExportSummaryKind DecideExportSummary(int succeeded, int failed, int cancelled);

// The translated headline of the failed-files list for `kind` (Failed or Partly).
std::wstring ExportSummaryHeadline(ExportSummaryKind kind, int succeeded, int failed, int cancelled);
