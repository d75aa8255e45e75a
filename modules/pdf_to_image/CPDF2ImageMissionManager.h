#pragma once
// The PDF-to-image feature's mission manager: one worker slot that renders the queued PDFs one
// after another in queue order (see CPMissionManager). Building it points poppler at the
// program's own data folder when one exists.
// Embedded in the feature's controller, which is its factory; UI thread, workers as the base says.

#include <string>

#include "CPDF2ImageItem.h"
#include "CPMissionCreateFactory.h"
#include "CPMissionManager.h"

using CPDF2ImageMissionCreateFactory = CPMissionCreateFactory<CPDF2ImageItem>;

class CPDF2ImageMissionManager final : public CPMissionManager<CPDF2ImageItem> {
public:
    explicit CPDF2ImageMissionManager(CPDF2ImageMissionCreateFactory* factory);

    // The first existing folder of: the data folder's "popplerdata", the program folder's
    // "popplerdata", "../../ZoVIRAzovezidEr/popplerdata" beside the program folder; empty when
    // none exists. A folder that is not there would switch off the maps poppler needs for PDFs
    // without embedded CJK fonts, so Debian's own data stays in use then.
    static std::wstring PopplerDataFolder(const std::wstring& dataDir, const std::wstring& programDir);
};
