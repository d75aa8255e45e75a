#pragma once
// How the shared list page and list adapter read a row of a feature's list and its settings. The
// PDF features' rows (ConvertItem) and settings are read as below; a feature whose rows or
// settings have another shape specialises these.

#include <mutex>
#include <string>

#include "BatchProgress.h"
#include "CPageBatchRun.h"
#include "ConvertItem.h"

template <class Item>
struct ConvertRowTraits {
    // Guards the row's texts, error and output path.
    static std::mutex& Mutex(const Item& item) { return item.itemMutex; }
    // What the row's start button hands the controller: MissionNone or MissionEnded start the
    // row, anything else cancels it.
    static int StartState(const Item& item) { return item.missionState.load(); }
    // Queued or converting: it is cancelled before it leaves the list.
    static bool IsWorking(const Item& item) { return item.stage.load() == StageWorking; }
    // The row as the page's total progress counts it.
    static RowProgress Progress(const Item& item) { return {item.stage.load(), item.progress.load()}; }
    // 1045 for the row: tallied in `batch`, with its usage event.
    static void Finished(CPageBatchRun& batch, const Item& item) { batch.OnFileFinished(item); }
};

template <class Settings>
struct ConvertOutputSettings {
    // The custom output folder; the output type is `outputType` (1 into it, 0 beside each source).
    static std::wstring& Folder(Settings& settings) { return settings.outputdir; }
};
