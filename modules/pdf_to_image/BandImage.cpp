/*
 * Enlarges a PDF picture to its size on the page, one band of rows at a time, in the steps of
 * poppler's Splash. An upright picture goes through Open and then Rows, which pulls sample rows
 * from the stream as it moves down, so its bands must be asked for from top to bottom. A turned
 * picture goes through OpenTurned, which keeps the sample rows in memory, and then TurnedRows,
 * which looks up each page pixel. Both paths hold pixels as R, G, B until Store puts them in the
 * page's byte order; a three-component ICC picture gets its colours last, in Convert.
 */
#include "BandImage.h"

#include <GfxState.h>
#include <Object.h>
#include <Stream.h>
#include <splash/SplashBitmap.h>

#include <algorithm>
#include <cmath>
#include <cstring>

// Null means that this class does not take the picture. The picture is used up even then, so a
// caller with another way to draw it needs its own copy.
std::unique_ptr<BandImage> BandImage::Open(Object picture, int width, int height,
                                           const GfxImageColorMap& colorMap, SplashColorMode mode, bool interpolate,
                                           int scaledWidth, int scaledHeight) {
    // Neither side may shrink. The stepping code relies on this: each sample row or column covers
    // at least one enlarged one.
    if (width < 1 || height < 1 || scaledWidth < width || scaledHeight < height) return nullptr;
    if (mode != splashModeRGB8 && mode != splashModeBGR8 && mode != splashModeXBGR8) return nullptr;
    if (!picture.isStream()) return nullptr;
    std::unique_ptr<BandImage> image(new BandImage);
    // The image keeps the object because the sample reader works on a stream that belongs to it.
    image->m_object = std::make_unique<Object>(std::move(picture));
    image->m_colorMap.reset(colorMap.copy());
    const GfxImageColorMap& map = *image->m_colorMap;
    image->m_stream =
        std::make_unique<ImageStream>(image->m_object->getStream(), width, map.getNumPixelComps(), map.getBits());
    image->m_stream->reset();
    image->m_mode = mode;
    image->m_comps = mode == splashModeXBGR8 ? 4 : 3;
    image->m_width = width;
    image->m_height = height;
    image->m_scaledWidth = scaledWidth;
    image->m_scaledHeight = scaledHeight;
    image->m_interpolate = Interpolates(width, height, scaledWidth, scaledHeight, interpolate);
    const int comps = image->m_comps;
    // As poppler's device: a three-component ICC picture is enlarged in its own samples and
    // turned into the page's colours afterwards, by the profile's transform.
    GfxColorSpace* space = image->m_colorMap->getColorSpace();
    if (space->getMode() == csICCBased && image->m_colorMap->getNumPixelComps() == 3) {
        GfxColorSpace* alt = static_cast<GfxICCBasedColorSpace*>(space)->getAlt();
        if (!alt || alt->getMode() != csDeviceRGB) return nullptr;
        image->m_icc = true;
        image->m_converted.resize(static_cast<size_t>(scaledWidth) * 3);
        image->m_samples.resize(static_cast<size_t>(scaledWidth) * 3);
    }
    // As poppler's device: a one-component picture goes through a table of its values' colours.
    if (image->m_colorMap->getNumPixelComps() == 1) {
        // One-bit samples need 2 entries and four-bit samples 16. Deeper than 8 bits the table
        // stops at 256, because ReadRow looks up a single byte.
        const int values = image->m_colorMap->getBits() <= 8 ? 1 << image->m_colorMap->getBits() : 256;
        image->m_lookup.resize(static_cast<size_t>(values) * comps);
        for (int i = 0; i < values; ++i) {
            const auto value = static_cast<unsigned char>(i);
            GfxRGB rgb;
            image->m_colorMap->getRGB(&value, &rgb);
            image->m_lookup[comps * i] = colToByte(rgb.r);
            image->m_lookup[comps * i + 1] = colToByte(rgb.g);
            image->m_lookup[comps * i + 2] = colToByte(rgb.b);
            if (comps == 4) image->m_lookup[comps * i + 3] = 255;
        }
    }
    // The extra pixel is room for the copy of the last column that Widen writes behind the row.
    image->m_line.resize(static_cast<size_t>(width + 1) * comps);
    const size_t rowBytes = static_cast<size_t>(scaledWidth) * comps;
    if (image->m_interpolate) {
        image->m_line1.resize(rowBytes);
        image->m_line2.resize(rowBytes);
    } else {
        image->m_row.resize(rowBytes);
    }
    return image;
}

