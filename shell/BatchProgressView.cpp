#include "BatchProgressView.h"

#include "CTaskbarHelper.h"
#include "SProgress.h"

void ShowBatchProgress(SOUI::SProgress* bar, SOUI::SWindow* status, const BatchProgress& total, bool loading) {
    if (bar != nullptr) bar->SetValue(total.percent);
    if (status != nullptr) status->SetWindowText(BatchProgressText(total).c_str());
    CTaskbarHelper* taskbar = CTaskbarHelper::GetInstance();
    if (taskbar == nullptr) return;
    if (total.active == 0) {
        if (!loading) taskbar->ClearProgress();
    } else if (total.finished >= total.active || total.percent >= 100) {
        taskbar->ClearProgress();
    } else {
        taskbar->SetProgress(total.percent, 100);
    }
}
