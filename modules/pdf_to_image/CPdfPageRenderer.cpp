#include "CPdfPageRenderer.h"

#include <poppler/cpp/poppler-document.h>
#include <poppler/cpp/poppler-image.h>
#include <poppler/cpp/poppler-page-renderer.h>
#include <poppler/cpp/poppler-page.h>

#include <malloc.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <utility>

#include "FileApi.h"
#include "GdiPlusFlat.h"
#include "OutputNaming.h"
#include "PdfPageSelection.h"
#include "ScopedFd.h"
#include "SourceFile.h"
#include "Utf.h"
#include "WideFormat.h"

namespace {

// poppler allocates a page's pixels with int sizes; beyond that it hands back a 1x1 picture.
constexpr int64_t kPopplerMaxBytes = INT_MAX;

// Antialiasing, text antialiasing and text hinting.
constexpr unsigned int kRenderHints = 7;

// poppler's page rendering is serialised across the process.
std::mutex& RenderMutex() {
    static std::mutex mutex;
    return mutex;
}

struct DocumentDelete {
    void operator()(poppler::document* d) const { delete d; }
};
using DocumentPtr = std::unique_ptr<poppler::document, DocumentDelete>;

// A GDI+ bitmap that keeps the status of its last failed call, as GDI+'s bitmap class does.
class GdiBitmap {
public:
    GdiBitmap(int width, int height, int stride, uint8_t* scan0) {
        m_status = GdipCreateBitmapFromScan0(width, height, stride, Gdiplus::PixelFormat32bppARGB, scan0, &m_bitmap);
    }
    ~GdiBitmap() {
        if (m_bitmap) GdipDisposeImage(m_bitmap);
    }
    GdiBitmap(const GdiBitmap&) = delete;
    GdiBitmap& operator=(const GdiBitmap&) = delete;

    bool Valid() const { return m_bitmap != nullptr; }
    Gdiplus::GpBitmap* Get() const { return m_bitmap; }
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
    Gdiplus::GpBitmap* m_bitmap = nullptr;
    Gdiplus::Status m_status = Gdiplus::Ok;
};

std::wstring MimeFor(const std::wstring& extension) {
    if (extension == L"jpg") return L"image/jpeg";
    if (extension == L"png") return L"image/png";
    return L"image/bmp";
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

// The pixel size poppler gives a page at `dpi`: its crop box, turned with the page, times
// dpi / 72, rounded.
bool ExpectedPageSize(const poppler::page& page, int dpi, int64_t& width, int64_t& height) {
    const poppler::rectf box = page.page_rect(poppler::crop_box);
    double w = std::abs(box.width()) * dpi / 72.0;
    double h = std::abs(box.height()) * dpi / 72.0;
    const poppler::page::orientation_enum turn = page.orientation();
    if (turn == poppler::page::landscape || turn == poppler::page::seascape) std::swap(w, h);
    if (!std::isfinite(w) || !std::isfinite(h) || w > 1e12 || h > 1e12) return false;
    width = std::llround(w);
    height = std::llround(h);
    return true;
}

bool WithinPopplerLimit(int64_t width, int64_t height) {
    if (width < 1 || height < 1) return true;  // poppler makes such pages one pixel
    return width * 4 <= kPopplerMaxBytes / height;
}

bool CloseTo(int actual, int64_t expected) {
    return std::abs(static_cast<int64_t>(actual) - std::max<int64_t>(expected, 1)) <= 1;
}

std::wstring LongPictureName(const PdfRenderRequest& request, size_t group, size_t groups) {
    if (groups == 1) return request.longPictureName;
    return win32::FormatW(L"%s%d", request.longPictureName, static_cast<int>(group + 1));
}

}  // namespace

struct CPdfPageRenderer::Run {
    explicit Run(const PdfRenderRequest& r) : request(r) {}
    const PdfRenderRequest& request;
    poppler::document* document = nullptr;
    std::vector<int> pages{};
    std::vector<std::vector<RenderedPagePtr>> groups{};  // long pictures: pages waiting to be joined
    std::vector<std::wstring> outputs{};
    bool failed = false;
};

std::vector<char> ReadFileToBuffer(const std::wstring& path) {
    // Only a regular file is read: a FIFO named like a PDF would block the worker.
    const win32::ScopedFd fd(win32::OpenSourceFile(win32::PathToNative(path)));
    struct stat st {};
    if (fd.get() < 0 || ::fstat(fd.get(), &st) != 0) return {};
    // poppler takes the length as an int: a larger file is refused before it is read.
    if (st.st_size <= 0 || st.st_size > INT_MAX) return {};
    std::vector<char> bytes;
    try {
        bytes.resize(static_cast<size_t>(st.st_size));
    } catch (const std::bad_alloc&) {
        return {};
    }
    size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t got = ::read(fd.get(), bytes.data() + done, bytes.size() - done);
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) return {};
        done += static_cast<size_t>(got);
    }
    return bytes;
}

