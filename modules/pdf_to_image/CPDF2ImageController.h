#pragma once
// The PDF-to-image page's link to its back end: it holds the saved settings and the mission
// manager, makes the manager's missions from the settings of the moment, and starts or cancels
// rows after the output folder has been checked.
// Embedded in the feature's page (tests build their own). UI thread; the manager's workers call
// only CreateMission's result.

#include <memory>
#include <vector>

#include "CPDF2ImageItem.h"
#include "CPDF2ImageMissionManager.h"
#include "CPDF2ImageOutParam.h"
#include "CPIControler.h"
#include "StartOutputFolder.h"

class CPDF2ImageController : public CPIControler<CPDF2ImageItem>, public CPDF2ImageMissionCreateFactory {
public:
    using ItemPtr = std::shared_ptr<CPDF2ImageItem>;

    // The settings are loaded; the output folder is checked with the program's prompts.
    CPDF2ImageController();
    // Saves the settings; the manager then waits for its worker.
    ~CPDF2ImageController() override;
    CPDF2ImageController(const CPDF2ImageController&) = delete;
    CPDF2ImageController& operator=(const CPDF2ImageController&) = delete;

    std::unique_ptr<CPIMission> CreateMission(const ItemPtr& item) override;
    // `state` is the item's missionState as the row read it: MissionNone and MissionEnded start
    // the item again, anything else cancels it. Always false.
    bool StartOrCancelItem(const ItemPtr& item, int state) override;
    // Checks the output folder once, then resets and queues every item in order; items whose
    // mission is already queued or running are left alone. False for an empty list or a
    // refused folder.
    bool StartAll(const std::vector<ItemPtr>& items) override;

    // Tests answer the folder check themselves.
    void SetOutputFolderCheck(OutputFolderCheck check) { m_check = std::move(check); }

    // Back to the state of a row that never ran.
    static void ResetItem(CPDF2ImageItem& item);

    CPDF2ImageMissionManager manager{this};
    CPDF2ImageOutParam settings;

private:
    OutputFolderCheck m_check;
};
