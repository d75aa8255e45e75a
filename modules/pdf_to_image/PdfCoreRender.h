#pragma once
// Pages drawn by poppler's core with the settings poppler-cpp's page_renderer uses, so the
// pixels are the same, but on one drawing device for the whole document, as pdftoppm draws:
// its fonts and glyphs stay loaded from page to page, and a page the size of the last one is
// drawn on the same surface. page_renderer makes a device, loads the fonts and allocates a
// fresh surface for every page, then returns a copy of that surface.

#include <memory>

class PDFDoc;
class SplashOutputDev;
struct RenderedPage;

class PdfCoreDocument {
public:
    // `bytes` must outlive this. poppler's global settings must be set up, as they are while a
    // poppler::document lives. Valid() is false when poppler cannot open the bytes.
    PdfCoreDocument(const char* bytes, int length);
    ~PdfCoreDocument();
    PdfCoreDocument(const PdfCoreDocument&) = delete;
    PdfCoreDocument& operator=(const PdfCoreDocument&) = delete;

    bool Valid() const;
    // Page `index` (0-based) whole at `dpi`, unturned, drawn as page_renderer::render_page draws
    // it with `hints` (poppler::page_renderer's render hints); null on failure. The pixels are
    // the device's surface: they stay valid until the next Draw or the end of this document.
    // Not thread-safe, as poppler's rendering is not.
    RenderedPage* Draw(int index, int dpi, unsigned int hints);

private:
    std::unique_ptr<PDFDoc> m_doc;
    std::unique_ptr<SplashOutputDev> m_device;  // made by the first Draw, again when the hints change
    unsigned int m_hints = 0;
};
