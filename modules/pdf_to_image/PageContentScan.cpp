#include "PageContentScan.h"

#include <GfxState.h>

#include <cmath>

bool PageContentScan::tilingPatternFill(GfxState*, Gfx*, Catalog*, GfxTilingPattern*, const double*, int, int, int,
                                        int, double, double) {
    m_other = true;
    return true;
}

bool PageContentScan::functionShadedFill(GfxState*, GfxFunctionShading*) {
    m_other = true;
    return true;
}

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

// The base calls read an inline picture's data past, so the content after it is read right.
void PageContentScan::drawImageMask(GfxState* state, Object* ref, Stream* str, int width, int height, bool invert,
                                    bool interpolate, bool inlineImg) {
    m_other = true;
    OutputDev::drawImageMask(state, ref, str, width, height, invert, interpolate, inlineImg);
}

void PageContentScan::drawMaskedImage(GfxState* state, Object* ref, Stream* str, int width, int height,
                                      GfxImageColorMap* colorMap, bool interpolate, Stream* maskStr, int maskWidth,
                                      int maskHeight, bool maskInvert, bool maskInterpolate) {
    m_other = true;
    OutputDev::drawMaskedImage(state, ref, str, width, height, colorMap, interpolate, maskStr, maskWidth, maskHeight,
                               maskInvert, maskInterpolate);
}

void PageContentScan::drawSoftMaskedImage(GfxState* state, Object* ref, Stream* str, int width, int height,
                                          GfxImageColorMap* colorMap, bool interpolate, Stream* maskStr,
                                          int maskWidth, int maskHeight, GfxImageColorMap* maskColorMap,
                                          bool maskInterpolate) {
    m_other = true;
    OutputDev::drawSoftMaskedImage(state, ref, str, width, height, colorMap, interpolate, maskStr, maskWidth,
                                   maskHeight, maskColorMap, maskInterpolate);
}

// Grey and RGB, and ICC profiles over them as cameras and scanners embed (poppler enlarges a
// three-component one in its samples and turns it into colours after, as BandImage does).
bool PageContentScan::BandColours(GfxImageColorMap& colorMap) {
    GfxColorSpace* space = colorMap.getColorSpace();
    const GfxColorSpaceMode mode = space->getMode();
    if (mode == csDeviceRGB || mode == csDeviceGray) return true;
    if (mode != csICCBased) return false;
    GfxColorSpace* alt = static_cast<GfxICCBasedColorSpace*>(space)->getAlt();
    const int comps = colorMap.getNumPixelComps();
    return alt && ((comps == 3 && alt->getMode() == csDeviceRGB) || (comps == 1 && alt->getMode() == csDeviceGray));
}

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

void PageContentScan::drawImage(GfxState* state, Object* ref, Stream* str, int width, int height,
                                GfxImageColorMap* colorMap, bool interpolate, const int* maskColors, bool inlineImg) {
    Placement placement;
    Function** transfer = state->getTransfer();
    const bool plain = !inlineImg && ref && ref->isRef() && !maskColors && colorMap && colorMap->isOk() &&
                       colorMap->getBits() == 8 && state->getFillOpacity() == 1.0 &&
                       state->getBlendMode() == gfxBlendNormal && !transfer[0] && !transfer[1] && !transfer[2] &&
                       !transfer[3];
    const bool enlarged = UprightPlacement(state->getCTM(), placement) && placement.scaledWidth >= width &&
                          placement.scaledHeight >= height;
    if (plain && enlarged && BandColours(*colorMap)) {
        ++m_pictures;
    } else {
        m_other = true;
    }
    OutputDev::drawImage(state, ref, str, width, height, colorMap, interpolate, maskColors, inlineImg);
}