RenderedPage* RenderPdfPage(poppler::document* document, int index, int dpi) {
    if (!document || index < 0 || index >= document->pages() || dpi <= 0) return nullptr;
    try {
        const std::unique_ptr<poppler::page> page(document->create_page(index));
        if (!page) return nullptr;
        int64_t width = 0;
        int64_t height = 0;
        if (!ExpectedPageSize(*page, dpi, width, height) || !WithinPopplerLimit(width, height)) return nullptr;
        poppler::page_renderer renderer;
        renderer.set_render_hints(kRenderHints);
        poppler::image image;
        {
            std::lock_guard<std::mutex> lock(RenderMutex());
            image = renderer.render_page(page.get(), dpi, dpi, -1, -1, -1, -1, poppler::rotate_0);
        }
        if (!image.is_valid() || image.format() != poppler::image::format_argb32) return nullptr;
        if (!CloseTo(image.width(), width) || !CloseTo(image.height(), height)) return nullptr;
        const size_t bytes = static_cast<size_t>(image.bytes_per_row()) * static_cast<size_t>(image.height());
        auto* rendered = new (std::nothrow) RenderedPage;
        if (!rendered) return nullptr;
        rendered->pixels = static_cast<uint8_t*>(std::malloc(bytes));
        if (!rendered->pixels) {
            delete rendered;
            return nullptr;
        }
        std::memcpy(rendered->pixels, image.const_data(), bytes);
        rendered->width = image.width();
        rendered->height = image.height();
        rendered->bytesPerRow = image.bytes_per_row();
        return rendered;
    } catch (...) {
        return nullptr;
    }
}

void FreeRenderBuffer(RenderedPage* page) {
    if (!page) return;
    std::free(page->pixels);
    delete page;
}

std::vector<std::wstring> CPdfPageRenderer::Render(const PdfRenderRequest& request) {
    Run run(request);
    const std::vector<char> bytes = ReadFileToBuffer(request.sourcePath);
    DocumentPtr document;
    if (!bytes.empty() && bytes.size() <= static_cast<size_t>(INT_MAX)) {
        try {
            document.reset(poppler::document::load_from_raw_data(bytes.data(), static_cast<int>(bytes.size())));
        } catch (...) {
            document.reset();
        }
    }
    // A document locked by a user password crashes poppler when its pages are asked for; one
    // without pages would end with nothing written and no error.
    if (!document || document->is_locked() || document->pages() <= 0) {
        Fail(kFailureCode, kParseFailed);
        return {};
    }
    run.document = document.get();
    const int pageCount = document->pages();
    run.pages = ParsePageRange(pageCount, request.rangeText);
    if (run.pages.empty()) {
        for (int p = 1; p <= pageCount && !cancel; ++p) run.pages.push_back(p);
    }
    std::sort(run.pages.begin(), run.pages.end());
    run.pages.erase(std::unique(run.pages.begin(), run.pages.end()), run.pages.end());

    if (RenderPages(run) && !cancel && request.longPicture) JoinGroups(run);
    run.groups.clear();
    document.reset();

    if (!run.failed && !cancel) return run.outputs;
    for (const std::wstring& path : run.outputs) DeleteFileW(path.c_str());
    if (cancel) Fail(kFailureCode, kUserExit);
    return {};
}

bool CPdfPageRenderer::RenderPages(Run& run) {
    const PdfRenderRequest& request = run.request;
    const size_t total = run.pages.size();
    for (size_t k = 0; k < total && !cancel; ++k) {
        RenderedPagePtr page(RenderPdfPage(run.document, run.pages[k] - 1, request.dpi));
        if (!page) {
            Fail(kFailureCode, kRenderFailed);
            run.failed = true;
            return false;
        }
        if (cancel) return false;
        const double done = static_cast<double>(k + 1) * 100.0 / static_cast<double>(total);
        if (request.longPicture) {
            GdiBitmap wrapper(page->width, page->height, page->bytesPerRow, page->pixels);
            if (!wrapper.Valid()) {
                Fail(kFailureCode, kLoadPageFailed);
                run.failed = true;
                return false;
            }
            const bool full = request.pagesPerLongPicture > 0 && !run.groups.empty() &&
                              run.groups.back().size() >= static_cast<size_t>(request.pagesPerLongPicture);
            if (run.groups.empty() || full) run.groups.emplace_back();
            run.groups.back().push_back(std::move(page));
            Progress(done * 0.5);
            continue;
        }
        GdiBitmap bitmap(page->width, page->height, page->bytesPerRow, page->pixels);
        if (!bitmap.Valid()) {
            Fail(kFailureCode, kLoadPageFailed);
            run.failed = true;
            return false;
        }
        bitmap.SetResolution(request.dpi);
        const std::wstring path =
            MakeUniqueFilePath(SStringW(request.outputFolder), SStringW(std::to_wstring(run.pages[k])),
                               SStringW(request.extension))
                .str();
        if (!path.empty()) run.outputs.push_back(path);
        if (!SaveBitmapByMime(bitmap, path, request.extension)) {
            Fail(kSaveFailureCode, kSaveFailed);
            run.failed = true;
            return false;
        }
        Progress(done);
    }
    return !cancel;
}

