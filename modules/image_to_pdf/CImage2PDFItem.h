#pragma once
// One row of the image-to-PDF list: a source image, its size in pixels and its state over a
// conversion. A ConvertItem, so the list, its mission and an in-flight 1045 share it and a row
// removed after a cancel stays valid for its worker. The image's own names for the family's
// fields are references to them.
// No source stream is held: it would lock nothing here, and a long list would run out of file
// descriptors.
// Threads: stage, missionState, progress and result are atomics; errorCode, errorText and
// outputPath are written and read under the item's mutex (the accessors below take it).

#include <cstdint>
#include <functional>
#include <string>

#include "ConvertItem.h"
#include "ImgConvert.h"

class CImage2PDFItem : public ConvertItem {
public:
    // Measures an image: true with its width and height in pixels, false when it cannot be read.
    using SizeProbe = std::function<bool(const std::wstring& path, int32_t& width, int32_t& height)>;

    // Never fails: an image the probe cannot read gets width and height 0 (the list then refuses
    // it), a missing file size 0.
    CImage2PDFItem(const std::wstring& path, const SizeProbe& probe);
    // Measured by the image library (MeasureImage), which leaves what failed in measureFailure.
    explicit CImage2PDFItem(const std::wstring& path);

    // The image library's measure of an image: its upright size in pixels.
    static bool ImageSizeProbe(const std::wstring& path, int32_t& width, int32_t& height);
    // As ImageSizeProbe; on failure `failure` says what it was about.
    static bool MeasureImage(const std::wstring& path, int32_t& width, int32_t& height, ImgFailure& failure);
    // True when `path` names a regular file, the only kind the image library may be given;
    // otherwise `failure` (may be null) says the source is gone or no file to read.
    static bool IsRegularSource(const std::wstring& path, ImgFailure* failure);

    // The mission manager's hook after a mission ran: a cancel that came too late to stop the
    // mission leaves the row converted and counts it as converted, not cancelled.
    void SetMissionResult(bool cancelled, bool runFailed);

    void SetOutputPath(const std::wstring& output);
    std::wstring GetOutputPath() const;
    void SetError(int32_t code, const std::wstring& text);
    std::wstring GetErrorText() const;
    int32_t GetErrorCode() const;

    std::wstring& path{sourcePath};
    std::wstring& ext{extension};
    int64_t& fileSize{sourceSize};
    std::mutex& mutex{itemMutex};
    bool& alive{ready};  // under mutex
    int32_t width = 0;   // pixels; 0 when the image cannot be read
    int32_t height = 0;
    ImgFailure measureFailure;  // why the image library could not measure it, if it could not
};
