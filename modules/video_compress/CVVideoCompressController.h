#pragma once
// The video page's link to its back end: it holds the saved settings and a mission manager with
// one worker slot (one video after another), makes the manager's missions from the settings of
// the moment, and starts or cancels rows after the output folder has been checked.
// Embedded in the video page (tests build their own). UI thread; the manager's worker calls
// only CreateMission's result.

#include <memory>
#include <vector>

#include "CPIControler.h"
#include "CPInfoItem.h"
#include "CPMissionCreateFactory.h"
#include "CPMissionManager.h"
#include "CVVideoOutParam.h"
#include "StartOutputFolder.h"

class CVVideoCompressController : public CPIControler<CPInfoItem>, public CPMissionCreateFactory<CPInfoItem> {
public:
    using ItemPtr = std::shared_ptr<CPInfoItem>;

    // The settings are loaded; the output folder is checked with the program's prompts and a
    // floor of 1 GiB free.
    CVVideoCompressController();
    // Saves the settings; the manager then waits for its worker.
    ~CVVideoCompressController() override;
    CVVideoCompressController(const CVVideoCompressController&) = delete;
    CVVideoCompressController& operator=(const CVVideoCompressController&) = delete;

    std::unique_ptr<CPIMission> CreateMission(const ItemPtr& item) override;
    // `state` is the row's state as the page read it: idle (0) and finished (2) start the row
    // again after the folder check, anything else cancels it. Always false.
    bool StartOrCancelItem(const ItemPtr& item, int state) override;
    // Checks the output folder once (custom folder only), then resets and queues every row in
    // order; a row whose mission is still queued or running is left alone. False for an empty
    // list or a refused folder.
    bool StartAll(const std::vector<ItemPtr>& items) override;

    // Tests answer the folder check themselves.
    void SetOutputFolderCheck(OutputFolderCheck check) { m_check = std::move(check); }

    static constexpr uint64_t kMinFreeBytes = 1073741824;  // 1 GiB: videos are large

    CPMissionManager<CPInfoItem> manager{this, 1};
    CVVideoOutParam settings;

private:
    OutputFolderCheck m_check;
};
