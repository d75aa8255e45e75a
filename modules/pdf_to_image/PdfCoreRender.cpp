#include "PdfCoreRender.h"

#include <GfxState.h>
#include <PDFDoc.h>
#include <Page.h>
#include <SplashOutputDev.h>
#include <splash/Splash.h>
#include <splash/SplashBitmap.h>

#include <poppler/cpp/poppler-page-renderer.h>

#include <algorithm>
#include <functional>
#include <new>
#include <vector>

#include "BandImage.h"
#include "CPdfPageRenderer.h"
#include "PageContentScan.h"
#include "PagePictureHold.h"
#include "PictureBound.h"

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
    // A decoder of the page stated more than its picture may take (PictureBound): the page is left
    // as at a stop, and is not to be used. Told for the page being drawn.
    bool Refused() const { return picturebound::Refused() || (m_hold && m_hold->Refused()); }
    bool Ended() const { return Stopped() || Refused(); }
    static bool AbortCheck(void* device) { return static_cast<StoppableSplashOutputDev*>(device)->Ended(); }

    bool checkPageSlice(Page*, double, double, int, bool, bool, int, int, int, int, bool, bool (*)(void*), void*,
                        bool (*)(Annot*, void*), void*) override {
        return !Ended();
    }

    // Called before every fill and stroke (tests count the operations drawn).
    void SetOperationHook(std::function<void()> hook) { m_onOperation = std::move(hook); }
    void stroke(GfxState* state) override {
        if (m_onOperation) m_onOperation();
        SplashOutputDev::stroke(state);
    }
    void fill(GfxState* state) override {
        if (m_onOperation) m_onOperation();
        SplashOutputDev::fill(state);
    }
    void eoFill(GfxState* state) override {
        if (m_onOperation) m_onOperation();
        SplashOutputDev::eoFill(state);
    }

    // Bands: each slice of the page is drawn with the whole page's transform moved up by the
    // band's top, a whole number of rows (poppler's own transform for a slice is computed
    // anew and can differ in the last bits, which moves a picture's edge by a row), and its
    // pictures through BandImage, which enlarges only the band's rows of each.
    void BeginBands(const double* pageCtm, SplashColorMode mode, XRef* xref) {
        for (int i = 0; i < 6; ++i) m_pageCtm[i] = pageCtm[i];
        m_mode = mode;
        m_xref = xref;
        m_banded = true;
        m_top = 0;
    }
    void SetBandTop(int top) { m_top = top; }
    void EndBands() {
        m_banded = false;
        m_pictures.clear();
        m_places.clear();
        m_bandRows.reset();
    }
    void startPage(int pageNum, GfxState* state, XRef* xref) override {
        if (m_banded && state) {
            state->setCTM(m_pageCtm[0], m_pageCtm[1], m_pageCtm[2], m_pageCtm[3], m_pageCtm[4], m_pageCtm[5] - m_top);
            m_picture = 0;
        }
        SplashOutputDev::startPage(pageNum, state, xref);
        if (const SplashBitmap* surface = getBitmap()) picturebound::SurfaceIs(surface->getWidth(), surface->getHeight());
    }

    // The page's held pictures (may be null): a band's picture reads its own from them.
    void SetHold(PagePictureHold* hold) { m_hold = hold; }

    // Each picture is drawn inside its bound: its decoders may state no more than its dictionary,
    // and no block it takes may be larger than it can need. A page refused or stopped draws no
    // further picture (an inline one's data is still read past).
    void drawImageMask(GfxState* state, Object* ref, Stream* str, int width, int height, bool invert,
                       bool interpolate, bool inlineImg) override {
        const picturebound::Picture bound(state, str, width, height);
        if (Ended()) return OutputDev::drawImageMask(state, ref, str, width, height, invert, interpolate, inlineImg);
        SplashOutputDev::drawImageMask(state, ref, str, width, height, invert, interpolate, inlineImg);
    }
    // An image mask filled with a pattern is drawn as the page's soft mask, then the pattern.
    void setSoftMaskFromImageMask(GfxState* state, Object* ref, Stream* str, int width, int height, bool invert,
                                  bool inlineImg, double* baseMatrix) override {
        const picturebound::Picture bound(state, str, width, height);
        SplashOutputDev::setSoftMaskFromImageMask(state, ref, str, width, height, invert, inlineImg, baseMatrix);
    }
    void drawImage(GfxState* state, Object* ref, Stream* str, int width, int height, GfxImageColorMap* colorMap,
                   bool interpolate, const int* maskColors, bool inlineImg) override {
        const picturebound::Picture bound(state, str, width, height);
        if (Ended()) {
            return OutputDev::drawImage(state, ref, str, width, height, colorMap, interpolate, maskColors, inlineImg);
        }
        // A held picture's stream gives each reading its own, apart from its BandImages' readings.
        if (m_banded && DrawBandPicture(state, ref, width, height, colorMap, interpolate)) return;
        SplashOutputDev::drawImage(state, ref, str, width, height, colorMap, interpolate, maskColors, inlineImg);
    }
    void drawMaskedImage(GfxState* state, Object* ref, Stream* str, int width, int height, GfxImageColorMap* colorMap,
                         bool interpolate, Stream* maskStr, int maskWidth, int maskHeight, bool maskInvert,
                         bool maskInterpolate) override {
        const picturebound::Picture bound(state, str, width, height, maskStr, maskWidth, maskHeight);
        // Splash holds a one-bit mask of the picture's size, or, for a mask larger than the
        // picture, the mask whole at eight bits.
        const bool softly = maskWidth > width || maskHeight > height;
        if (Ended() || !picturebound::MaskFits(width, height, 1) ||
            (softly && !picturebound::MaskFits(maskWidth, maskHeight, 8))) {
            return;
        }
        SplashOutputDev::drawMaskedImage(state, ref, str, width, height, colorMap, interpolate, maskStr, maskWidth,
                                         maskHeight, maskInvert, maskInterpolate);
    }
    void drawSoftMaskedImage(GfxState* state, Object* ref, Stream* str, int width, int height,
                             GfxImageColorMap* colorMap, bool interpolate, Stream* maskStr, int maskWidth,
                             int maskHeight, GfxImageColorMap* maskColorMap, bool maskInterpolate) override {
        const picturebound::Picture bound(state, str, width, height, maskStr, maskWidth, maskHeight);
        // Splash holds the soft mask whole at eight bits.
        if (Ended() || !picturebound::MaskFits(maskWidth, maskHeight, 8)) return;
        SplashOutputDev::drawSoftMaskedImage(state, ref, str, width, height, colorMap, interpolate, maskStr,
                                             maskWidth, maskHeight, maskColorMap, maskInterpolate);
    }

