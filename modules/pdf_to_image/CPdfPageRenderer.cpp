#include "CPdfPageRenderer.h"

#include <poppler/cpp/poppler-document.h>
#include <poppler/cpp/poppler-image.h>
#include <poppler/cpp/poppler-page-renderer.h>
#include <poppler/cpp/poppler-page.h>

#include <malloc.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <utility>

#include "DescriptorPath.h"
#include "FileApi.h"
#include "FileOps.h"
#include "GdiPlusEncode.h"
#include "GdiPlusFlat.h"
#include "OutputNaming.h"
#include "PdfCoreRender.h"
#include "PdfPageSelection.h"
#include "PendingPageOutputs.h"
#include "ScopedFd.h"
#include "SourceFile.h"
#include "Utf.h"
#include "WideFormat.h"

namespace {

// poppler allocates a page's pixels with int sizes; beyond that it hands back a 1x1 picture.
constexpr int64_t kPopplerMaxBytes = INT_MAX;

// A page larger than this is drawn in bands of about this size when it is made of pictures.
constexpr int64_t kBandBytes = 16 << 20;

// Antialiasing, text antialiasing and text hinting.
constexpr unsigned int kRenderHints = 7;

// poppler's page rendering is serialised across the process.
std::mutex& RenderMutex() {
    static std::mutex mutex;
    return mutex;
}

// A GDI+ bitmap that keeps the status of its last failed call, as GDI+'s bitmap class does.
class GdiBitmap {
public:
    GdiBitmap(int width, int height, int stride, uint8_t* scan0) {
        if (!scan0) {
            // The bitmap then holds its own zeroed (transparent) pixels, as GDI+ does; they are
            // kept here to be read back row by row.
            if (width <= 0 || height <= 0) return;
            const uint64_t bytes = static_cast<uint64_t>(width) * 4 * static_cast<uint64_t>(height);
            if (bytes > SIZE_MAX / 2) return;
            m_own.reset(static_cast<uint8_t*>(std::calloc(static_cast<size_t>(bytes), 1)));
            if (!m_own) return;
            scan0 = m_own.get();
            stride = width * 4;
        }
        m_pixels = scan0;
        m_status = GdipCreateBitmapFromScan0(width, height, stride, Gdiplus::PixelFormat32bppARGB, scan0, &m_bitmap);
    }
    ~GdiBitmap() {
        if (m_bitmap) GdipDisposeImage(m_bitmap);
    }
    GdiBitmap(const GdiBitmap&) = delete;
    GdiBitmap& operator=(const GdiBitmap&) = delete;

