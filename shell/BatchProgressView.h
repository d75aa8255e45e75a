#pragma once
// Shows a page's total progress: the bar, its text and the main window's taskbar progress.
// The feature pages' progress timers share it. UI thread.

#include "BatchProgress.h"

namespace SOUI {
class SProgress;
class SWindow;
}  // namespace SOUI

// `bar` and `text` may be null. The taskbar is cleared when nothing takes part (unless
// `loading`: the loading dialog owns it then) and once nothing works or everything reached 100.
void ShowBatchProgress(const BatchProgress& total, SOUI::SProgress* bar, SOUI::SWindow* text, bool loading);