private:
    // The picture `ref` for one reader of its own.
    Object Picture(const Object& ref) { return m_hold ? m_hold->Open(ref, m_xref) : ref.fetch(m_xref); }

    // The band's rows of the page's next picture; false when it is not one BandImage draws.
    bool DrawBandPicture(GfxState* state, Object* ref, int width, int height, GfxImageColorMap* colorMap,
                         bool interpolate) {
        PageContentScan::Placement at;
        if (!ref || !colorMap) return false;
        if (!PageContentScan::UprightPlacement(state->getCTM(), at)) {
            return DrawTurnedBandPicture(state, ref, width, height, colorMap, interpolate);
        }
        const size_t index = m_picture++;
        // Every band meets the page's pictures in the same order. Each keeps the place the first
        // band gave it, on the whole page's own transform: a band's moved transform can round
        // an edge that falls on a row's boundary to the row before.
        if (index == m_pictures.size()) {
            m_pictures.push_back(BandImage::Open(Picture(*ref), width, height, *colorMap, m_mode, interpolate,
                                                 at.scaledWidth, at.scaledHeight));
            m_places.push_back({at.x0, at.y0 + m_top, at.scaledWidth, at.scaledHeight});
        }
        BandImage* picture = index < m_pictures.size() ? m_pictures[index].get() : nullptr;
        if (!picture || picture->Turned().scaledWidth != 0 || index >= m_places.size()) return false;
        at = m_places[index];
        at.y0 -= m_top;
        SplashBitmap* band = getBitmap();
        const int first = std::max(0, -at.y0);
        const int last = std::min(at.scaledHeight, band->getHeight() - at.y0);
        if (first >= last) return true;
        // Splash's own blit: the page's clip and paint rules as for the whole picture.
        BlitInSteps(first, last, at.scaledWidth, at.x0, at.y0,
                    [picture](int from, int to, SplashBitmap& rows) { picture->Rows(from, to, rows); });
        return true;
    }

    // Rows [first, last) of a picture made by `make` and blitted at (x, y + row), a few dozen at
    // a time: an ICC picture's colours cost a second for a band, and a stop is looked at between
    // the steps (the page is left then, as at a drawing operation).
    void BlitInSteps(int first, int last, int width, int x, int y,
                     const std::function<void(int, int, SplashBitmap&)>& make) {
        constexpr int kStepRows = 64;
        for (int from = first; from < last && !Ended(); from += kStepRows) {
            const int to = std::min(last, from + kStepRows);
            if (!m_bandRows || m_bandRows->getWidth() != width || m_bandRows->getHeight() != to - from) {
                m_bandRows.reset();
                m_bandRows = std::make_unique<SplashBitmap>(width, to - from, 1, m_mode, false, true);
            }
            make(from, to, *m_bandRows);
            getSplash()->blitImage(m_bandRows.get(), false, x, y + from);
        }
    }

    // A picture turned with the page: its place is taken from the first band, drawn with the
    // whole page's own transform, so every band maps its pixels as the whole page does.
    bool DrawTurnedBandPicture(GfxState* state, Object* ref, int width, int height, GfxImageColorMap* colorMap,
                               bool interpolate) {
        const size_t index = m_picture++;
        if (index == m_pictures.size()) {
            PageContentScan::Turned turned;
            if (m_top != 0 || !PageContentScan::TurnedPlacement(state->getCTM(), turned)) return false;
            m_pictures.push_back(BandImage::OpenTurned(Picture(*ref), width, height, *colorMap, m_mode, interpolate,
                                                       turned, m_stop));
            m_places.emplace_back();  // kept in its BandImage
            // Stopped while its samples were read, or refused: the page is left.
            if (Ended()) return true;
        }
        BandImage* picture = index < m_pictures.size() ? m_pictures[index].get() : nullptr;
        if (!picture || picture->Turned().scaledWidth == 0) return false;
        const PageContentScan::Turned& at = picture->Turned();
        SplashBitmap* band = getBitmap();
        const int first = std::max(at.y0, m_top);
        const int last = std::min(at.y1 + 1, m_top + band->getHeight());
        if (first >= last) return true;
        BlitInSteps(first, last, at.x1 - at.x0, at.x0, -m_top,
                    [picture](int from, int to, SplashBitmap& rows) { picture->TurnedRows(from, to, rows); });
        return true;
    }

    const std::atomic<bool>* m_stop = nullptr;
    PagePictureHold* m_hold = nullptr;
    std::function<void()> m_onOperation;
    bool m_banded = false;
    double m_pageCtm[6] = {};
    int m_top = 0;
    SplashColorMode m_mode = splashModeRGB8;
    XRef* m_xref = nullptr;
    size_t m_picture = 0;  // the band's next picture
    std::vector<std::unique_ptr<BandImage>> m_pictures;
    std::vector<PageContentScan::Placement> m_places;  // each upright picture's place on the whole page
    std::unique_ptr<SplashBitmap> m_bandRows;  // the band's rows of a picture, reused band to band
};

