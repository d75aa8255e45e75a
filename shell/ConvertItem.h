#pragma once
// One source file of a feature page's list: the fields every PDF feature's list item shares,
// with its state over a conversion and the transitions its mission manager makes.
// Shared by the list (UI thread), a queued or running mission and an in-flight message 1045
// (worker): always made with std::make_shared and freed when its last holder lets go, so a
// removed row stays valid for a worker that still reports on it.
// Threads: stage, missionState, progress and result are atomics read without a lock; the texts
// and errorCode are written under itemMutex, and another thread reads them under it.

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

#include "CPIMission.h"
#include "HeldSourceFile.h"

enum ItemStage : int32_t {
    StageIdle = 0,     // not started, reset or cancelled
    StageWorking = 1,  // queued or converting
    StageDone = 2,
    StageFailed = 3,
};

enum MissionState : int32_t {
    MissionNone = 0,    // no mission
    MissionActive = 1,  // a mission is queued or running
    MissionEnded = 2,   // the mission's engine call has returned
};

enum ItemResult : int32_t {
    ResultSucceeded = 0,
    ResultFailed = 1,
    ResultCancelled = 2,
    ResultPending = 3,
};

class ConvertItem : public std::enable_shared_from_this<ConvertItem> {
public:
    // Never fails: a missing or unreadable file, or one that is not a regular file, gives size 0
    // and a closed source.
    explicit ConvertItem(const std::wstring& path);
    virtual ~ConvertItem();
    ConvertItem(const ConvertItem&) = delete;
    ConvertItem& operator=(const ConvertItem&) = delete;

    // The list lets go of the row: it is no longer in its list. The item itself goes with its
    // last holder; a worker that holds it finishes and reports first.
    void Release();
    bool IsInList() const;

    // What the mission manager does to the item (its hooks, see CPMissionManager).
    // Queued: no error, working, mission active.
    void MarkQueued();
    // Take while ready and free-allowed; drop once the row has left its list.
    MissionReadiness ReadinessForWorker() const;
    // Its queued mission was cancelled: back to idle with no progress.
    virtual void ResetQueued();
    // After Run: cancelled when the slot was cancelled, else failed when Run failed or left an
    // error text, else succeeded. A failed Run that gave no reason gets a general one.
    void SetMissionResult(bool cancelled, bool runFailed);

    std::wstring title;       // file name without folder and extension
    std::wstring fileName;    // text after the last separator; empty when there is none
    std::wstring sourcePath;  // as it was added
    std::wstring sizeText;    // sourceSize as the list shows it
    std::wstring extension;   // without the dot, case as written
    std::wstring outputPath;  // where the result lies; empty while there is none
    std::atomic<int32_t> stage{StageIdle};
    std::atomic<int32_t> missionState{MissionNone};
    int64_t sourceSize = 0;  // bytes when the item was made; 0 when missing
    std::atomic<double> progress{0.0};
    mutable std::mutex itemMutex;
    int32_t errorCode = 0;  // -1 stopped (or a general engine failure), -3 output folder or file
    std::wstring errorText;  // empty: no error
    std::atomic<int32_t> result{ResultPending};
    bool ready = true;        // under itemMutex
    bool inList = true;       // under itemMutex
    bool freeAllowed = true;  // under itemMutex
    HeldSourceFile sourceStream;  // whether the source opened when the item was made
};
