#pragma once
// Duration of raw AAC in ADTS framing, counted frame by frame instead of FFmpeg's bit-rate guess.

#include <cstdint>
#include <memory>
#include <string>

#include "IFmtBugfixer.h"

class MCaacFmtBugfixer : public IFmtBugfixer {
public:
    static std::shared_ptr<IFmtBugfixer> Create();

    bool Fix(AVFormatContext* context) override;
    std::string FormatName() override { return "aac"; }

    // Duration in µs of the ADTS frames of the file at `path` (UTF-8); -1 when it can't be read
    // or holds no countable frame.
    static int64_t CountAdtsDuration(const std::string& path);
};
