/*
 * Keeps the page's settings loaded for the controller's lifetime and builds missions from them.
 * Both start calls go to shared helpers with the manager, the output folder settings, the folder
 * check and ResetItem as the way to clear a row.
 */
#include "CPDFCompressController.h"

#include <mutex>

#include "CPDFCompressMission.h"
#include "ControllerStart.h"

CPDFCompressController::CPDFCompressController() : m_check(ProgramOutputFolderCheck()) { settings.Load(); }

CPDFCompressController::~CPDFCompressController() { settings.Save(); }

std::unique_ptr<CPIMission> CPDFCompressController::CreateMission(const ItemPtr& item) {
    return std::make_unique<CPDFCompressMission>(item, settings);
}

void CPDFCompressController::ResetItem(CPDFCompressItem& item) {
    // The worker writes error and result text under this mutex, so the strings are replaced only
    // while it is held.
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
    return StartOrCancelControllerItem(manager, item, state, settings.outputdir, settings.outputType, m_check,
                                       ResetItem);
}

bool CPDFCompressController::StartAll(const std::vector<ItemPtr>& items) {
    return StartAllControllerItems(manager, items, settings.outputdir, settings.outputType, m_check, ResetItem);
}