BandImage::~BandImage() {
    // The reader refers to the object's stream, so it goes before that stream is closed.
    m_stream.reset();
    if (m_object && m_object->isStream()) m_object->getStream()->close();
}

// Whole-number division sets the limit: 100 samples enlarged to 399 give 3 and are blended, to 400
// give 4 and are repeated. One side at four times or more is enough for repeating, unless the
// picture asks for interpolation.
bool BandImage::Interpolates(int width, int height, int scaledWidth, int scaledHeight, bool interpolate) {
    if (interpolate || width == 0 || height == 0) return true;
    return scaledWidth / width < 4 && scaledHeight / height < 4;
}

// Takes the next sample row off the stream and leaves m_width pixels in R, G, B order, whatever
// the page's byte order. Each call moves the stream on, so callers count the rows themselves. A
// row that the stream cannot deliver becomes zeros.
void BandImage::ReadRow(unsigned char* line) {
    unsigned char* p = m_stream->getLine();
    if (!p) {
        std::memset(line, 0, static_cast<size_t>(m_width) * m_comps);
        return;
    }
    // The samples stay unconverted here, because the profile is applied to the enlarged pixels. A
    // one-component ICC picture does not come this way; it uses the lookup table.
    if (m_icc) {
        if (m_comps == 3) {
            std::memcpy(line, p, static_cast<size_t>(m_width) * 3);
            return;
        }
        for (int x = 0; x < m_width; ++x, p += 3, line += 4) {
            line[0] = p[0];
            line[1] = p[1];
            line[2] = p[2];
            line[3] = 255;
        }
        return;
    }
    if (!m_lookup.empty()) {
        for (int x = 0; x < m_width; ++x, ++p) std::memcpy(line + x * m_comps, &m_lookup[m_comps * *p], m_comps);
        return;
    }
    if (m_colorMap->useRGBLine()) {
        if (m_comps == 4) {
            m_colorMap->getRGBXLine(p, line, m_width);
        } else {
            m_colorMap->getRGBLine(p, line, m_width);
        }
        return;
    }
    // What is left is converted pixel by pixel, moving on by the picture's own component count,
    // such as 4 for CMYK.
    const int samples = m_colorMap->getNumPixelComps();
    for (int x = 0; x < m_width; ++x, p += samples) {
        GfxRGB rgb;
        m_colorMap->getRGB(p, &rgb);
        unsigned char* q = line + x * m_comps;
        q[0] = colToByte(rgb.r);
        q[1] = colToByte(rgb.g);
        q[2] = colToByte(rgb.b);
        if (m_comps == 4) q[3] = 255;
    }
}

namespace {

// One pixel from R, G, B values into the picture's byte order.
template <class T>
inline unsigned char* Store(unsigned char* out, SplashColorMode mode, const T* pix) {
    // The input is R, G, B in every mode: 10, 20, 30 leaves as 30, 20, 10 in BGR8, followed by 255
    // in XBGR8.
    if (mode == splashModeRGB8) {
        *out++ = static_cast<unsigned char>(pix[0]);
        *out++ = static_cast<unsigned char>(pix[1]);
        *out++ = static_cast<unsigned char>(pix[2]);
        return out;
    }
    *out++ = static_cast<unsigned char>(pix[2]);
    *out++ = static_cast<unsigned char>(pix[1]);
    *out++ = static_cast<unsigned char>(pix[0]);
    if (mode == splashModeXBGR8) *out++ = 255;
    return out;
}

// A sample row widened by interpolation, with poppler's steps (the same doubles in the same order).
void Widen(unsigned char* line, unsigned char* out, int width, int scaledWidth, int comps) {
    const double xStep = static_cast<double>(width) / scaledWidth;
    double xSrc = 0.0;
    // The last pixel's right-hand neighbour is a copy of itself, so the blend below can read p + 1
    // for every p.
    for (int i = 0; i < comps; ++i) line[width * comps + i] = line[(width - 1) * comps + i];
    // With samples 10 and 20 widened to four, the positions are 0, 0.5, 1 and 1.5, and the results
    // 10, 15, 20 and 20.
    for (int x = 0; x < scaledWidth; ++x) {
        double xInt = 0.0;
        const double xFrac = std::modf(xSrc, &xInt);
        const int p = static_cast<int>(xInt);
        for (int c = 0; c < comps; ++c) {
            out[comps * x + c] = line[comps * p + c] * (1.0 - xFrac) + line[comps * (p + 1) + c] * xFrac;
        }
        // A running sum can round differently from x * xStep, and such a difference could change a
        // byte.
        xSrc += xStep;
    }
}

}  // namespace

