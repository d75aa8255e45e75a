#pragma once
// Duration of SWF files from the media-information library, in whole seconds.

#include <memory>
#include <string>

#include "IFmtBugfixer.h"

class MCswfFmtBugfixer : public IFmtBugfixer {
public:
    static std::shared_ptr<IFmtBugfixer> Create();

    bool Fix(AVFormatContext* context) override;
    std::string FormatName() override { return "swf"; }
};