    bool Valid() const { return m_bitmap != nullptr; }
    Gdiplus::GpBitmap* Get() const { return m_bitmap; }
    // The pixels of a bitmap made without a caller's buffer, rows width * 4 bytes apart.
    const uint8_t* Pixels() const { return m_pixels; }
    Gdiplus::Status Track(Gdiplus::Status status) {
        if (status != Gdiplus::Ok) m_status = status;
        return status;
    }
    // The pending status, cleared.
    Gdiplus::Status TakeStatus() { return std::exchange(m_status, Gdiplus::Ok); }
    void SetResolution(int dpi) {
        Track(GdipBitmapSetResolution(m_bitmap, static_cast<Gdiplus::REAL>(dpi), static_cast<Gdiplus::REAL>(dpi)));
    }

private:
    struct Free {
        void operator()(uint8_t* p) const { std::free(p); }
    };
    std::unique_ptr<uint8_t, Free> m_own;  // declared first: the bitmap goes before its pixels
    Gdiplus::GpBitmap* m_bitmap = nullptr;
    Gdiplus::Status m_status = Gdiplus::Ok;
    const uint8_t* m_pixels = nullptr;
};

std::wstring MimeFor(const std::wstring& extension) {
    if (extension == L"jpg") return L"image/jpeg";
    if (extension == L"png") return L"image/png";
    return L"image/bmp";
}

Gdiplus::encode::Format FormatFor(const std::wstring& extension) {
    if (extension == L"jpg") return Gdiplus::encode::Format::kJpeg;
    if (extension == L"png") return Gdiplus::encode::Format::kPng;
    return Gdiplus::encode::Format::kBmp;
}

// Draws `page` scaled into the w x h rectangle at (x, y) of `picture`; false when anything
// failed, so a half-drawn picture is never saved.
bool DrawInto(GdiBitmap& picture, const RenderedPage& page, int x, int y, int w, int h) {
    GdiBitmap source(page.width, page.height, page.bytesPerRow, page.pixels);
    Gdiplus::GpGraphics* graphics = nullptr;
    if (!source.Valid() || GdipGetImageGraphicsContext(picture.Get(), &graphics) != Gdiplus::Ok) return false;
    const bool drawn = picture.Track(GdipDrawImageRectRectI(graphics, source.Get(), x, y, w, h, 0, 0, page.width,
                                                            page.height, Gdiplus::UnitPixel, nullptr, nullptr,
                                                            nullptr)) == Gdiplus::Ok;
    GdipDeleteGraphics(graphics);
    return drawn && picture.TakeStatus() == Gdiplus::Ok;
}

// `page` scaled to width x height on a transparent background; null on failure.
std::unique_ptr<GdiBitmap> DrawScaled(const RenderedPage& page, int width, int height) {
    auto band = std::make_unique<GdiBitmap>(width, height, 0, nullptr);
    if (!band->Valid() || !DrawInto(*band, page, 0, 0, width, height)) return nullptr;
    return band;
}

// Saves with the first encoder of the extension's MIME type; false when the save or any
// pending status of the bitmap failed.
bool SaveBitmapByMime(GdiBitmap& bitmap, const std::wstring& path, const std::wstring& extension) {
    if (!bitmap.Valid() || path.empty()) return false;
    UINT count = 0;
    UINT size = 0;
    if (GdipGetImageEncodersSize(&count, &size) != Gdiplus::Ok || count == 0) return false;
    std::vector<Gdiplus::ImageCodecInfo> encoders(count);
    if (GdipGetImageEncoders(count, size, encoders.data()) != Gdiplus::Ok) return false;
    const std::wstring mime = MimeFor(extension);
    const auto encoder = std::find_if(encoders.begin(), encoders.end(), [&](const Gdiplus::ImageCodecInfo& e) {
        return e.MimeType && mime == e.MimeType;
    });
    if (encoder == encoders.end()) return false;
    const Gdiplus::Status saved =
        bitmap.Track(GdipSaveImageToFile(bitmap.Get(), path.c_str(), &encoder->Clsid, nullptr));
    const Gdiplus::Status pending = bitmap.TakeStatus();
    return saved == Gdiplus::Ok && pending == Gdiplus::Ok;
}

// The pixel size of a page at `dpi`: its crop box `box`, turned with the page, times dpi / 72,
// each side rounded up as pdftoppm rounds it, so a partly covered last row or column is kept.
bool SizeOfCropBox(const poppler::rectf& box, bool turned, int dpi, int64_t& width, int64_t& height) {
    double w = std::abs(box.width()) * dpi / 72.0;
    double h = std::abs(box.height()) * dpi / 72.0;
    if (turned) std::swap(w, h);
    if (!std::isfinite(w) || !std::isfinite(h) || w > 1e12 || h > 1e12) return false;
    width = static_cast<int64_t>(std::ceil(w));
    height = static_cast<int64_t>(std::ceil(h));
    return true;
}

bool ExpectedPageSize(const poppler::page& page, int dpi, int64_t& width, int64_t& height) {
    const poppler::page::orientation_enum turn = page.orientation();
    const bool turned = turn == poppler::page::landscape || turn == poppler::page::seascape;
    return SizeOfCropBox(page.page_rect(poppler::crop_box), turned, dpi, width, height);
}

// From the document that draws the page: poppler-cpp's document would load every page asked
// for and keep it, its resources parsed, beside the drawing document's own.
bool ExpectedPageSize(PdfCoreDocument& core, int index, int dpi, int64_t& width, int64_t& height) {
    poppler::rectf box;
    bool turned = false;
    return core.CropBox(index, box, turned) && SizeOfCropBox(box, turned, dpi, width, height);
}

// Page `index`'s size from `core` when there is one (may be null), else from `document`.
bool ExpectedPageSize(poppler::document& document, PdfCoreDocument* core, int index, int dpi, int64_t& width,
                      int64_t& height) {
    if (core) return ExpectedPageSize(*core, index, dpi, width, height);
    const std::unique_ptr<poppler::page> page(document.create_page(index));
    return page && ExpectedPageSize(*page, dpi, width, height);
}

bool WithinPopplerLimit(int64_t width, int64_t height) {
    if (width < 1 || height < 1) return true;  // poppler makes such pages one pixel
    return width * 4 <= kPopplerMaxBytes / height;
}

// poppler makes an empty page one pixel.
int64_t AtLeastOne(int64_t side) { return std::max<int64_t>(side, 1); }

// A page's rows go to the encoder a band at a time, so a cancel also ends the encoding of a large
// page (a second or more at 400 %); false on a failed write or once `cancel` is set.
bool WriteInBands(Gdiplus::encode::RowWriter& writer, const Gdiplus::encode::Pixels& rows,
                  const std::atomic<bool>& cancel) {
    constexpr int kBandRows = 256;
    Gdiplus::encode::Pixels band = rows;
    for (int top = 0; top < rows.height; top += kBandRows) {
        if (cancel) return false;
        band.height = std::min(kBandRows, rows.height - top);
        band.scan0 = rows.scan0 + top * rows.stride;
        if (writer.Write(band) != Gdiplus::Ok) return false;
    }
    return true;
}

// A drawn page (or band) as the encoders take it.
Gdiplus::encode::Pixels PixelsOf(const RenderedPage& page, int dpi) {
    Gdiplus::encode::Pixels pixels;
    pixels.width = page.width;
    pixels.height = page.height;
    pixels.stride = page.bytesPerRow;
    pixels.scan0 = page.pixels;
    pixels.dpiX = pixels.dpiY = static_cast<Gdiplus::REAL>(dpi);
    pixels.layout = page.layout;
    return pixels;
}

std::wstring LongPictureName(const PdfRenderRequest& request, size_t group, size_t groups) {
    if (groups == 1) return request.longPictureName;
    return win32::FormatW(L"%s%d", request.longPictureName, static_cast<int>(group + 1));
}

}  // namespace

