#pragma once
// Pages drawn by poppler's core with the settings poppler-cpp's page_renderer uses, so the
// pixels are the same, but on one drawing device for the whole document, as pdftoppm draws:
// its fonts and glyphs stay loaded from page to page, and a page the size of the last one is
// drawn on the same surface. page_renderer makes a device, loads the fonts and allocates a
// fresh surface for every page, then returns a copy of that surface.

#include <atomic>
#include <cstddef>
#include <functional>
#include <memory>
#include <string>

#include <poppler/cpp/poppler-rectangle.h>

#include "GdiPlusEncode.h"

class PDFDoc;
class PagePictureHold;
class StoppableSplashOutputDev;
struct RenderedPage;

class PdfCoreDocument {
public:
    // poppler's global settings must be set up, as they are while a poppler::document lives.
    // The file is read as pages are drawn, not held. Valid() is false when poppler cannot open it.
    explicit PdfCoreDocument(const std::string& fileName);
    ~PdfCoreDocument();
    PdfCoreDocument(const PdfCoreDocument&) = delete;
    PdfCoreDocument& operator=(const PdfCoreDocument&) = delete;

    bool Valid() const;
    // Page `index`'s (0-based) crop box as poppler-cpp's page_rect(crop_box) gives it, and
    // whether the page is turned a quarter (poppler-cpp's landscape or seascape); false when
    // there is no such page. Asked here, a poppler-cpp document of the same file never loads
    // its pages, each of which would hold its resources parsed once more.
    bool CropBox(int index, poppler::rectf& box, bool& turned);
    // Page `index` (0-based) whole at `dpi` on a width x height picture (its crop box's size in
    // pixels, rounded up: a partly covered last row or column is kept), unturned, drawn as
    // page_renderer::render_page draws it with `hints` (poppler::page_renderer's render hints),
    // in `layout`; null on failure. Three-byte layouts are drawn as such (no fourth byte to
    // fill and clear): the same colours, a quarter less memory. The pixels are the device's
    // surface: they stay valid until the next Draw or the end of this document.
    // Once `stop` (may be null) is set the page is abandoned, between two of its drawing
    // operations, and Draw returns null: no operation starts after it, though one under way
    // (a single image is one) ends first.
    // Not thread-safe, as poppler's rendering is not.
    RenderedPage* Draw(int index, int dpi, int width, int height, unsigned int hints,
                       Gdiplus::encode::Layout layout = Gdiplus::encode::Layout::kBgra,
                       const std::atomic<bool>* stop = nullptr);

    enum class Bands {
        kWhole,    // the page is not one to draw in bands: nothing was drawn
        kDrawn,    // every band went to `use`
        kStopped,  // the stop came: the page was left between or within bands
        kFailed,   // poppler failed, or `use` refused a band
    };
    // Page `index` as Draw draws it, but band by band, top to bottom, each of `bandRows` rows
    // (the last of what is left), when the page is made of enlarged pictures only, upright or
    // turned by quarters (a photo album's or a scan's page): each band holds the same pixels
    // as those rows of the whole page, and `use` gets it with its top row before the next is
    // drawn (the band is valid until then); only one band's surface is held. Any other page is
    // kWhole: its vector, text and transparency drawing is only known to match when drawn
    // whole. The stop is looked at before each band, between its drawing operations and every
    // 64 rows of a picture.
    Bands DrawInBands(int index, int dpi, int width, int height, unsigned int hints, Gdiplus::encode::Layout layout,
                      const std::atomic<bool>* stop, int bandRows,
                      const std::function<bool(const RenderedPage& band, int top)>& use);

    // The last Draw or DrawInBands failed because a decoder of a picture the page reaches, by any
    // path, stated more than the picture may take (PictureBound): it was not decoded, and the page
    // was left at once.
    bool PictureRefused() const { return m_refused; }

    // Tests: the decoded pictures a page may keep at once (PagePictureHold's budget), and the
    // most it has kept at once.
    void SetPictureBudgetForTesting(size_t bytes);
    size_t MostPictureBytesKeptForTesting() const;
    // Tests: the held pictures' readings JpxSamples decoded.
    size_t PicturesDecodedForTesting() const;
    // Tests: called before every fill and stroke drawn.
    void SetOperationHookForTesting(std::function<void()> hook);

private:
    // The device for these settings; false for a page that does not exist or no size.
    bool PrepareDevice(int index, int width, int height, unsigned int hints, Gdiplus::encode::Layout layout);
    // The device's surface as a page; null when there is none.
    RenderedPage* PageOfSurface();

    std::unique_ptr<PDFDoc> m_doc;
    // The JPEG 2000 pictures of the page being drawn: of page m_heldPage from DrawInBands's look
    // through it to its last band or its whole drawing, else for one whole drawing; held on for
    // the next page, which often names the same.
    std::unique_ptr<PagePictureHold> m_hold;
    int m_heldPage = -1;
    bool m_refused = false;
    std::function<void()> m_operationHook;
    // Made by the first Draw, again when the hints or the layout change.
    std::unique_ptr<StoppableSplashOutputDev> m_device;
    unsigned int m_hints = 0;
    Gdiplus::encode::Layout m_layout = Gdiplus::encode::Layout::kBgra;
};
