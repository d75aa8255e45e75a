/*
 * Passes one computed total on to the bar, its text and the taskbar, each of which may be absent.
 */
#include "BatchProgressView.h"

#include "CTaskbarHelper.h"
#include "SProgress.h"

void ShowBatchProgress(const BatchProgress& total, SOUI::SProgress* bar, SOUI::SWindow* text, bool loading) {
    if (bar != nullptr) bar->SetValue(total.percent);
    if (text != nullptr) text->SetWindowText(BatchProgressText(total).c_str());
    CTaskbarHelper* taskbar = CTaskbarHelper::GetInstance();
    if (taskbar == nullptr) return;
    if (total.active == 0) {
        if (!loading) taskbar->ClearProgress();  // else the loading dialog owns it
    } else if (total.finished + total.waiting >= total.active || total.percent >= 100) {
        // With 5 active rows, 3 done and 2 waiting, 3 + 2 >= 5 clears the taskbar although the
        // percentage is only 60.
        taskbar->ClearProgress();
    } else {
        taskbar->SetProgress(total.percent, 100);
    }
}
