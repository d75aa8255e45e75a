#pragma once
// Turns the selected pages of one PDF into JPG, PNG or BMP files: one file per page, or the
// pages joined side by side or one below the other into long pictures. Pages are rendered with
// poppler; single pages go to the encoders as drawn, long pictures through GDI+ for scaling.
// The program draws in the page worker (programs/pdfworker), which owns one per job; Render and
// Draw call the callbacks on the calling thread. `cancel` may be set from any thread.

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "FileErrno.h"
#include "GdiPlusEncode.h"
#include "PdfCoreRender.h"

namespace poppler {
class document;
}
class PageOutputs;

struct PdfRenderRequest {
    std::wstring sourcePath;
    std::wstring extension;        // "jpg", "png" or "bmp", without the dot
    std::wstring outputFolder;     // receives the pictures
    std::wstring longPictureName;  // base name of long pictures; empty when not joining
    int dpi = 96;
    bool longPicture = false;
    bool joinHorizontally = false;  // true: left to right; false: top to bottom
    int pagesPerLongPicture = 0;    // 0 or less: all selected pages in one picture
    std::wstring rangeText;         // page selection in the range grammar
    // The page count the selection was fitted to (the row's). The page worker's driver then
    // takes only the pictures of these pages from the worker (CPdfPageWorker); 0: not known
    // (the renderer itself reads the range against the document's own count either way).
    int pageCount = 0;
};

// One rendered page: width x height pixels in `layout` (4 bytes B, G, R, A unless the page was
// asked for in three bytes), rows bytesPerRow apart, read-only: poppler's own picture, which
// `owner` keeps, or without an owner the surface of a PdfCoreDocument, valid until it draws its
// next page.
struct RenderedPage {
    int width = 0;
    int height = 0;
    int bytesPerRow = 0;
    uint8_t* pixels = nullptr;
    Gdiplus::encode::Layout layout = Gdiplus::encode::Layout::kBgra;
    std::shared_ptr<void> owner;
};

class CPdfPageRenderer {
public:
    // The output files in the order they were written, all named only once every one is
    // complete; empty after any failure or a cancel, with nothing left under a final name.
    // Failures go through onError once. A JPEG long picture larger than JPEG allows is refused
    // before any page is drawn.
    // A cancel set before the call also stops it: the flag is only ever cleared by a new renderer.
    // The source is read from its file as pages are drawn: written to while it renders, the run
    // fails; replaced under its name or removed, the file first opened is read to the end.
    std::vector<std::wstring> Render(const PdfRenderRequest& request);
    // The pictures drawn into `outputs` (the request's folder is not used), which the caller
    // names once this returns true; false after a failure (reported) or a cancel.
    bool Draw(const PdfRenderRequest& request, PageOutputs& outputs);

    std::atomic<bool> cancel{false};
    std::function<void(double percent)> onProgress;
    std::function<void(int code, std::wstring message, std::wstring detail)> onError;

    static constexpr int kFailureCode = -1;
    static constexpr int kSaveFailureCode = -3;
    static constexpr const wchar_t* kParseFailed = L"解析PDF失败";
    static constexpr const wchar_t* kRenderFailed = L"渲染PDF页面失败";
    static constexpr const wchar_t* kLoadPageFailed = L"加载PDF页面失败";
    static constexpr const wchar_t* kSaveFailed = L"保存图片失败";
    static constexpr const wchar_t* kDiskFull = L"硬件(磁盘)存储空间不足";
    static constexpr const wchar_t* kUserExit = L"用户退出";
    // A picture states a size larger than its dictionary's or than one picture may take.
    static constexpr const wchar_t* kPictureTooLarge = L"页面中的图片尺寸过大或已损坏";
    static constexpr const wchar_t* kJpegTooLarge = L"长图超出JPG尺寸上限，请改用PNG格式或较低品质";
    static constexpr const wchar_t* kOutOfMemory = L"内存不足";

    // A failed write or name: a full disk (errno) is named as such.
    static const wchar_t* SaveFailureText(int err) { return IsDiskFullError(err) ? kDiskFull : kSaveFailed; }

private:
    struct Run;
    struct JoinPlan;
    // The source held in `run` and poppler-cpp's document of it; null when it is no regular
    // file, is empty or poppler cannot open it.
    static std::unique_ptr<poppler::document> OpenSource(Run& run);
    // False once the source was written since it was opened.
    static bool SourceUnchanged(const Run& run);
    // Page sizes from `core` when there is one (may be null), else from `document`.
    static JoinPlan PlanJoin(poppler::document* document, PdfCoreDocument* core, const std::vector<int>& group, int dpi,
                             bool horizontal);
    bool Failed(Run& run, int code, const wchar_t* message);
    // Why a page could not be drawn.
    static const wchar_t* PageFailureText(const Run& run);
    bool SaveFailed(Run& run);
    bool WritePages(Run& run);
    bool WriteLongPictures(Run& run);
    // Page n of the run written band by band (`handled`), or left to be drawn whole; false on a
    // failure (reported) or a cancel.
    using BandedPage = std::function<bool(size_t n, bool& handled)>;
    // A band of a page whose picture is `height` rows, with its top row; false stops the page.
    using BandUse = std::function<bool(const RenderedPage& band, int top, int64_t height)>;
    // Page `index` band by band (PdfCoreDocument::DrawInBands) when it is larger than a band, its
    // size (width, height) `fits`, and it is made of pictures; else kWhole, nothing drawn.
    PdfCoreDocument::Bands DrawBanded(Run& run, int index, Gdiplus::encode::Layout layout,
                                      const std::function<bool(int64_t w, int64_t h)>& fits, const BandUse& use);
    // After DrawBanded: `handled` unless the page is to be drawn whole; false on a cancel or a
    // failure (reported), also a source written meanwhile.
    bool BandsEnded(Run& run, PdfCoreDocument::Bands drawn, bool& handled);
    bool WriteBandedPage(Run& run, size_t n, Gdiplus::encode::Format format, Gdiplus::encode::Layout layout,
                         bool& handled);
    // Pages come in `layout` where poppler's core draws them, else in B, G, R, A; `banded` may
    // write a page itself before it is drawn whole.
    bool EachPage(Run& run, const std::vector<int>& group, size_t& done,
                  const std::function<bool(const RenderedPage& page, size_t n)>& use,
                  Gdiplus::encode::Layout layout = Gdiplus::encode::Layout::kBgra, const BandedPage& banded = {});
    bool StreamDown(Run& run, const std::vector<int>& group, const JoinPlan& plan, const std::wstring& writePath,
                    size_t& done);
    bool JoinSideBySide(Run& run, const std::vector<int>& group, const JoinPlan& plan, const std::wstring& writePath,
                        size_t& done);
    void Fail(int code, const wchar_t* message);
    void Progress(double percent);
};

// Page `index` (0-based) at `dpi`, in B, G, R, A, or null when there is no such page, poppler
// fails, the page is too large for poppler to hold (it would hand back a 1x1 picture) or the
// result is not the size the page asks for: its crop box at `dpi`, each side rounded up (as
// pdftoppm sizes a page). Free with FreeRenderBuffer.
RenderedPage* RenderPdfPage(poppler::document* document, int index, int dpi);
void FreeRenderBuffer(RenderedPage* page);

struct RenderedPageFree {
    void operator()(RenderedPage* page) const { FreeRenderBuffer(page); }
};
using RenderedPagePtr = std::unique_ptr<RenderedPage, RenderedPageFree>;