// Spreads the remainder of the division over the row: 3 samples into 7 columns have xp 2 and xq 1,
// so xt runs 1, 2, 3 and the samples are repeated 2, 2 and 3 times, filling the row exactly.
void BandImage::WidenNearest(const unsigned char* line, unsigned char* row) const {
    const int xp = m_scaledWidth / m_width;
    const int xq = m_scaledWidth % m_width;
    int xt = 0;
    unsigned char* out = row;
    for (int x = 0; x < m_width; ++x) {
        int xStep = xp;
        if ((xt += xq) >= m_width) {
            xt -= m_width;
            xStep = xp + 1;
        }
        const unsigned char* pix = line + x * m_comps;
        for (int j = 0; j < xStep; ++j) out = Store(out, m_mode, pix);
    }
}

// The position in the stream lasts from call to call, with m_rowEnd as the first enlarged row
// below the current sample row. Going from 2 rows to 5, the first sample row covers rows 0 and 1,
// the second rows 2 to 4. Asking for an earlier row again would give the current sample row.
void BandImage::NearestRows(int first, int last, SplashBitmap& out) {
    const int yp = m_scaledHeight / m_height;
    const int yq = m_scaledHeight % m_height;
    for (int r = first; r < last; ++r) {
        // Sample rows that lie wholly above the band are still read, since the stream cannot skip
        // them.
        while (r >= m_rowEnd && m_rowsRead < m_height) {
            int yStep = yp;
            if ((m_yt += yq) >= m_height) {
                m_yt -= m_height;
                yStep = yp + 1;
            }
            ReadRow(m_line.data());
            ++m_rowsRead;
            m_rowEnd += yStep;
            m_widened = false;
        }
        // A sample row is widened once, when first needed, and reused for its repeats, even if
        // they continue in the next band.
        if (!m_widened) {
            WidenNearest(m_line.data(), m_row.data());
            m_widened = true;
        }
        std::memcpy(out.getDataPtr() + static_cast<size_t>(r - first) * out.getRowSize(), m_row.data(), m_row.size());
    }
}

// Keeps two widened sample rows, m_line1 above and m_line2 below the current position, and blends
// them by the fraction of m_ySrc. The position carries over between calls; rows that an earlier
// call has passed are not written again.
void BandImage::InterpolatedRows(int first, int last, SplashBitmap& out) {
    const double yStep = static_cast<double>(m_height) / m_scaledHeight;
    // Before the first output row only the lower line is filled. The loop's first pass moves it up
    // to m_line1 and reads the second sample row below it.
    if (m_currentSrcRow < 0 && m_nextRow == 0) {
        ReadRow(m_line.data());
        Widen(m_line.data(), m_line2.data(), m_width, m_scaledWidth, m_comps);
    }
    // Rows above the band are walked without being written, because the sum and the stream have to
    // pass through them.
    for (; m_nextRow < last; ++m_nextRow) {
        double yInt = 0.0;
        const double yFrac = std::modf(m_ySrc, &yInt);
        // The step is at most 1, as the picture never shrinks, so moving on by one sample row is
        // enough.
        if (static_cast<int>(yInt) > m_currentSrcRow) {
            ++m_currentSrcRow;
            // The last sample row is interpolated with itself.
            m_line1 = m_line2;
            // Reading past the last sample row would give zeros and fade the bottom edge towards
            // black.
            if (m_currentSrcRow < m_height - 1) {
                ReadRow(m_line.data());
                Widen(m_line.data(), m_line2.data(), m_width, m_scaledWidth, m_comps);
            }
        }
        if (m_nextRow >= first) {
            unsigned char* dest = out.getDataPtr() + static_cast<size_t>(m_nextRow - first) * out.getRowSize();
            for (int x = 0; x < m_scaledWidth; ++x) {
                unsigned int pix[4] = {0, 0, 0, 0};
                for (int i = 0; i < m_comps; ++i) {
                    pix[i] = m_line1[x * m_comps + i] * (1.0 - yFrac) + m_line2[x * m_comps + i] * yFrac;
                }
                dest = Store(dest, m_mode, pix);
            }
        }
        m_ySrc += yStep;
    }
}

