/*
 * Sorts a page's drawing calls into pictures fit for drawing in bands and everything else, and
 * paints nothing. Poppler's interpreter calls in here for each operation: drawImage tests state,
 * colours and placement, then either adds to m_pictures or sets m_other, while other content sets
 * m_other straight away. That flag is never cleared, so one unfit operation decides the whole
 * page. Picture calls also tally object references in m_drawn, whatever the verdict. Ask for the
 * verdict and the tallies only after the page has run through; the two placement functions are
 * static and keep no state.
 */
#include "PageContentScan.h"

#include <GfxState.h>
#include <Stream.h>

#include "PictureBound.h"

#include <algorithm>
#include <cmath>

// Returning true tells poppler the fill is done; on false it would draw the pattern's cell itself,
// tile by tile, through the other callbacks.
bool PageContentScan::tilingPatternFill(GfxState*, Gfx*, Catalog*, GfxTilingPattern*, const double*, int, int, int,
                                        int, double, double) {
    m_other = true;
    return true;
}

bool PageContentScan::functionShadedFill(GfxState*, GfxFunctionShading*) {
    m_other = true;
    return true;
}

// As with the other shadings, true stops poppler from breaking the shading down into plain fills.
bool PageContentScan::axialShadedFill(GfxState*, GfxAxialShading*, double, double) {
    m_other = true;
    return true;
}

bool PageContentScan::radialShadedFill(GfxState*, GfxRadialShading*, double, double) {
    m_other = true;
    return true;
}

bool PageContentScan::gouraudTriangleShadedFill(GfxState*, GfxGouraudTriangleShading*) {
    m_other = true;
    return true;
}

bool PageContentScan::patchMeshShadedFill(GfxState*, GfxPatchMeshShading*) {
    m_other = true;
    return true;
}

// The tally goes by object reference, so a picture without one is not counted. Passing `str` adds
// its masks too.
void PageContentScan::Count(const Object* ref, Stream* str) {
    if (ref && ref->isRef()) ++m_drawn[ref->getRef()];
    if (!str || !str->getDict()) return;
    for (const char* key : {"SMask", "Mask"}) {
        // Looked up unresolved, because the reference itself is the key. A Mask given as an array
        // of colour ranges is no reference and is passed over.
        const Object& mask = str->getDict()->lookupNF(key);
        if (mask.isRef()) ++m_drawn[mask.getRef()];
    }
}

int PageContentScan::TimesDrawn(Ref ref) const {
    const auto drawn = m_drawn.find(ref);
    return drawn == m_drawn.end() ? 0 : drawn->second;
}

// The base calls read an inline picture's data past, so the content after it is read right.
void PageContentScan::drawImageMask(GfxState* state, Object* ref, Stream* str, int width, int height, bool invert,
                                    bool interpolate, bool inlineImg) {
    // A named object, so it lasts until the function returns and spans the base call below.
    const picturebound::Picture bound(state, str, width, height);
    Count(ref);
    m_other = true;
    OutputDev::drawImageMask(state, ref, str, width, height, invert, interpolate, inlineImg);
}

// Masked pictures are never inline: nothing to read past. Not the base calls: they count the
// picture a second time through drawImage.
void PageContentScan::drawMaskedImage(GfxState* state, Object* ref, Stream* str, int width, int height,
                                      GfxImageColorMap*, bool, Stream* maskStr, int maskWidth, int maskHeight, bool,
                                      bool) {
    const picturebound::Picture bound(state, str, width, height, maskStr, maskWidth, maskHeight);
    Count(ref, str);
    m_other = true;
}

void PageContentScan::drawSoftMaskedImage(GfxState* state, Object* ref, Stream* str, int width, int height,
                                          GfxImageColorMap*, bool, Stream* maskStr, int maskWidth, int maskHeight,
                                          GfxImageColorMap*, bool) {
    const picturebound::Picture bound(state, str, width, height, maskStr, maskWidth, maskHeight);
    Count(ref, str);
    m_other = true;
}

