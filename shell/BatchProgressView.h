#pragma once
// What a page's one-second timer shows of its list's total progress: the bar, the status text
// ("%d%% %d/%d" or "无转换任务") and the taskbar's progress. UI thread.

#include "BatchProgress.h"

namespace SOUI {
class SProgress;
class SWindow;
}  // namespace SOUI

// `loading`: a file load is running; with no active row the loading dialog then owns the
// taskbar progress and it is left alone. Either widget may be null.
void ShowBatchProgress(SOUI::SProgress* bar, SOUI::SWindow* status, const BatchProgress& total, bool loading);
