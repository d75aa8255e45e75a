// The preparation pass of CImages2PdfConverter: the script only ever reads temporary copies
// made here through the image library, never the user's files.

#include <algorithm>
#include <cerrno>
#include <climits>
#include <filesystem>
#include <mutex>
#include <system_error>

#include "CImages2PdfConverter.h"
#include "CImage2PDFItem.h"
#include "CImgConvertTask.h"
#include "CImgPresets.h"
#include "CImgTaskResult.h"
#include "FileOps.h"
#include "ImgFailureReason.h"
#include "OutputNaming.h"
#include "PathParts.h"
#include "ProgramFolders.h"
#include "TextConvert.h"

namespace {

// These ids are what ReencodeImage passes to FindFormat to get the format entry for a copy;
// FormatIdForExtension chooses among them.
constexpr int kIdBmp = 6;
constexpr int kIdGif = 25;
constexpr int kIdJpg = 32;
constexpr int kIdPng = 62;
constexpr int kIdTif = 80;
constexpr int kIdTiff = 81;

// The error code is dropped on purpose: a file that is already gone or cannot be deleted must not
// throw and interrupt the rest of a cleanup.
void RemoveFile(const std::wstring& path) {
    std::error_code ec;
    std::filesystem::remove(ToUtf8(path), ec);
}

void RemoveAll(const std::vector<std::wstring>& paths) {
    for (const std::wstring& path : paths) RemoveFile(path);
}

// Changes only A to Z, so the result does not depend on the locale; other letters pass through
// untouched.
std::wstring LowerAscii(std::wstring text) {
    for (wchar_t& c : text) {
        if (c >= L'A' && c <= L'Z') c = static_cast<wchar_t>(c - L'A' + L'a');
    }
    return text;
}

// The copy's extension: the source's in lower case when it is one the page accepts, else the
// one of the format it is written in, so no odd character reaches the list file.
std::wstring CopyExtension(const std::wstring& lowerExtension) {
    static const wchar_t* const kKept[] = {L"jpg", L"jpeg", L"png", L"bmp", L"tif", L"tiff", L"gif"};
    for (const wchar_t* kept : kKept) {
        if (lowerExtension == kept) return lowerExtension;
    }
    return L"jpg";
}

// Widens MeasureImage's 32-bit sizes to the 64-bit ones PrepareImages calculates with. On failure
// width and height keep their old values and failure holds the cause.
bool Measure(const std::wstring& path, int64_t& width, int64_t& height, ImgFailure& failure) {
    int32_t w = 0;
    int32_t h = 0;
    if (!CImage2PDFItem::MeasureImage(path, w, h, failure)) return false;
    width = w;
    height = h;
    return true;
}

}  // namespace

void CImages2PdfConverter::Cancel() {
    // The flag is set before the lock is taken. ReencodeImage reads it under the same lock when it
    // publishes its task, so a cancel either finds the task here or is seen there, and none falls
    // between the two.
    cancelled = true;
    std::lock_guard<std::mutex> lock(m_taskMutex);
    if (m_task != nullptr) m_task->Cancel();
}

// Expects the extension already in lower case. Anything unlisted, "jpg" and "jpeg" included, gets
// the JPEG id, which matches the "jpg" fallback of CopyExtension.
int CImages2PdfConverter::FormatIdForExtension(const std::wstring& lowerExtension) {
    if (lowerExtension == L"bmp") return kIdBmp;
    if (lowerExtension == L"png") return kIdPng;
    if (lowerExtension == L"tif") return kIdTif;
    if (lowerExtension == L"tiff") return kIdTiff;
    if (lowerExtension == L"gif") return kIdGif;
    return kIdJpg;
}

