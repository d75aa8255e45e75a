#pragma once
// Looks through a page's drawing without drawing it, to tell whether the page is made of
// enlarged pictures, upright or turned by quarters, and nothing else (as photo albums and
// scans are): such a page can be drawn band by band with the same pixels as whole
// (BandImage), and any other content is left to a whole-page drawing.
// One per look; not thread-safe.

#include <OutputDev.h>

#include <map>

class PageContentScan : public OutputDev {
public:
    // True when the page drew at least one picture and only pictures that BandImage draws, and
    // not so many that keeping each one's decoder open across the bands would cost more than
    // the page (a decoder holds its stream's buffers).
    bool OnlyBandPictures() const { return m_pictures > 0 && m_pictures <= kMostPictures && !m_other; }
    static constexpr int kMostPictures = 64;

    bool upsideDown() override { return true; }
    bool useDrawChar() override { return true; }
    bool interpretType3Chars() override { return false; }
    // Patterns and shadings come here whole instead of as the fills they are made of.
    bool useTilingPatternFill() override { return true; }
    bool useShadedFills(int) override { return true; }

    void stroke(GfxState*) override { m_other = true; }
    void fill(GfxState*) override { m_other = true; }
    void eoFill(GfxState*) override { m_other = true; }
    bool tilingPatternFill(GfxState*, Gfx*, Catalog*, GfxTilingPattern*, const double*, int, int, int, int, double,
                           double) override;
    bool functionShadedFill(GfxState*, GfxFunctionShading*) override;
    bool axialShadedFill(GfxState*, GfxAxialShading*, double, double) override;
    bool radialShadedFill(GfxState*, GfxRadialShading*, double, double) override;
    bool gouraudTriangleShadedFill(GfxState*, GfxGouraudTriangleShading*) override;
    bool patchMeshShadedFill(GfxState*, GfxPatchMeshShading*) override;
    void drawChar(GfxState*, double, double, double, double, double, double, CharCode, int, const Unicode*,
                  int) override {
        m_other = true;
    }
    void drawImageMask(GfxState* state, Object* ref, Stream* str, int width, int height, bool invert,
                       bool interpolate, bool inlineImg) override;
    void drawImage(GfxState* state, Object* ref, Stream* str, int width, int height, GfxImageColorMap* colorMap,
                   bool interpolate, const int* maskColors, bool inlineImg) override;
    void drawMaskedImage(GfxState* state, Object* ref, Stream* str, int width, int height, GfxImageColorMap* colorMap,
                         bool interpolate, Stream* maskStr, int maskWidth, int maskHeight, bool maskInvert,
                         bool maskInterpolate) override;
    void drawSoftMaskedImage(GfxState* state, Object* ref, Stream* str, int width, int height,
                             GfxImageColorMap* colorMap, bool interpolate, Stream* maskStr, int maskWidth,
                             int maskHeight, GfxImageColorMap* maskColorMap, bool maskInterpolate) override;
    void beginTransparencyGroup(GfxState*, const double*, GfxColorSpace*, bool, bool, bool) override {
        m_other = true;
    }
    void setSoftMask(GfxState*, const double*, bool, Function*, GfxColor*) override { m_other = true; }

    // The rectangle poppler's Splash gives an upright picture drawn with `ctm` (x0, y0 its
    // first pixel, the size its enlarged size); false when the picture is not upright.
    struct Placement {
        int x0 = 0;
        int y0 = 0;
        int scaledWidth = 0;
        int scaledHeight = 0;
    };
    static bool UprightPlacement(const double* ctm, Placement& placement);

    // A picture turned by a quarter or a half turn (a page's /Rotate), as Splash's general
    // transform draws it: the size it enlarges the picture to, the device rows y0..y1 it
    // covers, each from column x0 to x1 - 1, and the inverse matrix that maps a device pixel's
    // centre back into the enlarged picture. False for any other placement.
    struct Turned {
        double mat[6] = {};
        int scaledWidth = 0;
        int scaledHeight = 0;
        int x0 = 0, x1 = 0, y0 = 0, y1 = 0;
        double ir00 = 0, ir01 = 0, ir10 = 0, ir11 = 0;
    };
    static bool TurnedPlacement(const double* ctm, Turned& turned);

    // How many times the page drew the picture object `ref`, as a picture or as another's mask.
    int TimesDrawn(Ref ref) const;

private:
    static bool BandColours(GfxImageColorMap& colorMap);
    // Counts the picture `ref` (may be null) and, with `str`, the mask its dictionary names.
    void Count(const Object* ref, Stream* str = nullptr);

    int m_pictures = 0;
    bool m_other = false;
    std::map<Ref, int> m_drawn;
};
