#pragma once
// One enlarged picture of a page drawn band by band. Upright: its rows are decoded once, top to
// bottom, as the bands reach them, and each band gets only its own rows of the enlarged
// picture, computed as poppler's Splash enlarges a whole picture (the same rows, the same
// bytes), so a page drawn in bands matches the page drawn whole.
// Owned by the drawing device for one page. Not thread-safe.

#include <atomic>
#include <memory>
#include <vector>

#include <Object.h>
#include <splash/SplashTypes.h>

#include "PageContentScan.h"

class GfxImageColorMap;
class ImageStream;
class SplashBitmap;

class BandImage {
public:
    // The picture `picture` (its stream, to be read by this one only: width x height samples in
    // `colorMap`'s colours) enlarged to scaledWidth x scaledHeight, in `mode` (RGB8, BGR8 or
    // XBGR8); `interpolate` as the picture asks. Null when it cannot be read.
    static std::unique_ptr<BandImage> Open(Object picture, int width, int height,
                                           const GfxImageColorMap& colorMap, SplashColorMode mode, bool interpolate,
                                           int scaledWidth, int scaledHeight);
    ~BandImage();
    BandImage(const BandImage&) = delete;
    BandImage& operator=(const BandImage&) = delete;

    // Rows [first, last) of the enlarged picture into `out` (scaledWidth wide, last - first
    // rows). Rows come in order: `first` is at or after the last row asked before.
    void Rows(int first, int last, SplashBitmap& out);

    // A picture turned by quarters (a page's /Rotate), placed as `turned` on the whole page:
    // its samples are all read at once and kept (a camera's 4000 x 3000 is 36 MB), as a turned
    // band needs rows from all of them; never the enlarged picture. Null when `stop` (may be
    // null) is set while they are read.
    static std::unique_ptr<BandImage> OpenTurned(Object picture, int width, int height,
                                                 const GfxImageColorMap& colorMap, SplashColorMode mode,
                                                 bool interpolate, const PageContentScan::Turned& turned,
                                                 const std::atomic<bool>* stop);
    const PageContentScan::Turned& Turned() const { return m_turned; }
    // Page rows [first, last) of a turned picture, columns Turned().x0 to x1 - 1, into `out`,
    // each pixel the one of the enlarged picture that Splash's general transform maps there.
    void TurnedRows(int first, int last, SplashBitmap& out);

    int ScaledWidth() const { return m_scaledWidth; }
    int ScaledHeight() const { return m_scaledHeight; }
    // Poppler enlarges by repeating samples from four times up, by interpolation below.
    static bool Interpolates(int width, int height, int scaledWidth, int scaledHeight, bool interpolate);

private:
    BandImage() = default;
    // The next sample row in `m_mode`'s components, as poppler's picture source gives it.
    void ReadRow(unsigned char* line);
    // One row of samples widened to scaledWidth, stored in the picture's byte order.
    void WidenNearest(const unsigned char* line, unsigned char* row) const;
    void NearestRows(int first, int last, SplashBitmap& out);
    void InterpolatedRows(int first, int last, SplashBitmap& out);
    void Convert(int rows, int width, SplashBitmap& out);
    // The enlarged picture's pixel (x, y) in its byte order, from the kept samples.
    void TurnedPixel(int x, int y, unsigned char* out) const;

    std::unique_ptr<Object> m_object;  // the picture's stream, read across bands
    std::unique_ptr<ImageStream> m_stream;
    std::unique_ptr<GfxImageColorMap> m_colorMap;
    std::vector<unsigned char> m_lookup;  // one-component pictures: the colour of each value
    SplashColorMode m_mode = splashModeRGB8;
    int m_comps = 3;  // bytes of a pixel in m_mode
    int m_width = 0;
    int m_height = 0;
    int m_scaledWidth = 0;
    int m_scaledHeight = 0;
    bool m_interpolate = false;
    bool m_icc = false;  // samples enlarged as they are, then turned into colours
    std::vector<unsigned char> m_samples;    // one enlarged row on its way to the profile
    std::vector<unsigned char> m_converted;  // and back
    std::vector<unsigned char> m_line;  // one sample row, with one pixel of padding

    // Repeated samples: the sample row read last covers scaled rows up to m_rowEnd.
    int m_rowsRead = 0;
    int m_rowEnd = 0;
    int m_yt = 0;
    bool m_widened = false;
    std::vector<unsigned char> m_row;  // that sample row widened

    // Turned: every sample row, and the sample row and column (with the fraction towards the
    // next, when interpolated) of each enlarged row and column.
    PageContentScan::Turned m_turned;
    std::vector<unsigned char> m_source;
    std::vector<int> m_rowOf;
    std::vector<int> m_colOf;
    std::vector<double> m_rowFrac;
    std::vector<double> m_colFrac;

    // Interpolation: the next scaled row, its source position, and the two widened rows.
    int m_nextRow = 0;
    double m_ySrc = 0.0;
    int m_currentSrcRow = -1;
    std::vector<unsigned char> m_line1;
    std::vector<unsigned char> m_line2;
};