struct CPdfPageRenderer::Run {
    Run(const PdfRenderRequest& r, PageOutputs& o) : request(r), outputs(o) {}
    const PdfRenderRequest& request;
    // Where the pictures go, written in full and waiting for their names: they are named
    // together once every picture is done, so a failure, a cancel or a kill leaves nothing under
    // a final name.
    PageOutputs& outputs;
    // The source, held for the run: both documents read the file behind it, so a file put in
    // its place under the same name is never read.
    win32::ScopedFd source{};
    struct stat opened {};  // the source as it was when opened
    poppler::document* document = nullptr;
    // The same file opened by poppler's core, which draws a page without a second copy of it;
    // null when it cannot open it.
    std::unique_ptr<PdfCoreDocument> core{};
    std::vector<int> pages{};
    bool failed = false;
};

struct CPdfPageRenderer::JoinPlan {
    bool valid = false;
    int64_t width = 0;
    int64_t height = 0;
    std::vector<int64_t> lengths{};  // each page's side along the join
};

// From the page sizes alone: pages are scaled to the largest side across the join, keeping
// their proportions. Sizes in 64 bits: many pages joined can pass the int range.
CPdfPageRenderer::JoinPlan CPdfPageRenderer::PlanJoin(poppler::document* document, PdfCoreDocument* core,
                                                      const std::vector<int>& group, int dpi, bool horizontal) {
    JoinPlan plan;
    std::vector<std::pair<int64_t, int64_t>> sizes;  // across, along
    try {
        for (int number : group) {
            int64_t width = 0;
            int64_t height = 0;
            if (!ExpectedPageSize(*document, core, number - 1, dpi, width, height)) return plan;
            width = AtLeastOne(width);
            height = AtLeastOne(height);
            sizes.emplace_back(horizontal ? height : width, horizontal ? width : height);
        }
    } catch (...) {
        return plan;
    }
    int64_t common = 0;
    for (const auto& size : sizes) common = std::max(common, size.first);
    int64_t total = 0;
    for (const auto& [across, along] : sizes) {
        const int64_t scaled =
            across == common ? along : static_cast<int64_t>(static_cast<double>(along) * common / across);
        plan.lengths.push_back(std::max<int64_t>(scaled, 1));
        total += plan.lengths.back();
    }
    plan.width = horizontal ? total : common;
    plan.height = horizontal ? common : total;
    plan.valid = !sizes.empty();
    return plan;
}

