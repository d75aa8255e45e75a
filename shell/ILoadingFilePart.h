#pragma once
// What the loading dialog needs of a page that takes files: LoadFiles on the dialog's thread,
// and the loading record both share while a list of paths is handled.
// The counters are atomic, currentName is guarded by nameMutex, failures is read by the UI
// thread only after the page's end message (1335). The loading dialog sets the counters and the
// name for the list before LoadFiles runs (on its own thread when it expands named folders first).

#include <atomic>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

// Reason -> the paths rejected for it, in report order; reasons sorted.
using FailureMap = std::map<std::wstring, std::vector<std::wstring>>;

class ILoadingFilePart {
public:
    ILoadingFilePart() = default;
    ILoadingFilePart(const ILoadingFilePart&) = delete;
    ILoadingFilePart& operator=(const ILoadingFilePart&) = delete;

    // Runs on the loading dialog's thread with its own copy of the list.
    virtual void LoadFiles(std::vector<std::wstring> paths) = 0;
    // Appends `path` under `reason`, creating the entry for a new reason.
    virtual void AddFailedFile(const std::wstring& reason, const std::wstring& path);

    std::atomic<int> loadedCount{0};
    std::atomic<int> currentIndex{0};
    std::atomic<int> totalCount{0};
    std::wstring currentName;  // under nameMutex
    std::mutex nameMutex;
    FailureMap failures;
    std::atomic<int> cancelRequested{0};
    std::atomic<int> loading{0};
    // Held by the loading dialog's worker while it runs LoadFiles, so a page never loads twice
    // at once; shared, as a worker left running after its dialog holds it beyond the record's use.
    std::shared_ptr<std::mutex> loaderTurn = std::make_shared<std::mutex>();

    // True while a loading dialog's worker (one left running after its dialog, say) is in or
    // waiting for LoadFiles.
    bool LoaderBusy() const {
        if (!loaderTurn->try_lock()) return true;
        loaderTurn->unlock();
        return false;
    }

protected:
    ~ILoadingFilePart() = default;
};
