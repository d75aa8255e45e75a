#pragma once
// The total progress of a page's list, as its one-second timer shows it: the rows that take part
// (not idle; once nothing works and a row has finished, the waiting rows too), how many of them
// have finished, and the mean of their progress with a failed row counting as complete, below
// 100 while a row still works. Pure; the pages read their rows' atomics and hand them in.

#include <memory>
#include <string>
#include <vector>

#include "ConvertItem.h"

struct BatchProgress {
    int active = 0;    // rows taking part
    int finished = 0;  // rows done or failed
    int percent = 0;   // 0 with no active row
    int waiting = 0;   // of the active, rows that wait beside finished ones while nothing works
};

struct RowProgress {
    int stage = StageIdle;
    double progress = 0.0;
};

BatchProgress ComputeBatchProgress(const std::vector<RowProgress>& rows);

template <class Item>
BatchProgress ComputeBatchProgress(const std::vector<std::shared_ptr<Item>>& items) {
    std::vector<RowProgress> rows;
    rows.reserve(items.size());
    for (const auto& item : items) rows.push_back({item->stage.load(), item->progress.load()});
    return ComputeBatchProgress(rows);
}

// "%d%% %d/%d" (percent, finished, active), or the translated "无转换任务" with no active row.
std::wstring BatchProgressText(const BatchProgress& progress);