namespace {

// poppler-cpp's picture of the page: it copies poppler's drawing surface, so both are held
// while it copies.
RenderedPage* RenderThroughCpp(const poppler::page& page, int dpi, int width, int height) {
    poppler::page_renderer renderer;
    renderer.set_render_hints(kRenderHints);
    poppler::image image = renderer.render_page(&page, dpi, dpi, 0, 0, width, height, poppler::rotate_0);
    if (!image.is_valid() || image.format() != poppler::image::format_argb32) return nullptr;
    auto* rendered = new (std::nothrow) RenderedPage;
    if (!rendered) return nullptr;
    // The pixels stay in poppler's picture: a copy would hold the page twice.
    auto owner = std::make_shared<poppler::image>(std::move(image));
    rendered->pixels = reinterpret_cast<uint8_t*>(const_cast<char*>(owner->const_data()));
    rendered->width = owner->width();
    rendered->height = owner->height();
    rendered->bytesPerRow = owner->bytes_per_row();
    rendered->owner = std::move(owner);
    return rendered;
}

// Through `core` when given (the same pixels, the page held once, in `layout`, and abandoned
// within the page once `stop` is set), else through poppler-cpp (B, G, R, A whatever the layout
// asked).
RenderedPage* RenderPage(poppler::document* document, PdfCoreDocument* core, int index, int dpi,
                         Gdiplus::encode::Layout layout = Gdiplus::encode::Layout::kBgra,
                         const std::atomic<bool>* stop = nullptr) {
    if (!document || index < 0 || index >= document->pages() || dpi <= 0) return nullptr;
    try {
        // Drawn by `core`, the page is not loaded by poppler-cpp's document.
        const std::unique_ptr<poppler::page> page(core ? nullptr : document->create_page(index));
        if (!core && !page) return nullptr;
        int64_t width = 0;
        int64_t height = 0;
        const bool sized = core ? ExpectedPageSize(*core, index, dpi, width, height)
                                : ExpectedPageSize(*page, dpi, width, height);
        if (!sized || !WithinPopplerLimit(width, height)) return nullptr;
        width = AtLeastOne(width);
        height = AtLeastOne(height);
        const int w = static_cast<int>(width);
        const int h = static_cast<int>(height);
        RenderedPagePtr rendered;
        {
            std::lock_guard<std::mutex> lock(RenderMutex());
            rendered.reset(core ? core->Draw(index, dpi, w, h, kRenderHints, layout, stop)
                                : RenderThroughCpp(*page, dpi, w, h));
        }
        if (!rendered || rendered->width != w || rendered->height != h) return nullptr;
        return rendered.release();
    } catch (...) {
        return nullptr;
    }
}

}  // namespace

RenderedPage* RenderPdfPage(poppler::document* document, int index, int dpi) {
    return RenderPage(document, nullptr, index, dpi);
}

