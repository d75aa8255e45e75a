/*
 * Holds an image row's size, output path and error, and measures the image when the row is made.
 * The constructor asks a probe for the size, by default MeasureImage, which rejects anything but a
 * regular file before the image library sees it. Output path and error are then exchanged between
 * threads through accessors that lock the item and return copies.
 */
#include "CImage2PDFItem.h"

#include <cerrno>
#include <climits>
#include <mutex>

#include "CImgAnalyzeTask.h"
#include "CImgTaskResult.h"
#include "SourceFile.h"
#include "TextConvert.h"

CImage2PDFItem::CImage2PDFItem(const std::wstring& path, const SizeProbe& probe) : ConvertItem(path) {
    sourceStream.close();
    int32_t w = 0;
    int32_t h = 0;
    // Both sides must be positive, so width and height are either both set or both left at 0.
    if (probe && probe(path, w, h) && w > 0 && h > 0) {
        width = w;
        height = h;
    }
}

CImage2PDFItem::CImage2PDFItem(const std::wstring& path)
    : CImage2PDFItem(path, [this](const std::wstring& source, int32_t& w, int32_t& h) {
          // The probe runs in the body of the delegated constructor, after the members are
          // initialised, so what it writes to measureFailure is kept.
          return MeasureImage(source, w, h, measureFailure);
      }) {}

bool CImage2PDFItem::ImageSizeProbe(const std::wstring& path, int32_t& width, int32_t& height) {
    ImgFailure failure;
    return MeasureImage(path, width, height, failure);
}

bool CImage2PDFItem::IsRegularSource(const std::wstring& path, ImgFailure* failure) {
    const win32::SourceKind kind = win32::ClassifySource(ToUtf8(path));
    if (kind == win32::SourceKind::kRegular) return true;
    // ENOENT tells a missing source from one that exists but is not a regular file, which gets 0.
    if (failure != nullptr) *failure = {ImgFailureKind::kSourceFile, kind == win32::SourceKind::kMissing ? ENOENT : 0};
    return false;
}

bool CImage2PDFItem::MeasureImage(const std::wstring& path, int32_t& width, int32_t& height, ImgFailure& failure) {
    // The image library opens the name itself: only a regular file may reach it.
    if (!IsRegularSource(path, &failure)) return false;
    CImgTaskResult result;
    result.inputPath = SStringW(path);
    CImgAnalyzeTask probe;
    if (probe.Run(&result) != 0) {
        failure = result.failure;
        return false;
    }
    // Checked before the casts below: a side of 3000000000 is above INT_MAX and would not survive
    // the narrowing to int32_t.
    if (result.width <= 0 || result.height <= 0 || result.width > INT_MAX || result.height > INT_MAX) {
        failure = {ImgFailureKind::kTooLarge, 0};
        return false;
    }
    width = static_cast<int32_t>(result.width);
    height = static_cast<int32_t>(result.height);
    return true;
}

void CImage2PDFItem::SetMissionResult(bool cancelled, bool runFailed) {
    // With cancelled true and the stage already StageDone, the base class receives false; at any
    // other stage the cancel is passed on.
    ConvertItem::SetMissionResult(cancelled && stage.load() != StageDone, runFailed);
}

void CImage2PDFItem::SetOutputPath(const std::wstring& output) {
    std::lock_guard<std::mutex> lock(itemMutex);
    outputPath = output;
}

std::wstring CImage2PDFItem::GetOutputPath() const {
    std::lock_guard<std::mutex> lock(itemMutex);
    return outputPath;
}

void CImage2PDFItem::SetError(int32_t code, const std::wstring& text) {
    std::lock_guard<std::mutex> lock(itemMutex);
    errorCode = code;
    errorText = text;
}

std::wstring CImage2PDFItem::GetErrorText() const {
    std::lock_guard<std::mutex> lock(itemMutex);
    return errorText;
}

int32_t CImage2PDFItem::GetErrorCode() const {
    std::lock_guard<std::mutex> lock(itemMutex);
    return errorCode;
}
