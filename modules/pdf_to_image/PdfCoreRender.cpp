#include "PdfCoreRender.h"

#include <PDFDoc.h>
#include <SplashOutputDev.h>
#include <splash/SplashBitmap.h>

#include <poppler/cpp/poppler-page-renderer.h>

#include <new>

#include "CPdfPageRenderer.h"

PdfCoreDocument::PdfCoreDocument(const std::string& fileName) {
    // Opened as poppler::document::load_from_file opens it: read from the file as pages need it.
    m_doc = std::make_unique<PDFDoc>(std::make_unique<GooString>(fileName), GooString(""), GooString(""));
}

// The device goes before the document its fonts were loaded from.
PdfCoreDocument::~PdfCoreDocument() { m_device.reset(); }

bool PdfCoreDocument::Valid() const { return m_doc && m_doc->isOk(); }

namespace {

SplashColorMode ModeFor(Gdiplus::encode::Layout layout) {
    if (layout == Gdiplus::encode::Layout::kRgb) return splashModeRGB8;
    if (layout == Gdiplus::encode::Layout::kBgr) return splashModeBGR8;
    return splashModeXBGR8;
}

}  // namespace

RenderedPage* PdfCoreDocument::Draw(int index, int dpi, int width, int height, unsigned int hints,
                                    Gdiplus::encode::Layout layout) {
    if (!Valid() || index < 0 || index >= m_doc->getNumPages() || width < 1 || height < 1) return nullptr;
    if (!m_device || hints != m_hints || layout != m_layout) {
        m_device.reset();
        // White paper, rows padded to 4 bytes, top-down, default thin lines: the
        // page_renderer's settings. The font settings take effect at startDoc.
        SplashColor paper = {0xff, 0xff, 0xff};
        auto device = std::make_unique<SplashOutputDev>(ModeFor(layout), 4, false, paper, true, splashThinLineDefault);
        device->setFontAntialias((hints & poppler::page_renderer::text_antialiasing) != 0);
        device->setVectorAntialias((hints & poppler::page_renderer::antialiasing) != 0);
        device->setFreeTypeHinting((hints & poppler::page_renderer::text_hinting) != 0, false);
        device->startDoc(m_doc.get());
        m_device = std::move(device);
        m_hints = hints;
        m_layout = layout;
    }
    // The whole page as a slice of the given size: poppler would round the sides instead. The
    // document's own cross-reference table, as pdftoppm draws: page_renderer draws on a copy,
    // which parses every object of the page again (its fonts too) for each page. Only one
    // thread draws from this document.
    m_doc->displayPageSlice(m_device.get(), index + 1, dpi, dpi, 0, false, true, false, 0, 0, width, height,
                            nullptr, nullptr, nullptr, nullptr, false);
    SplashBitmap* bitmap = m_device->getBitmap();
    if (!bitmap || !bitmap->getDataPtr() || bitmap->getWidth() <= 0 || bitmap->getHeight() <= 0) return nullptr;
    auto* page = new (std::nothrow) RenderedPage;
    if (!page) return nullptr;
    page->width = bitmap->getWidth();
    page->height = bitmap->getHeight();
    page->bytesPerRow = bitmap->getRowSize();
    page->pixels = bitmap->getDataPtr();
    page->layout = layout;
    return page;
}