void FreeRenderBuffer(RenderedPage* page) { delete page; }

std::vector<std::wstring> CPdfPageRenderer::Render(const PdfRenderRequest& request) {
    PendingPageOutputs outputs(request.outputFolder, request.extension, request.longPicture);
    if (!Draw(request, outputs)) return {};
    int err = 0;
    std::vector<std::wstring> paths = outputs.CommitAll(err);
    if (paths.empty()) Fail(kSaveFailureCode, SaveFailureText(err));
    return paths;
}

bool CPdfPageRenderer::Draw(const PdfRenderRequest& request, PageOutputs& outputs) {
    Run run(request, outputs);
    std::unique_ptr<poppler::document> document = OpenSource(run);
    // A document locked by a user password crashes poppler when its pages are asked for; one
    // without pages would end with nothing written and no error.
    if (!document || document->is_locked() || document->pages() <= 0) {
        Fail(kFailureCode, kParseFailed);
        return false;
    }
    run.document = document.get();
    try {
        run.core = std::make_unique<PdfCoreDocument>(win32::DescriptorPath(run.source.get()));
        if (!run.core->Valid()) run.core.reset();
    } catch (...) {
        run.core.reset();
    }
    const int pageCount = document->pages();
    run.pages = ParsePageRange(pageCount, request.rangeText);
    if (run.pages.empty()) {
        for (int p = 1; p <= pageCount && !cancel; ++p) run.pages.push_back(p);
    }
    std::sort(run.pages.begin(), run.pages.end());
    run.pages.erase(std::unique(run.pages.begin(), run.pages.end()), run.pages.end());

    if (request.longPicture) {
        WriteLongPictures(run);
    } else {
        WritePages(run);
    }
    run.core.reset();
    document.reset();
    // The heap keeps the freed pages unless asked to give them back. Not after every page: the
    // next one would take every page of its memory from the kernel again, which costs more
    // than drawing a text page.
    malloc_trim(0);
    if (!run.failed && !cancel) return true;
    if (cancel) Fail(kFailureCode, kUserExit);
    return false;
}

// The document is read from its file as pages need it, as pdftoppm reads it: its bytes are not
// held in memory.
std::unique_ptr<poppler::document> CPdfPageRenderer::OpenSource(Run& run) {
    // Only a regular file is opened: a FIFO named like a PDF would block the worker.
    run.source.Reset(win32::OpenSourceFile(win32::PathToNative(run.request.sourcePath)));
    if (!run.source.valid() || ::fstat(run.source.get(), &run.opened) != 0 || run.opened.st_size <= 0) return nullptr;
    try {
        return std::unique_ptr<poppler::document>(poppler::document::load_from_file(win32::DescriptorPath(run.source.get())));
    } catch (...) {
        return nullptr;
    }
}

// Replaced under its name or removed, the file that was opened is still read; written in place,
// its size or modification time moves.
bool CPdfPageRenderer::SourceUnchanged(const Run& run) {
    struct stat now {};
    return ::fstat(run.source.get(), &now) == 0 && now.st_size == run.opened.st_size &&
           now.st_mtim.tv_sec == run.opened.st_mtim.tv_sec && now.st_mtim.tv_nsec == run.opened.st_mtim.tv_nsec;
}

const wchar_t* CPdfPageRenderer::PageFailureText(const Run& run) {
    return run.core && run.core->PictureRefused() ? kPictureTooLarge : kRenderFailed;
}

bool CPdfPageRenderer::SaveFailed(Run& run) { return Failed(run, kSaveFailureCode, SaveFailureText(errno)); }

bool CPdfPageRenderer::Failed(Run& run, int code, const wchar_t* message) {
    Fail(code, message);
    run.failed = true;
    return false;
}


