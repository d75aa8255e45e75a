#pragma once
// Test helpers around the MediaInfo queries.

#include "MediaInfoQuery.h"
#include "Module.h"

namespace media_fixtures {

// Points "MediaInfo.dll" at a library that is not installed for the object's lifetime.
class ScopedMissingMediaInfo {
public:
    ScopedMissingMediaInfo() {
        SetSystemLibraryForTesting(L"MediaInfo.dll", "libpellora-no-mediainfo.so.0");
        ResetMediaInfoLibraryForTesting();
    }
    ~ScopedMissingMediaInfo() {
        SetSystemLibraryForTesting(L"MediaInfo.dll", "");
        ResetMediaInfoLibraryForTesting();
    }
    ScopedMissingMediaInfo(const ScopedMissingMediaInfo&) = delete;
    ScopedMissingMediaInfo& operator=(const ScopedMissingMediaInfo&) = delete;
};

}  // namespace media_fixtures
