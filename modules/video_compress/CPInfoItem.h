#pragma once
// One row of the video list: the source's names and size, the media facts its probe found, the
// row's own compression settings, and its state over a conversion with the transitions the
// mission manager makes (its hooks, see CPMissionManager).
// Shared by the list (UI thread), the loading thread, a queued or running mission and an
// in-flight message 1045 (worker): always made with std::make_shared and freed by its last
// holder, so a removed row stays valid for a worker that still reports on it.
// Threads: state, result and progress are atomics read without a lock; the media facts, the
// texts, errorCode, runResult and the three flags are written under `mutex`. The settings (mode,
// percent, the target rates) are written by the page only while no mission holds the row;
// a mission copies them when it is made.

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

#include "CPIMission.h"
#include "HeldSourceFile.h"

struct MediaFileInfo;

enum VideoRowState : int32_t {
    VideoRowIdle = 0,
    VideoRowWorking = 1,  // queued or running
    VideoRowFinished = 2,
};

enum VideoRowResult : int32_t {
    VideoResultNone = 0,
    VideoResultSucceeded = 1,
    VideoResultFailed = 2,
};

enum VideoRunResult : int32_t {
    VideoRunSucceeded = 0,
    VideoRunFailed = 1,
    VideoRunCancelled = 2,
    VideoRunPending = 3,
};

class CPInfoItem : public std::enable_shared_from_this<CPInfoItem> {
public:
    // Never fails: a missing or unreadable file gives size 0 and a failed stream.
    explicit CPInfoItem(const std::wstring& sourcePath);
    CPInfoItem(const CPInfoItem&) = delete;
    CPInfoItem& operator=(const CPInfoItem&) = delete;

    // 0 when the media facts were read; kNotAFile for a FIFO, device or socket (never opened);
    // -EMFILE or -ENFILE when no descriptor was free to look at the file;
    // kLoadFailed for an empty path, a row that left its list,
    // a file the probe cannot open, or one without a usable video bit rate (GIF excepted: it
    // loads with videoKbps 0). A failure closes the source stream and leaves the facts unset.
    int LoadMediaInfo();
    // The video bit rate in kbit/s, estimated from the size and duration when the probe gave
    // none: the audio rate (64 when there is audio without a rate) is taken from the total. The
    // estimate is written back into the record. 0 when nothing can be said.
    static int64_t ResolveVideoKbps(MediaFileInfo& info);

    // The list lets go of the row; its last holder frees it.
    void Release();
    bool IsInList() const;

    // Back to a row that never ran: idle, no result, "--", runResult pending, no error.
    void ResetForStart();

    // The mission manager's hooks.
    // Queued: working, no result, no progress.
    void MarkQueued();
    // Take when loaded and free-allowed; wait while loading; drop once the row left its list.
    MissionReadiness ReadinessForWorker() const;
    // Its queued mission was cancelled: idle with no result, progress or result text.
    void ResetQueued();
    // After Run. A cancel counts unless the mission had already finished the row; a failed Run
    // that left no reason gets a general one.
    void SetMissionResult(bool cancelled, bool runFailed);

    static constexpr int kLoadFailed = -22;
    static constexpr int kNotAFile = -6;

    std::wstring title;     // file name without folder and extension
    std::wstring fileName;  // text after the last separator; empty when there is none
    std::wstring sizeText;  // sizeBytes as the list shows it
    std::wstring path;      // the source as it was added
    std::wstring durationText;
    std::wstring resolutionText;
    std::wstring resultText;
    std::atomic<int32_t> result{VideoResultNone};
    std::atomic<int32_t> state{VideoRowIdle};
    std::atomic<int32_t> progress{0};  // percent
    std::wstring outputPath;           // empty while there is none
    int32_t runResult = VideoRunPending;
    int32_t mode = 1;                     // 0 speed first, 1 balanced, 2 quality first
    int32_t percent = 70;                 // share of the source's video rate, 10 to 100
    int64_t targetVideoBitRate = 0;       // bit/s asked of the encoder
    int32_t targetAudioBitRate = 0;       // bit/s, shown in the size estimate
    int32_t frameRateNum = 0;
    int32_t frameRateDen = 0;
    bool hasVideo = false;
    bool hasSubtitles = false;
    bool outputFormatOk = false;  // the source's own container can be written
    int32_t width = 0;
    int32_t height = 0;
    int64_t videoKbps = 0;
    double audioKbps = 0;
    int64_t frameCount = 0;
    int64_t sizeBytes = 0;  // when the row was made; 0 when missing
    double duration = 0;    // seconds
    int32_t errorCode = 0;  // -1 user stop, -3 output folder or name, else the engine's code
    std::wstring errorText;  // empty: no error
    mutable std::mutex mutex;
    bool infoLoaded = false;  // under mutex
    bool inList = true;       // under mutex
    bool freeAllowed = true;  // under mutex
    HeldSourceFile stream;    // whether the source opened for reading when the row was made
};