bool CPdfPageRenderer::WritePages(Run& run) {
    const PdfRenderRequest& request = run.request;
    const Gdiplus::encode::Format format = FormatFor(request.extension);
    // Drawn in the order the format stores, so the surface goes to the encoder as it is.
    const Gdiplus::encode::Layout layout =
        format == Gdiplus::encode::Format::kBmp ? Gdiplus::encode::Layout::kBgr : Gdiplus::encode::Layout::kRgb;
    size_t done = 0;
    const auto banded = [&](size_t n, bool& handled) { return WriteBandedPage(run, n, format, layout, handled); };
    const bool written = EachPage(
        run, run.pages, done,
        [&](const RenderedPage& page, size_t n) {
            const Gdiplus::encode::Pixels pixels = PixelsOf(page, request.dpi);
            const std::wstring path = run.outputs.Begin(std::to_wstring(run.pages[n]));
            if (path.empty()) return SaveFailed(run);
            // poppler draws on opaque paper: the picture has no transparency.
            Gdiplus::encode::RowWriter writer;
            if (writer.Begin(format, pixels, false, win32::PathToNative(path)) != Gdiplus::Ok) {
                return SaveFailed(run);
            }
            if (!WriteInBands(writer, pixels, cancel)) return cancel ? false : SaveFailed(run);
            if (writer.Finish() != Gdiplus::Ok) return SaveFailed(run);
            run.outputs.Seal();
            return true;
        },
        layout, banded);
    return written && !cancel;
}

// A large page of pictures goes to the encoder band by band as it is drawn: only one band is
// held, and a stop ends it between two bands, not after the whole page.
PdfCoreDocument::Bands CPdfPageRenderer::DrawBanded(Run& run, int index, Gdiplus::encode::Layout layout,
                                                    const std::function<bool(int64_t w, int64_t h)>& fits,
                                                    const BandUse& use) {
    if (!run.core || index < 0 || index >= run.document->pages()) return PdfCoreDocument::Bands::kWhole;
    int64_t width = 0;
    int64_t height = 0;
    if (!ExpectedPageSize(*run.core, index, run.request.dpi, width, height) || !WithinPopplerLimit(width, height)) {
        return PdfCoreDocument::Bands::kWhole;
    }
    width = AtLeastOne(width);
    height = AtLeastOne(height);
    const int64_t rowBytes = (width * (layout == Gdiplus::encode::Layout::kBgra ? 4 : 3) + 3) / 4 * 4;
    if (rowBytes * height <= kBandBytes || !fits(width, height)) return PdfCoreDocument::Bands::kWhole;
    const int bandRows = static_cast<int>(std::max<int64_t>(1, kBandBytes / rowBytes));
    std::lock_guard<std::mutex> lock(RenderMutex());
    return run.core->DrawInBands(index, run.request.dpi, static_cast<int>(width), static_cast<int>(height),
                                 kRenderHints, layout, &cancel, bandRows,
                                 [&](const RenderedPage& band, int top) { return use(band, top, height); });
}

bool CPdfPageRenderer::BandsEnded(Run& run, PdfCoreDocument::Bands drawn, bool& handled) {
    handled = drawn != PdfCoreDocument::Bands::kWhole;
    if (!handled) return true;
    if (cancel || drawn == PdfCoreDocument::Bands::kStopped) return false;
    if (drawn == PdfCoreDocument::Bands::kFailed) {
        return run.failed ? false : Failed(run, kFailureCode, PageFailureText(run));
    }
    // A source written while it renders gives pages of neither version: none is kept.
    if (!SourceUnchanged(run)) return Failed(run, kFailureCode, kRenderFailed);
    return true;
}

