#pragma once
// The outcome of one image task (analysis or conversion). Whoever receives one frees it.

#include <cstdint>

#include "ImgConvert.h"
#include "SString.h"

class CImgTaskResult {
public:
    // Analysis outcomes.
    static constexpr int kAnalyzed = 0;
    static constexpr int kAnalyzeFailed = 1;
    // Conversion outcomes; kConvertFailed also means "not run".
    static constexpr int kConverted = 2;
    static constexpr int kConvertFailed = 3;
    // The reason of a conversion whose output could not be made or written.
    static constexpr const wchar_t* kOutputPathError = L"输出路径错误";

    virtual ~CImgTaskResult() = default;

    SStringW inputPath;
    SStringW outputPath;
    int cancelled = 0;
    int state = kConvertFailed;
    int64_t width = 0;
    int64_t height = 0;
    SStringW sizeText;
    SStringW dimensionText;
    SStringW errorText;
    // What a failed analysis or conversion was about (kNone otherwise), for a caller's own words.
    ImgFailure failure;
    // Converted, but even the smallest result is larger than the asked target size.
    bool aboveTarget = false;
};
