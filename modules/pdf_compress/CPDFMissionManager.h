#pragma once
// The PDF compression feature's mission manager: one worker slot that compresses the queued
// items one after another in queue order (see CPMissionManager).
// Embedded in the feature's controller, which is its factory; UI thread, workers as the base says.

#include "CPDFCompressItem.h"
#include "CPMissionCreateFactory.h"
#include "CPMissionManager.h"

using CPDFMissionCreateFactory = CPMissionCreateFactory<CPDFCompressItem>;

class CPDFMissionManager final : public CPMissionManager<CPDFCompressItem> {
public:
    explicit CPDFMissionManager(CPDFMissionCreateFactory* factory);
};