PdfCoreDocument::PdfCoreDocument(const std::string& fileName) {
    // Opened as poppler::document::load_from_file opens it: read from the file as pages need it.
    m_doc = std::make_unique<PDFDoc>(std::make_unique<GooString>(fileName), GooString(""), GooString(""));
    m_hold = std::make_unique<PagePictureHold>();
}

void PdfCoreDocument::SetPictureBudgetForTesting(size_t bytes) {
    m_hold->ReleaseAll();
    m_hold = std::make_unique<PagePictureHold>(bytes);
    if (m_device) m_device->SetHold(m_hold.get());
}

size_t PdfCoreDocument::MostPictureBytesKeptForTesting() const { return m_hold->MostKept(); }

size_t PdfCoreDocument::PicturesDecodedForTesting() const { return m_hold->Decodes(); }

// The device goes before the document its fonts were loaded from, and the held pictures before
// the table they stand in.
PdfCoreDocument::~PdfCoreDocument() {
    m_device.reset();
    m_hold->ReleaseAll();
}

bool PdfCoreDocument::Valid() const { return m_doc && m_doc->isOk(); }

bool PdfCoreDocument::CropBox(int index, poppler::rectf& box, bool& turned) {
    if (!Valid() || index < 0 || index >= m_doc->getNumPages()) return false;
    Page* page = m_doc->getPage(index + 1);
    if (!page) return false;
    const PDFRectangle* crop = page->getCropBox();
    // poppler-cpp's own arithmetic: the sides are the same to the last bit.
    box = poppler::rectf(crop->x1, crop->y1, crop->x2 - crop->x1, crop->y2 - crop->y1);
    turned = page->getRotate() == 90 || page->getRotate() == 270;
    return true;
}