// For images from Open only: OpenTurned has already read the stream to its end. Row `first` lands
// in row 0 of `out`, which must be at least the enlarged width. An empty range leaves the position
// alone.
void BandImage::Rows(int first, int last, SplashBitmap& out) {
    if (first >= last) return;
    if (m_interpolate) {
        InterpolatedRows(first, last, out);
    } else {
        NearestRows(first, last, out);
    }
    // Runs after scaling and in place, over just the rows written by this call.
    if (m_icc) Convert(last - first, m_scaledWidth, out);
}

// Poppler's transform of an enlarged ICC picture, row by row, on the bytes as they lie: three-
// byte pixels go to the profile in their order (in B, G, R too, as poppler does), X, B, G, R
// ones reversed and back.
void BandImage::Convert(int rows, int width, SplashBitmap& out) {
    for (int y = 0; y < rows; ++y) {
        unsigned char* p = out.getDataPtr() + static_cast<size_t>(y) * out.getRowSize();
        if (m_comps == 3) {
            // The result goes to a separate buffer first, so the transform does not overwrite the
            // bytes it is still reading.
            m_colorMap->getRGBLine(p, m_converted.data(), width);
            std::memcpy(p, m_converted.data(), static_cast<size_t>(width) * 3);
            continue;
        }
        for (int x = 0; x < width; ++x) {
            // Store laid these pixels out as B, G, R, 255, so red is at offset 2. The fourth byte
            // is not touched in either direction.
            m_samples[3 * x] = p[4 * x + 2];
            m_samples[3 * x + 1] = p[4 * x + 1];
            m_samples[3 * x + 2] = p[4 * x];
        }
        m_colorMap->getRGBLine(m_samples.data(), m_converted.data(), width);
        for (int x = 0; x < width; ++x) {
            p[4 * x + 2] = m_converted[3 * x];
            p[4 * x + 1] = m_converted[3 * x + 1];
            p[4 * x] = m_converted[3 * x + 2];
        }
    }
}

// A row of a turned page can cross many sample rows, so all of them are kept, at width * height *
// comps bytes. The tables built afterwards give the sample row and column for each enlarged row
// and column. A null result can also mean that `stop` was set.
std::unique_ptr<BandImage> BandImage::OpenTurned(Object picture, int width, int height,
                                                 const GfxImageColorMap& colorMap, SplashColorMode mode,
                                                 bool interpolate, const PageContentScan::Turned& turned,
                                                 const std::atomic<bool>* stop) {
    std::unique_ptr<BandImage> image =
        Open(std::move(picture), width, height, colorMap, mode, interpolate, turned.scaledWidth, turned.scaledHeight);
    if (!image) return nullptr;
    image->m_turned = turned;
    const int comps = image->m_comps;
    const size_t rowBytes = static_cast<size_t>(width) * comps;
    image->m_source.resize(rowBytes * height);
    for (int y = 0; y < height; ++y) {
        // The flag is looked at on rows 0, 64, 128 and so on, which keeps the check cheap.
        if (stop && (y & 63) == 0 && stop->load()) return nullptr;
        image->ReadRow(image->m_line.data());
        std::memcpy(image->m_source.data() + rowBytes * y, image->m_line.data(), rowBytes);
    }
    const int scaledWidth = turned.scaledWidth;
    const int scaledHeight = turned.scaledHeight;
    // Convert works here on rows as wide as the turned picture's page area, which may exceed the
    // enlarged width, so both buffers take the larger size.
    if (image->m_icc) {
        const size_t widened = std::max(image->m_converted.size(), static_cast<size_t>(turned.x1 - turned.x0) * 3);
        image->m_converted.resize(widened);
        image->m_samples.resize(widened);
    }
    image->m_rowOf.resize(scaledHeight);
    image->m_colOf.resize(scaledWidth);
    if (image->m_interpolate) {
        // Splash's steps: each enlarged row and column sits at the running sum of the steps.
        image->m_rowFrac.resize(scaledHeight);
        image->m_colFrac.resize(scaledWidth);
        const double yStep = static_cast<double>(height) / scaledHeight;
        double ySrc = 0.0;
        int row = -1;
        for (int y = 0; y < scaledHeight; ++y) {
            double yInt = 0.0;
            image->m_rowFrac[y] = std::modf(ySrc, &yInt);
            // Starts at -1, so the first enlarged row moves it to sample row 0; after that it
            // follows the stepping of InterpolatedRows.
            if (static_cast<int>(yInt) > row) ++row;
            image->m_rowOf[y] = row;
            ySrc += yStep;
        }
        const double xStep = static_cast<double>(width) / scaledWidth;
        double xSrc = 0.0;
        for (int x = 0; x < scaledWidth; ++x) {
            double xInt = 0.0;
            image->m_colFrac[x] = std::modf(xSrc, &xInt);
            image->m_colOf[x] = static_cast<int>(xInt);
            xSrc += xStep;
        }
        return image;
    }
    // Repeated samples: Splash's Bresenham steps down and across.
    const auto steps = [](int samples, int scaled, std::vector<int>& of) {
        // With 4 samples into 6 places, p is 1 and q is 2, the steps are 1, 2, 1, 2, and the table
        // reads 0, 1, 1, 2, 3, 3.
        const int p = scaled / samples;
        const int q = scaled % samples;
        int t = 0;
        int at = 0;
        for (int i = 0; i < samples; ++i) {
            int step = p;
            if ((t += q) >= samples) {
                t -= samples;
                step = p + 1;
            }
            for (int j = 0; j < step && at < scaled; ++j) of[at++] = i;
        }
    };
    steps(height, scaledHeight, image->m_rowOf);
    steps(width, scaledWidth, image->m_colOf);
    return image;
}

