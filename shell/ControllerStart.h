#pragma once
// What the PDF pages' controllers do to start or cancel rows: the output folder is checked once
// per start, then rows are reset and queued; a row whose mission is still queued or running is
// left alone (queueing it again would convert and count the file twice). UI thread.

#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "ConvertItem.h"
#include "StartOutputFolder.h"

// A row back to the state of one that never ran: no mission, idle, no progress, result
// pending, no error, no output (a run cancelled while queued must not point at an earlier
// run's file).
inline void ResetItemForStart(ConvertItem& item) {
    std::lock_guard<std::mutex> lock(item.itemMutex);
    item.missionState = MissionNone;
    item.stage = StageIdle;
    item.progress = 0.0;
    item.result = ResultPending;
    item.errorCode = 0;
    item.errorText.clear();
    item.outputPath.clear();
}

// `state` is the item's missionState as the row read it: MissionNone and MissionEnded start the
// item again, anything else cancels it. Always false.
template <class Manager, class Item, class Reset>
bool StartOrCancelControllerItem(Manager& manager, const std::shared_ptr<Item>& item, int state,
                                 std::wstring& outputDir, int outputType, const OutputFolderCheck& check,
                                 Reset&& reset) {
    if (!item) return false;
    if (state != MissionNone && state != MissionEnded) {
        manager.CancelMission(item.get());
        return false;
    }
    if (!PrepareStartOutputFolder(outputDir, outputType, check)) return false;
    manager.ResetAndAddMission(item, reset);
    return false;
}

// False for an empty list or a refused folder.
template <class Manager, class Item, class Reset>
bool StartAllControllerItems(Manager& manager, const std::vector<std::shared_ptr<Item>>& items,
                             std::wstring& outputDir, int outputType, const OutputFolderCheck& check, Reset&& reset) {
    if (items.empty()) return false;
    if (!PrepareStartOutputFolder(outputDir, outputType, check)) return false;
    // A row whose mission is still queued or running (also one cancelled whose worker has not
    // ended yet) is left as it is: resetting it without queueing would show it waiting forever.
    for (const std::shared_ptr<Item>& item : items) manager.ResetAndAddMission(item, reset);
    return true;
}
