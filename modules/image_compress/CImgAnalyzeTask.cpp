/*
 * Pings an image for its facts and fills the result record with them and their display texts, or
 * with the reason it failed.
 */
#include "CImgAnalyzeTask.h"

#include "ImgConverterSource.h"
#include "TextConvert.h"
#include "WideFormat.h"

SStringW CImgAnalyzeTask::MakeSizeText(uint64_t bytes) {
    static const wchar_t* const kUnits[] = {L"B", L"KB", L"MB", L"GB"};
    uint64_t value = bytes;
    uint64_t rest = 0;
    size_t unit = 0;
    // 1536 bytes become 1 with a rest of 512, shown as "1.50KB". Division stops at GB, so 5 TB
    // reads "5120.00GB".
    while (value >= 1024 && unit + 1 < std::size(kUnits)) {
        rest = value % 1024;
        value /= 1024;
        ++unit;
    }
    // rest / 10.24 truncated, in integers: rest * 100 / 1024.
    const int decimals = static_cast<int>(rest * 100 / 1024);
    return SStringW(win32::FormatW(L"%lld.%02d%s", static_cast<long long>(value), decimals, kUnits[unit]));
}

int CImgAnalyzeTask::Run(CImgTaskResult* result) {
    if (result == nullptr || result->inputPath.IsEmpty()) return 2;
    const std::string path = ToUtf8(result->inputPath.str());
    ImageInfo info;
    // Preset to failed, so a missing converter is reported as a failure of kind kOther.
    info.failed = 1;
    ImgFailure failure{ImgFailureKind::kOther, 0};
    {
        // The failure is copied out before the converter is freed at the end of this block.
        ImgConverterPtr converter = MakeImgConverter();
        if (converter && !converter->Ping(&info, path.c_str(), 0, 0)) failure = converter->GetLastFailure();
    }
    if (info.failed != 0) {
        result->state = CImgTaskResult::kAnalyzeFailed;
        result->failure = failure;
        return 2;
    }
    result->sizeText = MakeSizeText(info.fileSize);
    result->width = info.width;
    result->height = info.height;
    result->dimensionText = SStringW(win32::FormatW(L"%d*%d", static_cast<int>(info.width), static_cast<int>(info.height)));
    result->state = CImgTaskResult::kAnalyzed;
    return 0;
}
