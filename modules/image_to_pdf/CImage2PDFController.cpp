/*
 * Starts and cancels conversions using the settings held here. Separate PDFs go through the shared
 * start helpers; for a single PDF, StartAll checks the folder itself and queues the front row
 * alone. CreateMission reads the settings when it is called, not when the row was added.
 */
#include "CImage2PDFController.h"

#include "CImage2PDFMission.h"
#include "ControllerStart.h"

CImage2PDFController::CImage2PDFController() : m_check(ProgramOutputFolderCheck()), m_runtime(GetPythonRuntime()) {
    settings.Load();
}

CImage2PDFController::~CImage2PDFController() { settings.Save(); }

std::unique_ptr<CPIMission> CImage2PDFController::CreateMission(const ItemPtr& item) {
    return std::make_unique<CImage2PDFMission>(item, settings, m_runtime);
}

void CImage2PDFController::ResetItem(CImage2PDFItem& item) { ResetItemForStart(item); }

bool CImage2PDFController::StartOrCancelItem(const ItemPtr& item, int state) {
    return StartOrCancelControllerItem(manager, item, state, settings.outputdir, settings.outputType, m_check,
                                       ResetItem);
}

bool CImage2PDFController::StartAll(const std::vector<ItemPtr>& items) {
    if (settings.isoutputsinglepdf == 0) {
        return StartAllControllerItems(manager, items, settings.outputdir, settings.outputType, m_check, ResetItem);
    }
    // Tested before the folder check, so an empty list causes no prompt; items.front() below also
    // relies on it.
    if (items.empty()) return false;
    if (!PrepareStartOutputFolder(settings.outputdir, settings.outputType, m_check)) return false;
    // The first row's mission converts them all; the others only start afresh, unless a mission
    // of their own still has them.
    for (size_t i = 1; i < items.size(); ++i) {
        // An active row is skipped because its mission still writes to the same item.
        if (items[i]->missionState.load() != MissionActive) ResetItem(*items[i]);
    }
    manager.ResetAndAddMission(items.front(), ResetItem);
    return true;
}
