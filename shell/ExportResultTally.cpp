/*
 * Counts a run's outcomes and groups unsuccessful paths by reason, each change under one lock so
 * that workers can report concurrently.
 */
#include "ExportResultTally.h"

void ExportResultTally::Reset() {
    const std::lock_guard lock(mutex);
    failures.clear();
    succeeded = 0;
    failed = 0;
    cancelled = 0;
}

// Successes are only counted; the path is not kept.
void ExportResultTally::AddSuccess(const std::wstring&) {
    const std::lock_guard lock(mutex);
    ++succeeded;
}

void ExportResultTally::AddFailure(const std::wstring& path, const std::wstring& reason) {
    const std::lock_guard lock(mutex);
    failures[reason].push_back(path);
    ++failed;
}

void ExportResultTally::AddCancelled(const std::wstring& path) {
    const std::lock_guard lock(mutex);
    // Shares the map with real failures but not their counter.
    failures[kCancelledReason].push_back(path);
    ++cancelled;
}