// Scales to the width widest and keeps the aspect ratio, dropping the fraction of the height: 300
// x 200 at 1000 gives 666.67, so 1000 x 666. A result of {0, 0} means no usable size exists, as
// for 1 x 3000 at 1000000, whose height of 3000000000 is beyond INT_MAX.
PixelSize CImages2PdfConverter::UniformSize(int64_t width, int64_t height, int64_t widest) {
    if (width <= 0 || height <= 0 || widest <= 0 || widest > INT_MAX) return {0, 0};
    const double scaled = static_cast<double>(height) * static_cast<double>(widest) / static_cast<double>(width);
    // A height below one pixel is refused too: 3000 x 1 at 1000 would give 0.33 and be cut to 0.
    if (!(scaled >= 1.0) || scaled > static_cast<double>(INT_MAX)) return {0, 0};
    return {static_cast<int32_t>(widest), static_cast<int32_t>(scaled)};
}

// Decides whether an image is to blame. Causes that lie in the source carry its index, while a
// full disk carries -1 and the output path code.
PreparationFailure CImages2PdfConverter::PreparationFailureOf(const ImgFailure& failure, int index) {
    switch (failure.kind) {
    case ImgFailureKind::kSourceFile:
    case ImgFailureKind::kUnsupported:
    case ImgFailureKind::kDamaged:
    case ImgFailureKind::kTooLarge:
        return {-1, ImgFailureReason(failure), index};
    case ImgFailureKind::kOutputFile:
        // Our own copy in the scratch folder: no image is at fault.
        if (IsDiskFullError(failure.error)) return {kOutputPathCode, ImgFailureReason(failure), -1};
        return {};
    default:
        // Keeps the default reason text but still names the image that was being handled.
        return {-1, PreparationFailure().reason, index};
    }
}

// Writes one converted copy into the run's scratch folder and returns its path. An empty result
// means failure, with the cause in failure when the caller passed one; no half-written copy is
// left to the caller.
std::wstring CImages2PdfConverter::ReencodeImage(const std::wstring& source, PixelSize size, int quality,
                                                 ImgFailure* failure) {
    ImgFailure local;
    // Binding to a local when failure is null lets each later step record its cause without a
    // check.
    ImgFailure& why = failure != nullptr ? *failure : local;
    why = {ImgFailureKind::kOther, 0};
    if (!CImage2PDFItem::IsRegularSource(source, &why)) return L"";
    const std::wstring extension = LowerAscii(GetFileExtStd(source));
    // The run's folder or the copy's name could not be made: a write of our own that failed.
    const std::wstring scratch = RunScratch();
    if (scratch.empty()) {
        why = {ImgFailureKind::kOutputFile, errno};
        return L"";
    }
    const SStringW reserved = MakeUniqueFilePath(SStringW(scratch + L"/"), SStringW(RandomAlnumString(16)),
                                                 SStringW(CopyExtension(extension)));
    if (reserved.IsEmpty()) {
        why = {ImgFailureKind::kOutputFile, errno};
        return L"";
    }
    const std::wstring copy = reserved.str();

    const ImageFormatEntry format = CImgPresets::Instance().FindFormat(FormatIdForExtension(extension));
    CImgConvertTask task;
    task.param.width = size.width;
    task.param.height = size.height;
    task.param.quality = quality;
    task.param.formatId = format.id;
    task.param.formatName = format.NAME;
    CImgTaskResult result;
    result.inputPath = SStringW(source);
    result.outputPath = reserved;
    {
        // Publishing the task under the lock lets Cancel reach it from another thread. A cancel
        // that came earlier found no task to stop, so it is passed on here before Run starts.
        std::lock_guard<std::mutex> lock(m_taskMutex);
        m_task = &task;
        if (cancelled) task.Cancel();
    }
    task.Run(&result);
    {
        // The task is a local, so it has to be withdrawn before it is destroyed; otherwise Cancel
        // could call into a dead object.
        std::lock_guard<std::mutex> lock(m_taskMutex);
        m_task = nullptr;
    }
    if (result.state != CImgTaskResult::kConverted) {
        why = result.failure;
        RemoveFile(copy);
        return L"";
    }
    why = {};
    return copy;
}

