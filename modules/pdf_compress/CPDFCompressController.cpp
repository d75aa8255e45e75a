#include "CPDFCompressController.h"

#include <mutex>

#include "CPDFCompressMission.h"

CPDFCompressController::CPDFCompressController() : m_check(ProgramOutputFolderCheck()) { settings.Load(); }

CPDFCompressController::~CPDFCompressController() { settings.Save(); }

std::unique_ptr<CPIMission> CPDFCompressController::CreateMission(const ItemPtr& item) {
    return std::make_unique<CPDFCompressMission>(item, settings);
}

void CPDFCompressController::ResetItem(CPDFCompressItem& item) {
    std::lock_guard<std::mutex> lock(item.itemMutex);
    item.missionState = MissionNone;
    item.stage = StageIdle;
    item.progress = 0.0;
    item.resultText = CPDFCompressItem::kNoResultText;
    item.result = ResultPending;
    item.errorCode = 0;
    item.errorText.clear();
}

bool CPDFCompressController::StartOrCancelItem(const ItemPtr& item, int state) {
    if (!item) return false;
    if (state != MissionNone && state != MissionEnded) {
        manager.CancelMission(item.get());
        return false;
    }
    if (!PrepareStartOutputFolder(settings.outputdir, settings.outputType, m_check)) return false;
    manager.ResetAndAddMission(item, ResetItem);
    return false;
}

bool CPDFCompressController::StartAll(const std::vector<ItemPtr>& items) {
    if (items.empty()) return false;
    if (!PrepareStartOutputFolder(settings.outputdir, settings.outputType, m_check)) return false;
    // A row whose mission is still queued or running (also one cancelled whose worker has not
    // ended yet) is left as it is: resetting it without queueing would show it waiting forever.
    for (const ItemPtr& item : items) manager.ResetAndAddMission(item, ResetItem);
    return true;
}