// Grey and RGB, and ICC profiles over them as cameras and scanners embed (poppler enlarges a
// three-component one in its samples and turns it into colours after, as BandImage does).
bool PageContentScan::BandColours(GfxImageColorMap& colorMap) {
    // An ICC profile passes only when its alternate space agrees with the component count: three
    // over RGB or one over grey. A four-component profile fails, as does one without an alternate.
    GfxColorSpace* space = colorMap.getColorSpace();
    const GfxColorSpaceMode mode = space->getMode();
    if (mode == csDeviceRGB || mode == csDeviceGray) return true;
    if (mode != csICCBased) return false;
    GfxColorSpace* alt = static_cast<GfxICCBasedColorSpace*>(space)->getAlt();
    const int comps = colorMap.getNumPixelComps();
    return alt && ((comps == 3 && alt->getMode() == csDeviceRGB) || (comps == 1 && alt->getMode() == csDeviceGray));
}

// Example: ctm {200, 0, 0, -100, 10.5, 150} gives m4 = 10.5 and m5 = 50, so x runs from 10 to 211
// and y from 50 to 151: a placement of 201 by 101 at (10, 50).
bool PageContentScan::UprightPlacement(const double* ctm, Placement& placement) {
    for (int i = 0; i < 6; ++i) {
        if (!std::isfinite(ctm[i])) return false;
    }
    // The picture's matrix as poppler's device hands it to Splash; upright: scaling only.
    const double m0 = ctm[0];
    const double m3 = -ctm[3];
    const double m4 = ctm[2] + ctm[4];
    const double m5 = ctm[3] + ctm[5];
    if (!(m0 > 0 && m3 > 0 && ctm[1] == 0 && ctm[2] == 0)) return false;
    // Keeps the conversions to int in range: the largest sum, m0 + m4, stays within 2e9, below
    // INT_MAX.
    if (std::fabs(m4) > 1e9 || std::fabs(m5) > 1e9 || m0 > 1e9 || m3 > 1e9) return false;
    const int x0 = static_cast<int>(std::floor(m4));
    const int y0 = static_cast<int>(std::floor(m5));
    int x1 = static_cast<int>(std::floor(m0 + m4)) + 1;
    int y1 = static_cast<int>(std::floor(m3 + m5)) + 1;
    if (x0 == x1) ++x1;
    if (y0 == y1) ++y1;
    placement = {x0, y0, x1 - x0, y1 - y0};
    return true;
}