namespace {

// Lets go of what the held pictures decoded when a drawing ends, however it ends; nothing when
// `hold` is null. They stay held for the next page that names them.
struct EndPageAtEnd {
    PagePictureHold* hold;
    ~EndPageAtEnd() {
        if (!hold) return;
        hold->EndPage();
        hold->SetStop(nullptr);
    }
};

// Holds the pictures of the page and of its annotations' appearances, which are drawn with it.
void HoldPagePictures(PagePictureHold& hold, Page* page, XRef* xref) {
    // Each appearance's resources, kept while the hold looks through them.
    std::vector<Object> appearanceResources;
    const Object annots = page->getAnnotsObject(xref);
    for (int i = 0; annots.isArray() && i < annots.arrayGetLength(); ++i) {
        const Object annot = annots.arrayGet(i);
        const Object appearances = annot.isDict() ? annot.dictLookup("AP") : Object(objNull);
        const Object normal = appearances.isDict() ? appearances.dictLookup("N") : Object(objNull);
        // One appearance, or one for each of the annotation's states.
        std::vector<Object> forms;
        if (normal.isStream()) forms.push_back(normal.copy());
        for (int j = 0; normal.isDict() && j < normal.dictGetLength(); ++j) forms.push_back(normal.dictGetVal(j));
        for (const Object& form : forms) {
            if (!form.isStream()) continue;
            Object resources = form.streamGetDict()->lookup("Resources");
            if (resources.isDict()) appearanceResources.push_back(std::move(resources));
        }
    }
    std::vector<Dict*> also;
    for (const Object& resources : appearanceResources) also.push_back(resources.getDict());
    hold.Hold(xref, page->getResourceDict(), also);
}

// Not clipped to the crop box, as pdftoppm draws a page: the surface is the crop box rounded up
// to whole pixels, and a clip at its fractional edge would blend the partly covered last column
// or row with the paper where pdftoppm draws it whole.
constexpr bool kClipToCropBox = false;

SplashColorMode ModeFor(Gdiplus::encode::Layout layout) {
    if (layout == Gdiplus::encode::Layout::kRgb) return splashModeRGB8;
    if (layout == Gdiplus::encode::Layout::kBgr) return splashModeBGR8;
    return splashModeXBGR8;
}

}  // namespace

void PdfCoreDocument::SetOperationHookForTesting(std::function<void()> hook) {
    m_operationHook = std::move(hook);
    if (m_device) m_device->SetOperationHook(m_operationHook);
}

bool PdfCoreDocument::PrepareDevice(int index, int width, int height, unsigned int hints,
                                    Gdiplus::encode::Layout layout) {
    if (!Valid() || index < 0 || index >= m_doc->getNumPages() || width < 1 || height < 1) return false;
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
        device->SetOperationHook(m_operationHook);
        device->SetHold(m_hold.get());
        device->startDoc(m_doc.get());
        m_device = std::move(device);
        m_hints = hints;
        m_layout = layout;
    }
    return true;
}

RenderedPage* PdfCoreDocument::PageOfSurface() {
    SplashBitmap* bitmap = m_device->getBitmap();
    if (!bitmap || !bitmap->getDataPtr() || bitmap->getWidth() <= 0 || bitmap->getHeight() <= 0) return nullptr;
    auto* page = new (std::nothrow) RenderedPage;
    if (!page) return nullptr;
    page->width = bitmap->getWidth();
    page->height = bitmap->getHeight();
    page->bytesPerRow = bitmap->getRowSize();
    page->pixels = bitmap->getDataPtr();
    page->layout = m_layout;
    return page;
}

