#pragma once
// Corrects what FFmpeg reports for one input format after the file is opened.
// Made per opened file by its factory, used once on the demuxer's thread and released through
// the std::shared_ptr the factory returns (so the missing virtual destructor is never needed).

#include <string>

struct AVFormatContext;

class IFmtBugfixer {
public:
    // False when the context or its input format is missing, or nothing could be corrected.
    virtual bool Fix(AVFormatContext* context) = 0;
    virtual std::string FormatName() = 0;

protected:
    ~IFmtBugfixer() = default;
};