bool PageContentScan::TurnedPlacement(const double* ctm, Turned& turned) {
    for (int i = 0; i < 6; ++i) {
        if (!std::isfinite(ctm[i]) || std::fabs(ctm[i]) > 1e9) return false;
    }
    // The picture's vertical axis is flipped, v becoming 1 - v, so ctm[2] and ctm[3] change sign
    // and are added to the offsets.
    double* mat = turned.mat;
    mat[0] = ctm[0];
    mat[1] = ctm[1];
    mat[2] = -ctm[2];
    mat[3] = -ctm[3];
    mat[4] = ctm[2] + ctm[4];
    mat[5] = ctm[3] + ctm[5];
    // Zeros must be exact, so the slightest skew fails. Quarter turns pass with either sign,
    // mirrored or not; a half turn needs both scales negative.
    const bool quarter = mat[0] == 0 && mat[3] == 0 && mat[1] != 0 && mat[2] != 0;
    const bool half = mat[1] == 0 && mat[2] == 0 && mat[0] < 0 && mat[3] < 0;
    if (!quarter && !half) return false;
    // The four corners; turned by quarters they make a rectangle with its sides on the axes.
    const double vx[4] = {mat[4], mat[2] + mat[4], mat[0] + mat[2] + mat[4], mat[0] + mat[4]};
    // The corners are listed going round the rectangle, so (i + 1) & 3 and (i - 1) & 3 are corner
    // i's neighbours and (i + 2) & 3 is the opposite one. The code below relies on this order.
    const double vy[4] = {mat[5], mat[3] + mat[5], mat[1] + mat[3] + mat[5], mat[1] + mat[5]};
    int xMin = static_cast<int>(std::floor(vx[0])), xMax = xMin + 1;
    int yMin = static_cast<int>(std::floor(vy[0])), yMax = yMin + 1;
    for (int i = 1; i < 4; ++i) {
        xMin = std::min(xMin, static_cast<int>(std::floor(vx[i])));
        xMax = std::max(xMax, static_cast<int>(std::floor(vx[i])) + 1);
        yMin = std::min(yMin, static_cast<int>(std::floor(vy[i])));
        yMax = std::max(yMax, static_cast<int>(std::floor(vy[i])) + 1);
    }
    if (std::fabs(mat[0]) >= std::fabs(mat[1])) {
        turned.scaledWidth = xMax - xMin;
        turned.scaledHeight = yMax - yMin;
    } else {
        // After a quarter turn the picture's width runs down the page: a box 201 wide and 301 high
        // gives scaledWidth 301 and scaledHeight 201.
        turned.scaledWidth = yMax - yMin;
        turned.scaledHeight = xMax - xMin;
    }
    if (turned.scaledWidth <= 1 || turned.scaledHeight <= 1) return false;
    const double r00 = mat[0] / turned.scaledWidth;
    const double r01 = mat[1] / turned.scaledWidth;
    const double r10 = mat[2] / turned.scaledHeight;
    const double r11 = mat[3] / turned.scaledHeight;
    const double det = r00 * r11 - r01 * r10;
    if (std::fabs(det) < 1e-6) return false;
    // Used as u = ir00 * x + ir10 * y and v = ir01 * x + ir11 * y, with x and y taken relative to
    // the offset in mat[4] and mat[5].
    turned.ir00 = r11 / det;
    turned.ir01 = -r01 / det;
    turned.ir10 = -r10 / det;
    turned.ir11 = r00 / det;
    // The top corner and its neighbour on the same row; the sides down from them are upright,
    // so every row runs over the same columns.
    int i = 0;
    for (int j = 1; j < 4; ++j) {
        if (vy[j] < vy[i]) i = j;
    }
    if (std::fabs(vy[i] - vy[(i - 1) & 3]) <= 0.000001 && vy[(i - 1) & 3] < vy[(i + 1) & 3]) i = (i - 1) & 3;
    if (!(std::fabs(vy[i] - vy[(i + 1) & 3]) <= 0.000001)) return false;
    // a is the left end of the top side and b the right. In a half turn corners 1 and 2 are on top
    // and 2 lies further left, so a = 2 and b = 1.
    const int a = vx[i] < vx[(i + 1) & 3] ? i : (i + 1) & 3;
    const int b = vx[i] < vx[(i + 1) & 3] ? (i + 1) & 3 : i;
    turned.y0 = static_cast<int>(std::floor(vy[i]));
    turned.y1 = static_cast<int>(std::floor(vy[(i + 2) & 3]));
    if (turned.y0 == turned.y1) return false;
    // Only the left edge is clipped, at column 0; x1 and the rows are not held to the page's size.
    turned.x0 = std::max(0, static_cast<int>(std::floor(vx[a])));
    turned.x1 = static_cast<int>(std::floor(vx[b])) + 1;
    if (turned.x0 == turned.x1) return false;
    return true;
}

void PageContentScan::drawImage(GfxState* state, Object* ref, Stream* str, int width, int height,
                                GfxImageColorMap* colorMap, bool interpolate, const int* maskColors, bool inlineImg) {
    const picturebound::Picture bound(state, str, width, height);
    Count(ref);
    Placement placement;
    Function** transfer = state->getTransfer();
    // Anything that would alter the samples' colours or blend them with what lies beneath rules
    // the picture out: colour keys, opacity, blend modes, transfer functions.
    const bool plain = !inlineImg && ref && ref->isRef() && !maskColors && colorMap && colorMap->isOk() &&
                       colorMap->getBits() == 8 && state->getFillOpacity() == 1.0 &&
                       state->getBlendMode() == gfxBlendNormal && !transfer[0] && !transfer[1] && !transfer[2] &&
                       !transfer[3];
    Turned turned;
    // Equal size counts as enlarged, but both directions must reach it: a picture 400 wide placed
    // 399 wide fails, however tall it is drawn.
    const bool enlarged = (UprightPlacement(state->getCTM(), placement) && placement.scaledWidth >= width &&
                           placement.scaledHeight >= height) ||
                          (TurnedPlacement(state->getCTM(), turned) && turned.scaledWidth >= width &&
                           turned.scaledHeight >= height);
    // `plain` has to come first: it proves colorMap is not null before it is dereferenced.
    if (plain && enlarged && BandColours(*colorMap)) {
        // Counts drawings, not distinct objects: one picture drawn twice adds two towards
        // kMostPictures.
        ++m_pictures;
    } else {
        m_other = true;
    }
    OutputDev::drawImage(state, ref, str, width, height, colorMap, interpolate, maskColors, inlineImg);
}
