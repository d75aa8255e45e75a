#pragma once
// Pages drawn by poppler's core with the settings poppler-cpp's page_renderer uses, so the
// pixels are the same, but on one drawing device for the whole document, as pdftoppm draws:
// its fonts and glyphs stay loaded from page to page, and a page the size of the last one is
// drawn on the same surface. page_renderer makes a device, loads the fonts and allocates a
// fresh surface for every page, then returns a copy of that surface.

#include <atomic>
#include <memory>
#include <string>

#include "GdiPlusEncode.h"

class PDFDoc;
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

private:
    std::unique_ptr<PDFDoc> m_doc;
    // Made by the first Draw, again when the hints or the layout change.
    std::unique_ptr<StoppableSplashOutputDev> m_device;
    unsigned int m_hints = 0;
    Gdiplus::encode::Layout m_layout = Gdiplus::encode::Layout::kBgra;
};