bool CPdfPageRenderer::JoinGroups(Run& run) {
    const PdfRenderRequest& request = run.request;
    const size_t groups = run.groups.size();
    for (size_t i = 0; i < groups && !cancel; ++i) {
        std::vector<RenderedPagePtr>& pages = run.groups[i];
        // Sizes in 64 bits: many pages joined can pass the int range.
        const auto across = [&](const RenderedPagePtr& p) { return request.joinHorizontally ? p->height : p->width; };
        int64_t common = 0;
        for (const RenderedPagePtr& p : pages) common = std::max<int64_t>(common, across(p));
        std::vector<int64_t> lengths;
        int64_t total = 0;
        for (const RenderedPagePtr& p : pages) {
            const int64_t length = request.joinHorizontally ? p->width : p->height;
            const int64_t scaled = across(p) == common
                                       ? length
                                       : static_cast<int64_t>(static_cast<double>(length) * common / across(p));
            lengths.push_back(std::max<int64_t>(scaled, 1));
            total += lengths.back();
        }
        const int64_t width = request.joinHorizontally ? total : common;
        const int64_t height = request.joinHorizontally ? common : total;
        const bool fits = width <= INT_MAX && height <= INT_MAX;
        std::unique_ptr<GdiBitmap> picture;
        if (fits) picture = std::make_unique<GdiBitmap>(static_cast<int>(width), static_cast<int>(height), 0, nullptr);
        if (!picture || !picture->Valid()) {
            Fail(kSaveFailureCode, kSaveFailed);
            run.failed = true;
            return false;
        }
        Gdiplus::GpGraphics* graphics = nullptr;
        bool drawn = GdipGetImageGraphicsContext(picture->Get(), &graphics) == Gdiplus::Ok;
        int64_t offset = 0;
        for (size_t n = 0; n < pages.size() && drawn && !cancel; ++n) {
            const RenderedPage& page = *pages[n];
            GdiBitmap source(page.width, page.height, page.bytesPerRow, page.pixels);
            const int length = static_cast<int>(lengths[n]);
            const int x = request.joinHorizontally ? static_cast<int>(offset) : 0;
            const int y = request.joinHorizontally ? 0 : static_cast<int>(offset);
            const int w = request.joinHorizontally ? length : static_cast<int>(common);
            const int h = request.joinHorizontally ? static_cast<int>(common) : length;
            drawn = source.Valid() &&
                    picture->Track(GdipDrawImageRectRectI(graphics, source.Get(), x, y, w, h, 0, 0, page.width,
                                                          page.height, Gdiplus::UnitPixel, nullptr, nullptr,
                                                          nullptr)) == Gdiplus::Ok;
            offset += lengths[n];
            // Drawn pages are not needed again: the joined picture and all pages together
            // would double the peak memory. The heap keeps freed pages unless asked to give
            // them back.
            pages[n].reset();
            malloc_trim(0);
        }
        if (graphics) GdipDeleteGraphics(graphics);
        // The pages are joined (or will not be): let go of them before encoding.
        pages.clear();
        if (!drawn) {
            // Saving a half-drawn picture would count the file as converted.
            Fail(kSaveFailureCode, kSaveFailed);
            run.failed = true;
            return false;
        }
        if (cancel) return false;
        picture->SetResolution(request.dpi);
        const std::wstring path = MakeUniqueFilePath(SStringW(request.outputFolder),
                                                     SStringW(LongPictureName(request, i, groups)),
                                                     SStringW(request.extension))
                                      .str();
        if (!path.empty()) run.outputs.push_back(path);
        if (!SaveBitmapByMime(*picture, path, request.extension)) {
            Fail(kSaveFailureCode, kSaveFailed);
            run.failed = true;
            return false;
        }
        Progress(50.0 + 50.0 * static_cast<double>(i + 1) / static_cast<double>(groups));
    }
    return !cancel;
}

void CPdfPageRenderer::Fail(int code, const wchar_t* message) {
    if (onError) onError(code, message, std::wstring());
}

void CPdfPageRenderer::Progress(double percent) {
    if (onProgress) onProgress(percent);
}
