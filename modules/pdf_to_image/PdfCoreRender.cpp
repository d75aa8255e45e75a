#include "PdfCoreRender.h"

#include <PDFDoc.h>
#include <SplashOutputDev.h>
#include <splash/SplashBitmap.h>

#include <poppler/cpp/poppler-page-renderer.h>

#include <new>

#include "CPdfPageRenderer.h"

// poppler's device, but one that can be told to stop: poppler asks `AbortCheck` between the
// page's drawing operations, and an image is the longest single operation, so one that comes
// after the stop is skipped (as the base device skips it: an inline image's data is still read
// past) and a page that was not begun is not begun, which spares clearing its whole surface.
class StoppableSplashOutputDev : public SplashOutputDev {
public:
    using SplashOutputDev::SplashOutputDev;

    // `stop` may be null: never stopped.
    void SetStop(const std::atomic<bool>* stop) { m_stop = stop; }
    bool Stopped() const { return m_stop && m_stop->load(); }
    static bool AbortCheck(void* device) { return static_cast<StoppableSplashOutputDev*>(device)->Stopped(); }

    bool checkPageSlice(Page*, double, double, int, bool, bool, int, int, int, int, bool, bool (*)(void*), void*,
                        bool (*)(Annot*, void*), void*) override {
        return !Stopped();
    }
    void drawImageMask(GfxState* state, Object* ref, Stream* str, int width, int height, bool invert,
                       bool interpolate, bool inlineImg) override {
        if (Stopped()) return OutputDev::drawImageMask(state, ref, str, width, height, invert, interpolate, inlineImg);
        SplashOutputDev::drawImageMask(state, ref, str, width, height, invert, interpolate, inlineImg);
    }
    void drawImage(GfxState* state, Object* ref, Stream* str, int width, int height, GfxImageColorMap* colorMap,
                   bool interpolate, const int* maskColors, bool inlineImg) override {
        if (Stopped()) {
            return OutputDev::drawImage(state, ref, str, width, height, colorMap, interpolate, maskColors, inlineImg);
        }
        SplashOutputDev::drawImage(state, ref, str, width, height, colorMap, interpolate, maskColors, inlineImg);
    }
    void drawMaskedImage(GfxState* state, Object* ref, Stream* str, int width, int height, GfxImageColorMap* colorMap,
                         bool interpolate, Stream* maskStr, int maskWidth, int maskHeight, bool maskInvert,
                         bool maskInterpolate) override {
        if (Stopped()) return;
        SplashOutputDev::drawMaskedImage(state, ref, str, width, height, colorMap, interpolate, maskStr, maskWidth,
                                         maskHeight, maskInvert, maskInterpolate);
    }
    void drawSoftMaskedImage(GfxState* state, Object* ref, Stream* str, int width, int height,
                             GfxImageColorMap* colorMap, bool interpolate, Stream* maskStr, int maskWidth,
                             int maskHeight, GfxImageColorMap* maskColorMap, bool maskInterpolate) override {
        if (Stopped()) return;
        SplashOutputDev::drawSoftMaskedImage(state, ref, str, width, height, colorMap, interpolate, maskStr,
                                             maskWidth, maskHeight, maskColorMap, maskInterpolate);
    }

private:
    const std::atomic<bool>* m_stop = nullptr;
};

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
                                    Gdiplus::encode::Layout layout, const std::atomic<bool>* stop) {
    if (!Valid() || index < 0 || index >= m_doc->getNumPages() || width < 1 || height < 1) return nullptr;
    if (!m_device || hints != m_hints || layout != m_layout) {
        m_device.reset();
        // White paper, rows padded to 4 bytes, top-down, default thin lines: the
        // page_renderer's settings. The font settings take effect at startDoc.
        SplashColor paper = {0xff, 0xff, 0xff};
        auto device =
            std::make_unique<StoppableSplashOutputDev>(ModeFor(layout), 4, false, paper, true, splashThinLineDefault);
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
    m_device->SetStop(stop);
    m_doc->displayPageSlice(m_device.get(), index + 1, dpi, dpi, 0, false, true, false, 0, 0, width, height,
                            &StoppableSplashOutputDev::AbortCheck, m_device.get(), nullptr, nullptr, false);
    if (m_device->Stopped()) {
        // A half-drawn page is never used: its surface goes back at once, not with the document.
        m_device.reset();
        return nullptr;
    }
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
