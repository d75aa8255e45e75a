#pragma once
// Makes one PDF from images: copies them into a scratch folder of the run through the image
// library (re-encoded, optionally at one width), writes the list file, starts the interpreter as a
// child with the assembly script, turns its "Current image[i/n]" lines into progress, and
// reports failures and a cancel through callbacks. Owned by one mission; its run happens on the
// mission manager's worker, `cancelled` may be set from any thread.

#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "ImgConvert.h"
#include "PythonRuntime.h"

class CImgConvertTask;

// One conversion: the images in page order into one PDF.
struct Images2PdfRequest {
    std::vector<std::wstring> images;
    std::wstring outputFile;    // the mission's hidden file for the PDF, created empty
    int32_t compress = 0;       // 1 re-encodes at quality 50 instead of 100
    int32_t uniformWidth = 0;   // 1 scales every image to the widest one's width
};

// A requested pixel size; -1 by -1 keeps the image's own.
struct PixelSize {
    int32_t width = -1;
    int32_t height = -1;
    bool operator==(const PixelSize& other) const { return width == other.width && height == other.height; }
};

// Why the preparation pass failed: the code and reason its rows carry, and the image at fault.
struct PreparationFailure {
    int code = -1;
    std::wstring reason = L"处理图片失败";
    int image = -1;  // index into the request's images; -1 when no one image was at fault
};

class CImages2PdfConverter {
public:
    // The interpreter and scripts found by InitPythonRuntime.
    CImages2PdfConverter();
    // Another interpreter and scripts folder (a stand-in script, a benchmark).
    explicit CImages2PdfConverter(PythonRuntimePaths runtime);

    // Assembles `prepared` (temporary copies, in page order) into `outputFile`, the mission's
    // hidden file. True when a PDF is there. Every failure reports through onError; a cancel
    // that took effect reports -1 "用户退出" last. The prepared copies and the list file are
    // deleted on every path; the output is left to the mission.
    // The whole conversion: PrepareImages, then RunScript. True when the PDF is there; every
    // failure and a cancel report as RunScript's do.
    bool RunPython(const Images2PdfRequest& request);

    // Stops the run from any thread: sets `cancelled` and stops the image operation under way,
    // which may take minutes on a large image.
    void Cancel();

    // Temporary copies of `request.images` in page order, made with ReencodeImage at `quality`
    // and, with `uniform`, scaled to the widest image's width; 10 and 30 are reported per image.
    // Empty (and nothing left behind) when an image fails or a cancel came; a failure is kept
    // for RunScript to report.
    std::vector<std::wstring> PrepareImages(const Images2PdfRequest& request, int quality, bool uniform);
    // One temporary copy of `source` in the run's scratch folder, named by 16 random characters
    // and the source's extension in lower case, written in the format that extension names, at
    // `size` and `quality`. Empty when no copy was made; `failure` (may be null) then says why.
    std::wstring ReencodeImage(const std::wstring& source, PixelSize size, int quality, ImgFailure* failure = nullptr);
    // What the rows say when image `index` could not be prepared: the image page's reason
    // (ImgFailureReason) with -1 for the image at fault; a copy that found no room fails every
    // row as the PDF's own full disk does (kOutputPathCode, no image at fault); anything else the
    // user cannot mend is -1 "处理图片失败".
    static PreparationFailure PreparationFailureOf(const ImgFailure& failure, int index);
    // The size an image of `width` x `height` gets at the common width `widest` (height scaled,
    // truncated); {0, 0} when it would not fit the image library's int sizes.
    static PixelSize UniformSize(int64_t width, int64_t height, int64_t widest);
    // Format id and upper-case name for a lower-case extension: bmp, png, tif, tiff and gif are
    // kept, anything else is JPG.
    static int FormatIdForExtension(const std::wstring& lowerExtension);

    bool RunScript(const std::vector<std::wstring>& prepared, const std::wstring& outputFile);

    void ReportError(int code, const std::wstring& message);

    // Where the script writes the PDF before moving it over `outputFile`: beside it, named
    // ".img2pdf-" + the first 16 hex digits of the MD5 of the output's UTF-8 file name + ".tmp".
    static std::wstring ScriptTemporaryPath(const std::wstring& outputFile);

    std::atomic<bool> cancelled{false};
    // The image (index into the prepared list) the script failed on, named with the failure it
    // reports; -1 when no one image was at fault. Set before onError is called.
    int failedImage = -1;
    std::function<void(double percent, int index, const std::wstring& path)> onProgress;
    std::function<void(int code, const std::wstring& message)> onError;

    static constexpr const wchar_t* kScriptName = L"img2pdf.py";
    static constexpr const wchar_t* kClassName = L"CImages2Pdf";
    // What a PDF the script could not write reports: the output path's failure.
    static constexpr int kOutputPathCode = -3;
    // The reason a PDF that found no room reports, as the video page words a full disk.
    static constexpr const wchar_t* kDiskFullText = L"硬件(磁盘)存储空间不足";

private:
    enum class Outcome { kProduced, kFailed, kCancelled };
    Outcome Assemble(const std::vector<std::wstring>& prepared, const std::wstring& outputFile,
                     std::wstring& listFile);
    Outcome RunChild(const std::vector<std::wstring>& prepared, const std::wstring& outputFile,
                     const std::wstring& listFile);
    // The run's own folder under the process's scratch folder (the data folder's temporary
    // folder when there is none), made on first use; empty when it cannot be made.
    std::wstring RunScratch();
    // Removes the run's folder with whatever is left in it.
    void RemoveRunScratch();
    Outcome ReadChild(const std::vector<std::wstring>& prepared, const std::wstring& outputFile,
                      const std::wstring& listFile, bool& started);

    PythonRuntimePaths m_runtime;
    std::wstring m_scratch;  // worker thread only
    PreparationFailure m_preparationFailure;  // of the last PrepareImages; worker thread only
    // The image task ReencodeImage runs, for Cancel.
    std::mutex m_taskMutex;
    CImgConvertTask* m_task = nullptr;
};
