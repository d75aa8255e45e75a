#pragma once
// The outcome of one run of a page: how many files succeeded, failed or were cancelled, and
// the failed and cancelled paths by reason for the failed-files dialog.
// A member of its page. The Add operations are safe from the workers; the page reads the
// fields directly once the run has ended (after 1045), when nothing adds any more.

#include <mutex>
#include <string>

#include "ILoadingFilePart.h"

struct ExportResultTally {
    // The reason cancelled files are listed under.
    static constexpr const wchar_t* kCancelledReason = L"用户取消";

    // Empties the map and zeroes the counters; before each run.
    void Reset();
    void AddSuccess(const std::wstring& path);
    // Appends `path` under `reason` (an entry is made for a new reason).
    void AddFailure(const std::wstring& path, const std::wstring& reason);
    void AddCancelled(const std::wstring& path);

    FailureMap failures;
    int succeeded = 0;
    int failed = 0;
    int cancelled = 0;
    std::mutex mutex;
};
