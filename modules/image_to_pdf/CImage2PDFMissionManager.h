#pragma once
// The image-to-PDF feature's mission manager: one worker slot that turns the queued rows into
// PDF files one after another in queue order (see CPMissionManager). Building it prepares the
// python runtime, on the UI thread before any worker exists.
// Embedded in the feature's controller, which is its factory; UI thread, workers as the base says.

#include "CImage2PDFItem.h"
#include "CPMissionCreateFactory.h"
#include "CPMissionManager.h"

using CImage2PDFMissionCreateFactory = CPMissionCreateFactory<CImage2PDFItem>;

class CImage2PDFMissionManager final : public CPMissionManager<CImage2PDFItem> {
public:
    explicit CImage2PDFMissionManager(CImage2PDFMissionCreateFactory* factory);

    // Slots whose worker loop runs (the base's counter under the feature's own name).
    std::atomic<int>& running{runningWorkers};
};
