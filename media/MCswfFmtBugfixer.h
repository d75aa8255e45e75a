#pragma once
// Duration of SWF files in whole seconds: from the media-information library, or from the
// file's own header where the library has none (a compressed copy cut short).

#include <memory>
#include <string>

#include "IFmtBugfixer.h"

class MCswfFmtBugfixer : public IFmtBugfixer {
public:
    static std::shared_ptr<IFmtBugfixer> Create();

    bool Fix(AVFormatContext* context) override;
    std::string FormatName() override { return "swf"; }
};
