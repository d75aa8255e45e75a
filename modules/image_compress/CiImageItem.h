#pragma once
// One source image of the image compression list. Copied by value; a copy shares the live
// progress cell with the item it came from.

#include <atomic>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>

#include "SString.h"

struct CiImageItem {
    // result
    static constexpr int kNoOutcome = -2;
    static constexpr int kPending = -1;
    static constexpr int kFailed = 0;
    static constexpr int kSucceeded = 1;
    // runState
    static constexpr int kReady = 1;
    static constexpr int kQueued = 0;
    static constexpr int kFinished = -1;

    SStringW path;  // the key
    SStringW fileName;
    SStringW tempFile;  // deleted when the item is removed
    SStringW sizeText;
    int64_t width = 0;
    int64_t height = 0;
    SStringW dimensionText;
    std::shared_ptr<std::atomic<int>> progress = std::make_shared<std::atomic<int>>(0);
    int result = kNoOutcome;
    int runState = kReady;
    int64_t outputSize = 0;
    bool aboveTarget = false;  // succeeded, but the output is still larger than the target size
    bool stopping = false;     // cancelled during the run: a row of it, not done, until the run ends
    SStringW outputSizeText;
    int errorCode = 0;
    std::wstring errorText;
    std::wstring outputPath;
    FILE* heldFile = nullptr;  // closed when the item is removed
    SStringW extension;
};