// Takes a position in the enlarged picture, which must lie inside it because the tables are read
// unchecked, and writes one pixel in the page's byte order.
void BandImage::TurnedPixel(int x, int y, unsigned char* out) const {
    const int comps = m_comps;
    const size_t rowBytes = static_cast<size_t>(m_width) * comps;
    if (!m_interpolate) {
        Store(out, m_mode, m_source.data() + rowBytes * m_rowOf[y] + static_cast<size_t>(m_colOf[x]) * comps);
        return;
    }
    // As Splash: each sample row widened (the last column repeated), then the two rows blended.
    const int row1 = m_rowOf[y];
    // On the last sample row, and likewise the last column below, the neighbour is the sample
    // itself.
    const int row2 = std::min(row1 + 1, m_height - 1);
    const int p = m_colOf[x];
    const int p1 = std::min(p + 1, m_width - 1);
    const double xFrac = m_colFrac[x];
    const double yFrac = m_rowFrac[y];
    const unsigned char* s1 = m_source.data() + rowBytes * row1;
    const unsigned char* s2 = m_source.data() + rowBytes * row2;
    unsigned int pix[4] = {0, 0, 0, 0};
    for (int c = 0; c < comps; ++c) {
        // Cut to a byte before the rows are blended, as Widen does. Halfway between 15 and 16
        // gives 15, between 16 and 17 gives 16, and halfway between those again 15; unrounded
        // values would have given 16.
        const unsigned char w1 = s1[comps * p + c] * (1.0 - xFrac) + s1[comps * p1 + c] * xFrac;
        const unsigned char w2 = s2[comps * p + c] * (1.0 - xFrac) + s2[comps * p1 + c] * xFrac;
        pix[c] = static_cast<unsigned char>(w1 * (1.0 - yFrac) + w2 * yFrac);
    }
    Store(out, m_mode, pix);
}

// Goes backwards from each page pixel to the enlarged picture through the inverse matrix. No
// position is kept, so bands may come in any order, but an ICC picture shares the conversion
// buffers, so calls on one image must not overlap. Column x0 lands at the left edge of `out`.
void BandImage::TurnedRows(int first, int last, SplashBitmap& out) {
    const PageContentScan::Turned& t = m_turned;
    for (int y = first; y < last; ++y) {
        unsigned char* dest = out.getDataPtr() + static_cast<size_t>(y - first) * out.getRowSize();
        for (int x = t.x0; x < t.x1; ++x, dest += m_comps) {
            // Splash's mapping of the pixel's centre, in its order of operations.
            int xx = static_cast<int>(std::floor((static_cast<double>(x) + 0.5 - t.mat[4]) * t.ir00 +
                                                 (static_cast<double>(y) + 0.5 - t.mat[5]) * t.ir10));
            int yy = static_cast<int>(std::floor((static_cast<double>(x) + 0.5 - t.mat[4]) * t.ir01 +
                                                 (static_cast<double>(y) + 0.5 - t.mat[5]) * t.ir11));
            // There is no coverage test: a pixel whose centre falls outside the picture takes the
            // nearest edge position, so the whole band from x0 to x1 is written.
            xx = std::clamp(xx, 0, m_scaledWidth - 1);
            yy = std::clamp(yy, 0, m_scaledHeight - 1);
            TurnedPixel(xx, yy, dest);
        }
    }
    // The width is that of the page area, not of the enlarged picture.
    if (m_icc) Convert(last - first, t.x1 - t.x0, out);
}
