#pragma once
// Reads an image's facts (file size, width, height) through the image-conversion library
// without converting it, with the two texts the list shows. Stateless: any thread, made per call.

#include <cstdint>

#include "CImgTaskResult.h"

class CImgAnalyzeTask {
public:
    virtual ~CImgAnalyzeTask() = default;

    // 0 when the facts were read (state 0), 2 otherwise (state 1, with what the failure was
    // about); an empty input path returns 2 and leaves the result untouched.
    int Run(CImgTaskResult* result);

    // "%lld.%02d%s": the size in B, KB, MB or GB, two decimals truncated from the last remainder.
    static SStringW MakeSizeText(uint64_t bytes);
};
