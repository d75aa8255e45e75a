/*
 * Both ways of starting pass the manager, the output settings, the folder check and ResetItem to
 * shared helpers, and CreateMission supplies the mission for an item from the current settings.
 * The settings live as long as the controller, loaded when it is built and saved when it goes.
 */
#include "CPDF2ImageController.h"

#include "CPDF2ImageMission.h"
#include "ControllerStart.h"

CPDF2ImageController::CPDF2ImageController() : m_check(ProgramOutputFolderCheck()) { settings.Load(); }

// Runs before any member is destroyed, so settings is still whole here.
CPDF2ImageController::~CPDF2ImageController() { settings.Save(); }

std::unique_ptr<CPIMission> CPDF2ImageController::CreateMission(const ItemPtr& item) {
    return std::make_unique<CPDF2ImageMission>(item, settings);
}

void CPDF2ImageController::ResetItem(CPDF2ImageItem& item) { ResetItemForStart(item); }

bool CPDF2ImageController::StartOrCancelItem(const ItemPtr& item, int state) {
    return StartOrCancelControllerItem(manager, item, state, settings.outputdir, settings.outputType, m_check,
                                       ResetItem);
}

bool CPDF2ImageController::StartAll(const std::vector<ItemPtr>& items) {
    return StartAllControllerItems(manager, items, settings.outputdir, settings.outputType, m_check, ResetItem);
}