// Works in two passes, because the widest image must be known before the first copy can be sized.
// Returns one copy per image in request order, or an empty list after a failure or a cancel.
std::vector<std::wstring> CImages2PdfConverter::PrepareImages(const Images2PdfRequest& request, int quality,
                                                              bool uniform) {
    m_preparationFailure = {};
    const size_t count = request.images.size();
    // Without uniform nothing is measured, so the widths and widest all stay at -1.
    std::vector<int64_t> widths(count, -1), heights(count, -1);
    int64_t widest = -1;
    ImgFailure failure;
    for (size_t i = 0; i < count; ++i) {
        if (cancelled) return {};
        const std::wstring& image = request.images[i];
        if (uniform && !Measure(image, widths[i], heights[i], failure)) {
            m_preparationFailure = PreparationFailureOf(failure, static_cast<int>(i));
            return {};
        }
        if (cancelled) return {};
        if (onProgress) onProgress(10, static_cast<int>(i), image);
        widest = std::max(widest, widths[i]);
    }

    std::vector<std::wstring> copies;
    int failedAt = -1;
    for (size_t i = 0; i < count && !cancelled && failedAt < 0; ++i) {
        const std::wstring& image = request.images[i];
        PixelSize target;
        // Sizes in 64 bits: a narrow strip beside a wide photo asks for more than int holds.
        if (uniform) target = widths[i] == widest ? PixelSize{static_cast<int32_t>(widths[i]), static_cast<int32_t>(heights[i])}
                                                  : UniformSize(widths[i], heights[i], widest);
        // Zero width is UniformSize's refusal. The default PixelSize used without uniform must
        // therefore have some other width, or such runs would stop here.
        if (target.width == 0) {
            failure = {ImgFailureKind::kTooLarge, 0};
            failedAt = static_cast<int>(i);
            break;
        }
        const std::wstring copy = ReencodeImage(image, target, quality, &failure);
        if (copy.empty()) {
            failedAt = static_cast<int>(i);
            break;
        }
        // Listed before the size comparison, so that the cleanup below also removes this copy if
        // overwriting it fails.
        copies.push_back(copy);
        // An enlarged copy is kept even when it is bigger than its source, since the source's
        // bytes would bring back the old width.
        const bool keepsSize = !uniform || widths[i] == widest;
        if (quality < 100 && keepsSize && GetFileSizeByPath(SStringW(copy)) >= GetFileSizeByPath(SStringW(image))) {
            // Re-encoding made it no smaller: the source's own bytes serve better.
            std::error_code ec;
            std::filesystem::copy_file(ToUtf8(image), ToUtf8(copy), std::filesystem::copy_options::overwrite_existing,
                                       ec);
            if (ec) {
                // A full disk is the fault of our own copy, so PreparationFailureOf reports it
                // without an image index; other errors are put down to the source.
                failure = {IsDiskFullError(ec.value()) ? ImgFailureKind::kOutputFile : ImgFailureKind::kSourceFile,
                           ec.value()};
                failedAt = static_cast<int>(i);
                break;
            }
        }
        if (onProgress) onProgress(30, static_cast<int>(i), image);
    }
    if (failedAt >= 0) m_preparationFailure = PreparationFailureOf(failure, failedAt);
    // A cancel after the last copy also discards everything. The returns in the first pass need no
    // such cleanup, as no copy exists yet.
    if (failedAt >= 0 || cancelled) {
        RemoveAll(copies);
        RemoveRunScratch();
        return {};
    }
    return copies;
}

// Quality is 50 when compress is 1 and 100 otherwise; only below 100 may PrepareImages put the
// source's bytes back. RunScript is called even after a cancel or a failed preparation, then with
// an empty list.
bool CImages2PdfConverter::RunPython(const Images2PdfRequest& request) {
    const std::vector<std::wstring> prepared =
        cancelled ? std::vector<std::wstring>() : PrepareImages(request, request.compress == 1 ? 50 : 100,
                                                                request.uniformWidth == 1);
    return RunScript(prepared, request.outputFile);
}