bool CPdfPageRenderer::WriteBandedPage(Run& run, size_t n, Gdiplus::encode::Format format,
                                       Gdiplus::encode::Layout layout, bool& handled) {
    Gdiplus::encode::RowWriter writer;
    const auto drawn = DrawBanded(
        run, run.pages[n] - 1, layout, [](int64_t, int64_t) { return true; },
        [&](const RenderedPage& band, int top, int64_t height) {
            const Gdiplus::encode::Pixels pixels = PixelsOf(band, run.request.dpi);
            if (top == 0) {
                const std::wstring path = run.outputs.Begin(std::to_wstring(run.pages[n]));
                if (path.empty()) return SaveFailed(run);
                Gdiplus::encode::Pixels size = pixels;
                size.height = static_cast<int>(height);
                if (writer.Begin(format, size, false, win32::PathToNative(path)) != Gdiplus::Ok) {
                    return SaveFailed(run);
                }
            }
            if (WriteInBands(writer, pixels, cancel)) return true;
            return cancel ? false : SaveFailed(run);
        });
    if (!BandsEnded(run, drawn, handled) || !handled) return !handled;
    if (writer.Finish() != Gdiplus::Ok) return SaveFailed(run);
    run.outputs.Seal();
    return true;
}

bool CPdfPageRenderer::WriteLongPictures(Run& run) {
    const PdfRenderRequest& request = run.request;
    std::vector<std::vector<int>> groups;
    for (int page : run.pages) {
        const bool full = request.pagesPerLongPicture > 0 && !groups.empty() &&
                          groups.back().size() >= static_cast<size_t>(request.pagesPerLongPicture);
        if (groups.empty() || full) groups.emplace_back();
        groups.back().push_back(page);
    }
    // Every picture's size is known from the page sizes before a page is drawn, so a picture
    // the format cannot hold is refused before the work.
    std::vector<JoinPlan> plans;
    for (const std::vector<int>& group : groups) {
        plans.push_back(PlanJoin(run.document, run.core.get(), group, request.dpi, request.joinHorizontally));
        if (!plans.back().valid) return Failed(run, kFailureCode, kRenderFailed);
        const bool jpeg = FormatFor(request.extension) == Gdiplus::encode::Format::kJpeg;
        if (jpeg && !Gdiplus::encode::RowWriter::Fits(Gdiplus::encode::Format::kJpeg, plans.back().width,
                                                      plans.back().height)) {
            return Failed(run, kSaveFailureCode, kJpegTooLarge);
        }
    }
    size_t done = 0;
    for (size_t i = 0; i < groups.size() && !cancel; ++i) {
        const std::wstring path = run.outputs.Begin(LongPictureName(request, i, groups.size()));
        if (path.empty()) return SaveFailed(run);
        const bool written = request.joinHorizontally ? JoinSideBySide(run, groups[i], plans[i], path, done)
                                                      : StreamDown(run, groups[i], plans[i], path, done);
        if (!written) return false;
        run.outputs.Seal();
    }
    return !cancel;
}

// Renders the pages one at a time and hands each to `use`, which reports its own failure;
// false on a cancel or a failure.
bool CPdfPageRenderer::EachPage(Run& run, const std::vector<int>& group, size_t& done,
                                const std::function<bool(const RenderedPage& page, size_t n)>& use,
                                Gdiplus::encode::Layout layout, const BandedPage& banded) {
    for (size_t n = 0; n < group.size(); ++n) {
        if (cancel) return false;
        bool handled = false;
        if (banded && !banded(n, handled)) return false;
        if (handled) {
            Progress(static_cast<double>(++done) * 100.0 / static_cast<double>(run.pages.size()));
            continue;
        }
        RenderedPagePtr page(
            RenderPage(run.document, run.core.get(), group[n] - 1, run.request.dpi, layout, &cancel));
        if (cancel) return false;  // the page was abandoned where the cancel found it
        // A source written while it renders gives pages of neither version: none is kept.
        if (!page || !SourceUnchanged(run)) return Failed(run, kFailureCode, PageFailureText(run));
        if (!use(*page, n)) return false;
        page.reset();
        Progress(static_cast<double>(++done) * 100.0 / static_cast<double>(run.pages.size()));
    }
    return true;
}