RenderedPage* PdfCoreDocument::Draw(int index, int dpi, int width, int height, unsigned int hints,
                                    Gdiplus::encode::Layout layout, const std::atomic<bool>* stop) {
    // What DrawInBands held for this page serves its drawing; nothing decoded is kept after it.
    const bool held = index == m_heldPage;
    m_heldPage = -1;
    m_refused = false;
    const picturebound::Drawing drawing;
    const EndPageAtEnd end{m_hold.get()};
    if (!PrepareDevice(index, width, height, hints, layout)) return nullptr;
    // Held for this drawing, each JPEG 2000 picture is decoded from the file's bytes without a
    // whole copy of them beside the decoder.
    Page* page = held ? nullptr : m_doc->getPage(index + 1);
    if (page) HoldPagePictures(*m_hold, page, m_doc->getXRef());
    // The whole page as a slice of the given size: poppler would round the sides instead. The
    // document's own cross-reference table, as pdftoppm draws: page_renderer draws on a copy,
    // which parses every object of the page again (its fonts too) for each page. Only one
    // thread draws from this document.
    m_device->SetStop(stop);
    m_hold->SetStop(stop);
    m_doc->displayPageSlice(m_device.get(), index + 1, dpi, dpi, 0, false, kClipToCropBox, false, 0, 0, width, height,
                            &StoppableSplashOutputDev::AbortCheck, m_device.get(), nullptr, nullptr, false);
    m_refused = m_device->Refused();
    if (m_device->Ended()) {
        // A half-drawn page is never used: its surface goes back at once, not with the document.
        m_device.reset();
        return nullptr;
    }
    return PageOfSurface();
}

PdfCoreDocument::Bands PdfCoreDocument::DrawInBands(int index, int dpi, int width, int height, unsigned int hints,
                                                    Gdiplus::encode::Layout layout, const std::atomic<bool>* stop,
                                                    int bandRows,
                                                    const std::function<bool(const RenderedPage&, int)>& use) {
    m_refused = false;
    if (bandRows < 1 || !PrepareDevice(index, width, height, hints, layout)) return Bands::kFailed;
    Page* page = m_doc->getPage(index + 1);
    if (!page) return Bands::kFailed;
    const picturebound::Drawing drawing;
    m_hold->SetStop(stop);
    // The page is gone through more than once: its JPEG 2000 pictures are held from the look to
    // the last band, or to the page drawn whole, so each is decoded once on the page.
    HoldPagePictures(*m_hold, page, m_doc->getXRef());
    m_heldPage = index;
    EndPageAtEnd release{m_hold.get()};
    // A held picture refused on an earlier page.
    m_refused = m_hold->Refused();
    if (m_refused) return Bands::kFailed;
    // Only a page of enlarged pictures is drawn in bands: anything else is drawn whole.
    PageContentScan scan;
    m_doc->displayPageSlice(&scan, index + 1, dpi, dpi, 0, false, kClipToCropBox, false, 0, 0, width, height, nullptr, nullptr,
                            nullptr, nullptr, false);
    for (const Ref ref : m_hold->Held()) {
        const int times = scan.TimesDrawn(ref);
        if (times == 0) m_hold->Release(ref);
        m_hold->ExpectReads(ref, times);
    }
    // A decoder the look reached (a picture asked its colours, or its parameters) stated more
    // than its picture may take.
    m_refused = m_hold->Refused() || picturebound::Refused();
    if (m_refused) return Bands::kFailed;
    if (!scan.OnlyBandPictures()) {
        release.hold = nullptr;
        return Bands::kWhole;
    }
    // The transform of the whole page, as poppler makes it for a slice the size of the page.
    PDFRectangle box;
    bool crop = true;
    const int rotate = page->getRotate();
    page->makeBox(dpi, dpi, rotate, false, true, 0, 0, width, height, &box, &crop);
    const GfxState whole(dpi, dpi, &box, rotate, true);
    m_device->SetStop(stop);
    m_device->BeginBands(whole.getCTM(), ModeFor(layout), m_doc->getXRef());
    Bands outcome = Bands::kDrawn;
    for (int top = 0; top < height && outcome == Bands::kDrawn; top += bandRows) {
        const int rows = std::min(bandRows, height - top);
        m_device->SetBandTop(top);
        // The stop is looked at before each band and between its drawing operations.
        m_doc->displayPageSlice(m_device.get(), index + 1, dpi, dpi, 0, false, kClipToCropBox, false, 0, top, width, rows,
                                &StoppableSplashOutputDev::AbortCheck, m_device.get(), nullptr, nullptr, false);
        if (m_device->Refused()) {
            m_refused = true;
            outcome = Bands::kFailed;
            break;
        }
        if (m_device->Stopped()) {
            outcome = Bands::kStopped;
            break;
        }
        std::unique_ptr<RenderedPage> band(PageOfSurface());
        if (!band || band->width != width || band->height != rows || !use(*band, top)) outcome = Bands::kFailed;
    }
    m_device->EndBands();
    // A stopped or refused page's band goes back at once, not with the document.
    if (outcome == Bands::kStopped || m_refused) m_device.reset();
    return outcome;
}
