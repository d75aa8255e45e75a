/*
 * Both start calls give the shared start helpers the same manager, output folder settings, folder
 * check and ResetRow, so a single row and a whole list start under the same rules.
 */
#include "CVVideoCompressController.h"

#include "CVVideoCompressMission.h"
#include "ControllerStart.h"

namespace {

// The reset step for both helpers: it clears the previous run's error and outcome from the row.
void ResetRow(CPInfoItem& row) { row.ResetForStart(); }

}  // namespace

CVVideoCompressController::CVVideoCompressController() : m_check(ProgramOutputFolderCheck(kMinFreeBytes)) {
    settings.Load();
}

CVVideoCompressController::~CVVideoCompressController() { settings.Save(); }

std::unique_ptr<CPIMission> CVVideoCompressController::CreateMission(const ItemPtr& item) {
    return std::make_unique<CVVideoCompressMission>(item, settings);
}

bool CVVideoCompressController::StartOrCancelItem(const ItemPtr& item, int state) {
    return StartOrCancelControllerItem(manager, item, state, settings.outdir, settings.outputType, m_check, ResetRow);
}

bool CVVideoCompressController::StartAll(const std::vector<ItemPtr>& items) {
    return StartAllControllerItems(manager, items, settings.outdir, settings.outputType, m_check, ResetRow);
}
