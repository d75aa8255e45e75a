#pragma once
// The PDF compression page's link to its back end: it holds the saved settings and the mission
// manager, makes the manager's missions from the settings of the moment, and starts or cancels
// rows after the output folder has been checked.
// Embedded in CPDFCompressPart (tests build their own). UI thread; the manager's workers call
// only CreateMission's result.

#include <memory>
#include <vector>

#include "CPDFCompressItem.h"
#include "CPDFMissionManager.h"
#include "CPDFOutParam.h"
#include "CPIControler.h"
#include "StartOutputFolder.h"

class CPDFCompressController : public CPIControler<CPDFCompressItem>, public CPDFMissionCreateFactory {
public:
    using ItemPtr = std::shared_ptr<CPDFCompressItem>;

    // The settings are loaded; the output folder is checked with the program's prompts.
    CPDFCompressController();
    // Saves the settings; the manager then waits for its worker.
    ~CPDFCompressController() override;
    CPDFCompressController(const CPDFCompressController&) = delete;
    CPDFCompressController& operator=(const CPDFCompressController&) = delete;

    std::unique_ptr<CPIMission> CreateMission(const ItemPtr& item) override;
    // `state` is the item's missionState as the row read it (the list's removal passes 1):
    // MissionNone and MissionEnded start the item again, anything else cancels it. Always false.
    bool StartOrCancelItem(const ItemPtr& item, int state) override;
    // Checks the output folder once, then resets and queues every item in order; items whose
    // mission is already queued or running are left alone (they would be converted twice).
    // False for an empty list or a refused folder.
    bool StartAll(const std::vector<ItemPtr>& items) override;

    // Tests answer the folder check themselves.
    void SetOutputFolderCheck(OutputFolderCheck check) { m_check = std::move(check); }

    // Back to the state of a row that never ran.
    static void ResetItem(CPDFCompressItem& item);

    CPDFMissionManager manager{this};
    CPDFOutParam settings;

private:
    OutputFolderCheck m_check;
};