// Top to bottom, each page's rows go to the encoder as soon as it is drawn: only one page is
// held, whatever the page count.
bool CPdfPageRenderer::StreamDown(Run& run, const std::vector<int>& group, const JoinPlan& plan,
                                  const std::wstring& writePath, size_t& done) {
    const PdfRenderRequest& request = run.request;
    Gdiplus::encode::Pixels size;
    size.width = static_cast<int>(plan.width);
    size.height = static_cast<int>(plan.height);
    size.dpiX = size.dpiY = static_cast<Gdiplus::REAL>(request.dpi);
    Gdiplus::encode::RowWriter writer;
    // poppler draws on opaque paper and the pages cover the whole picture: it has no
    // transparency, as a check of the joined picture would find.
    if (writer.Begin(FormatFor(request.extension), size, false, win32::PathToNative(writePath)) !=
        Gdiplus::Ok) {
        return SaveFailed(run);
    }
    // A page the picture takes as it is drawn (no scaling) goes to it band by band.
    const auto banded = [&](size_t n, bool& handled) {
        const auto drawn = DrawBanded(
            run, group[n] - 1, Gdiplus::encode::Layout::kBgra,
            [&](int64_t width, int64_t height) { return width == plan.width && height == plan.lengths[n]; },
            [&](const RenderedPage& band, int, int64_t) {
                if (WriteInBands(writer, PixelsOf(band, request.dpi), cancel)) return true;
                return cancel ? false : SaveFailed(run);
            });
        return BandsEnded(run, drawn, handled);
    };
    const bool drawn = EachPage(run, group, done, [&](const RenderedPage& page, size_t n) {
        const int length = static_cast<int>(plan.lengths[n]);
        Gdiplus::encode::Pixels rows;
        rows.width = size.width;
        rows.height = length;
        std::unique_ptr<GdiBitmap> band;
        if (page.width == size.width && page.height == length) {
            rows.stride = page.bytesPerRow;
            rows.scan0 = page.pixels;
        } else {
            band = DrawScaled(page, size.width, length);
            if (!band) return Failed(run, kSaveFailureCode, kSaveFailed);
            rows.stride = static_cast<int64_t>(size.width) * 4;
            rows.scan0 = band->Pixels();
        }
        if (WriteInBands(writer, rows, cancel)) return true;
        return cancel ? false : SaveFailed(run);
    }, Gdiplus::encode::Layout::kBgra, banded);
    if (!drawn) return false;
    if (writer.Finish() != Gdiplus::Ok) return SaveFailed(run);
    return true;
}

// Left to right every row crosses all pages: they are joined in one bitmap, then saved.
bool CPdfPageRenderer::JoinSideBySide(Run& run, const std::vector<int>& group, const JoinPlan& plan,
                                      const std::wstring& writePath, size_t& done) {
    const PdfRenderRequest& request = run.request;
    std::unique_ptr<GdiBitmap> picture;
    if (plan.width <= INT_MAX && plan.height <= INT_MAX) {
        picture = std::make_unique<GdiBitmap>(static_cast<int>(plan.width), static_cast<int>(plan.height), 0, nullptr);
    }
    if (!picture || !picture->Valid()) return Failed(run, kSaveFailureCode, kSaveFailed);
    int64_t offset = 0;
    const bool drawn = EachPage(run, group, done, [&](const RenderedPage& page, size_t n) {
        const int length = static_cast<int>(plan.lengths[n]);
        // Saving a half-drawn picture would count the file as converted.
        if (!DrawInto(*picture, page, static_cast<int>(offset), 0, length, static_cast<int>(plan.height))) {
            return Failed(run, kSaveFailureCode, kSaveFailed);
        }
        offset += length;
        return true;
    });
    if (!drawn) return false;
    picture->SetResolution(request.dpi);
    if (!SaveBitmapByMime(*picture, writePath, request.extension)) {
        return SaveFailed(run);
    }
    return true;
}

void CPdfPageRenderer::Fail(int code, const wchar_t* message) {
    if (onError) onError(code, message, std::wstring());
}

void CPdfPageRenderer::Progress(double percent) {
    if (onProgress) onProgress(percent);
}
