#include "PictureStatedSize.h"

#include <Object.h>
#include <Dict.h>
#include <JBIG2Stream.h>
#include <Stream.h>

#include <algorithm>
#include <string>

namespace {

// Whether width x height samples of `comps` components of `bits` bits take at most the budget.
bool WithinBudget(uint64_t width, uint64_t height, uint64_t comps, uint64_t bits) {
    if (width == 0 || height == 0) return true;
    if (width > 0xffffffff || height > 0xffffffff || comps > 0xffff || bits > 32) return false;
    const uint64_t pixels = width * height;  // both sides are below 2^32
    if (pixels > PictureStatedSize::kBudget * 8) return false;
    return pixels * std::max<uint64_t>(comps, 1) * std::max<uint64_t>(bits, 1) / 8 <= PictureStatedSize::kBudget;
}

// A filter's data read from its start, as its decoder reads it.
class Bytes {
public:
    explicit Bytes(Stream* str) : m_str(str) { m_str->reset(); }
    bool Byte(uint32_t& value) {
        const int c = m_str->getChar();
        if (c == EOF) return false;
        value = static_cast<uint32_t>(c);
        return true;
    }
    bool Be(int bytes, uint32_t& value) {
        value = 0;
        for (int i = 0; i < bytes; ++i) {
            uint32_t c = 0;
            if (!Byte(c)) return false;
            value = value << 8 | c;
        }
        return true;
    }
    bool Skip(uint32_t bytes) {
        unsigned char chunk[4096];
        while (bytes > 0) {
            const int n = m_str->doGetChars(static_cast<int>(std::min<uint32_t>(bytes, sizeof chunk)), chunk);
            if (n <= 0) return false;
            bytes -= static_cast<uint32_t>(n);
        }
        return true;
    }

private:
    Stream* m_str;
};

struct Stated {
    uint32_t width = 0;
    uint32_t height = 0;
    uint32_t comps = 0;
    uint64_t tiles = 1;
    bool progressive = false;
};

// Patterns a JBIG2 pattern dictionary may always hold, whatever the picture's size: 1 MiB.
constexpr uint64_t kFewPatternBits = uint64_t{1} << 23;

uint64_t Allowed(uint64_t side) { return PictureStatedSize::Allowed(side); }

bool IsFrameMarker(uint32_t m) { return m >= 0xc0 && m <= 0xcf && m != 0xc4 && m != 0xc8 && m != 0xcc; }

// The frame header of a JPEG stream: false when none comes before its first scan, as the decoder
// then fails as well.
bool JpegFrame(Stream* data, Stated& frame) {
    Bytes in(data);
    uint32_t a = 0;
    uint32_t b = 0;
    // Anything before the start of the picture is passed over, as the decoder passes over it.
    if (!in.Byte(a)) return false;
    for (int n = 0; n < 65536; ++n) {
        if (!in.Byte(b)) return false;
        if (a == 0xff && b == 0xd8) break;
        a = b;
    }
    if (a != 0xff || b != 0xd8) return false;
    for (;;) {
        uint32_t c = 0;
        do {
            if (!in.Byte(c)) return false;
        } while (c != 0xff);
        do {
            if (!in.Byte(c)) return false;
        } while (c == 0xff);
        if (c == 0 || c == 0x01 || (c >= 0xd0 && c <= 0xd7)) continue;  // no length follows
        if (c == 0xd9 || c == 0xda) return false;                          // a scan before any frame
        uint32_t length = 0;
        if (!in.Be(2, length) || length < 2) return false;
        if (IsFrameMarker(c)) {
            uint32_t precision = 0;
            if (!in.Byte(precision) || !in.Be(2, frame.height) || !in.Be(2, frame.width) || !in.Byte(frame.comps)) {
                return false;
            }
            frame.progressive = c == 0xc2 || c == 0xc6 || c == 0xca || c == 0xce;
            return true;
        }
        if (!in.Skip(length - 2)) return false;
    }
}

bool JpegFits(Stream* data, uint64_t width, uint64_t height) {
    Stated frame;
    if (!JpegFrame(data, frame)) return true;
    if (frame.width > Allowed(width) || frame.height > Allowed(height)) return false;
    // A progressive picture's coefficients are all held, two bytes each, before any row comes.
    return !frame.progressive || WithinBudget(frame.width, frame.height, frame.comps, 16);
}

// JBIG2 segments that give a region's size (text, halftone, generic and refinement regions).
bool IsRegion(uint32_t type) {
    switch (type) {
    case 4: case 6: case 7: case 20: case 22: case 23: case 36: case 38: case 39: case 40: case 42: case 43:
        return true;
    default:
        return false;
    }
}

// Each segment of an embedded JBIG2 stream (or of its globals), up to the first whose length is
// not given: its page and regions, whose bitmaps the decoder allocates as they state, must lie
// within the picture, and a pattern dictionary's patterns, which it allocates side by side in one
// bitmap before reading any, must not outgrow it.
bool Jbig2Fits(Stream* data, uint64_t width, uint64_t height) {
    constexpr uint32_t kUnknown = 0xffffffff;
    Bytes in(data);
    bool striped = false;
    for (;;) {
        uint32_t number = 0;
        uint32_t flags = 0;
        uint32_t refer = 0;
        if (!in.Be(4, number) || !in.Byte(flags) || !in.Byte(refer)) return true;
        uint32_t referred = refer >> 5;
        if (referred == 7) {
            // The long form: a 29-bit count, then a retain bit for each and for this segment.
            uint32_t rest = 0;
            if (!in.Be(3, rest)) return true;
            referred = (refer & 0x1f) << 24 | rest;
            if (referred > (1u << 24) || !in.Skip((referred + 8) / 8)) return true;
        }
        const uint32_t referSize = number <= 256 ? 1 : number <= 65536 ? 2 : 4;
        if (!in.Skip(referred * referSize) || !in.Skip((flags & 0x40) ? 4 : 1)) return true;
        uint32_t length = 0;
        if (!in.Be(4, length)) return true;
        const uint32_t type = flags & 0x3f;
        uint32_t read = 0;
        if (type == 16) {
            uint32_t patternFlags = 0;
            uint32_t patternWidth = 0;
            uint32_t patternHeight = 0;
            uint32_t grayMax = 0;
            if (!in.Byte(patternFlags) || !in.Byte(patternWidth) || !in.Byte(patternHeight) || !in.Be(4, grayMax)) {
                return true;
            }
            read = 7;
            // (GRAYMAX + 1) patterns of HDPW x HDPH: a halftone's cells are a small part of the page.
            const uint64_t bits = (uint64_t{grayMax} + 1) * patternWidth * patternHeight;
            if (bits > std::max(Allowed(width) * Allowed(height), kFewPatternBits) || bits / 8 > PictureStatedSize::kBudget) {
                return false;
            }
        } else if (type == 48 || IsRegion(type)) {
            uint32_t w = 0;
            uint32_t h = 0;
            uint32_t x = 0;
            uint32_t y = 0;
            if (!in.Be(4, w) || !in.Be(4, h) || !in.Be(4, x) || !in.Be(4, y)) return true;
            read = 16;
            if (type == 48) {
                striped = h == kUnknown;
                if (w > Allowed(width) || (!striped && h > Allowed(height))) return false;
                if (!WithinBudget(w, striped ? Allowed(height) : h, 1, 1)) return false;
            } else if (w > Allowed(width) || h > Allowed(height) || (striped && uint64_t{y} + h > Allowed(height))) {
                // A striped page grows to take every region it is told of.
                return false;
            }
        }
        if (length == kUnknown) return true;
        if (length < read || !in.Skip(length - read)) return true;
    }
}

// The image size of a JPEG 2000 codestream's SIZ marker, which follows its start marker.
bool CodestreamSize(Bytes& in, Stated& size) {
    uint32_t soc = 0;
    uint32_t marker = 0;
    uint32_t length = 0;
    uint32_t capabilities = 0;
    uint32_t x1 = 0, y1 = 0, x0 = 0, y0 = 0;
    uint32_t tileWidth = 0, tileHeight = 0, tileX0 = 0, tileY0 = 0;
    if (!in.Be(2, soc) || soc != 0xff4f || !in.Be(2, marker) || marker != 0xff51) return false;
    if (!in.Be(2, length) || !in.Be(2, capabilities) || !in.Be(4, x1) || !in.Be(4, y1) || !in.Be(4, x0) ||
        !in.Be(4, y0) || x1 <= x0 || y1 <= y0 || !in.Be(4, tileWidth) || !in.Be(4, tileHeight) ||
        !in.Be(4, tileX0) || !in.Be(4, tileY0) || !in.Be(2, size.comps)) {
        return false;
    }
    size.width = x1 - x0;
    size.height = y1 - y0;
    // openjpeg refuses a grid that does not cover the picture; it allocates each tile's state
    // for every component as it reads this header.
    if (tileWidth == 0 || tileHeight == 0 || tileX0 > x0 || tileY0 > y0) return true;
    const uint64_t across = (uint64_t{x1} - tileX0 + tileWidth - 1) / tileWidth;
    const uint64_t down = (uint64_t{y1} - tileY0 + tileHeight - 1) / tileHeight;
    size.tiles = across * down;
    return true;
}

// A JPEG 2000 picture's size: a bare codestream's, or that of the codestream box of a JP2 file.
bool JpxSize(Stream* data, Stated& size) {
    Bytes in(data);
    uint32_t first = 0;
    if (!in.Be(4, first)) return false;
    if (first >> 16 == 0xff4f) {
        Bytes again(data);
        return CodestreamSize(again, size);
    }
    // Boxes one after another, from the first, whose length was read.
    for (uint64_t length = first;;) {
        uint32_t type = 0;
        if (!in.Be(4, type)) return false;
        uint64_t header = 8;
        if (length == 1) {
            uint32_t high = 0;
            uint32_t low = 0;
            if (!in.Be(4, high) || !in.Be(4, low)) return false;
            length = uint64_t{high} << 32 | low;
            header = 16;
        }
        if (type == 0x6a703263) return CodestreamSize(in, size);  // "jp2c"
        if (length < header || length - header > 0xffffffff || !in.Skip(static_cast<uint32_t>(length - header))) {
            return false;
        }
        uint32_t next = 0;
        if (!in.Be(4, next)) return false;
        length = next;
    }
}

// The segments a JBIG2 picture's /JBIG2Globals stream (`globals`, may be null) holds.
bool GlobalsFit(Object* globals, uint64_t width, uint64_t height) {
    if (!globals || !globals->isStream()) return true;
    return Jbig2Fits(globals->getStream(), width, height);
}

// The colour components the colour space `space` (a picture's /ColorSpace) names; 0 when it is
// not one this knows.
uint64_t ComponentsOf(const Object& space) {
    if (space.isName()) {
        const std::string name = space.getName();
        if (name == "DeviceGray" || name == "G" || name == "CalGray" || name == "Indexed" || name == "I") return 1;
        if (name == "DeviceRGB" || name == "RGB" || name == "CalRGB" || name == "Lab") return 3;
        if (name == "DeviceCMYK" || name == "CMYK") return 4;
        return 0;
    }
    if (!space.isArray() || space.arrayGetLength() < 1) return 0;
    const Object family = space.arrayGet(0);
    if (family.isName("ICCBased") && space.arrayGetLength() > 1) {
        const Object profile = space.arrayGet(1);
        const Object n = profile.isStream() ? profile.streamGetDict()->lookup("N") : Object(objNull);
        return n.isInt() && n.getInt() > 0 ? static_cast<uint64_t>(n.getInt()) : 0;
    }
    if (family.isName("DeviceN") && space.arrayGetLength() > 1) {
        const Object names = space.arrayGet(1);
        return names.isArray() ? static_cast<uint64_t>(names.arrayGetLength()) : 0;
    }
    if (family.isName("Indexed") || family.isName("I") || family.isName("Separation")) return 1;
    return family.isName() ? ComponentsOf(family) : 0;
}

// The stated size of every filter of `str` that states one, down its chain of filters.
bool FiltersFit(Stream* str, uint64_t width, uint64_t height, bool inlineImg) {
    for (Stream* s = str; s; s = s->getNextStream()) {
        switch (s->getKind()) {
        case strCCITTFax:
            // Each line buffer is as long as the columns say, whatever the picture's width.
            if (static_cast<uint64_t>(std::max(static_cast<CCITTFaxStream*>(s)->getColumns(), 0)) > Allowed(width)) {
                return false;
            }
            break;
        case strDCT:
            if (!inlineImg && s->getNextStream() && !JpegFits(s->getNextStream(), width, height)) return false;
            break;
        case strJBIG2:
            if (!inlineImg && s->getNextStream() && !Jbig2Fits(s->getNextStream(), width, height)) return false;
            if (!inlineImg && !GlobalsFit(static_cast<JBIG2Stream*>(s)->getGlobalsStream(), width, height)) {
                return false;
            }
            break;
        case strJPX:
            if (!inlineImg && s->getNextStream() && !PictureStatedSize::JpxDataFits(s->getNextStream(), s->getDict())) {
                return false;
            }
            break;
        default:
            break;
        }
    }
    return true;
}

// A few tiles, whatever the picture's size.
constexpr uint64_t kFewTiles = 4096;

}  // namespace

bool PictureStatedSize::MaskFits(int width, int height, int bits) {
    if (width <= 0 || height <= 0) return true;
    return WithinBudget(static_cast<uint64_t>(width), static_cast<uint64_t>(height), 1,
                        static_cast<uint64_t>(std::max(bits, 1)));
}

bool PictureStatedSize::Fits(Stream* str, int width, int height, bool inlineImg) {
    if (width <= 0 || height <= 0) return true;
    return !str || FiltersFit(str, static_cast<uint64_t>(width), static_cast<uint64_t>(height), inlineImg);
}

bool PictureStatedSize::ObjectFits(Stream* str) {
    Dict* dict = str ? str->getDict() : nullptr;
    if (!dict) return true;
    const Object width = dict->lookup("Width");
    const Object height = dict->lookup("Height");
    if (!width.isInt() || !height.isInt()) return true;
    return Fits(str, width.getInt(), height.getInt(), false);
}

bool PictureStatedSize::JpxDataFits(Stream* data, Dict* dict) {
    Stated size;
    if (!data || !JpxSize(data, size)) return true;
    return JpxFits(size.width, size.height, size.comps, dict, size.tiles);
}

bool PictureStatedSize::JpxFits(uint64_t width, uint64_t height, uint64_t comps, Dict* dict, uint64_t tiles) {
    if (!WithinBudget(width, height, comps, 32)) return false;
    // openjpeg keeps a few kilobytes for each tile of each component: a grid finer than 32 x 32
    // samples a tile on average takes more than the picture.
    if (tiles > std::max<uint64_t>(kFewTiles, width * height / 1024)) return false;
    if (!dict) return true;
    const Object w = dict->lookup("Width");
    const Object h = dict->lookup("Height");
    if (w.isInt() && w.getInt() > 0 && width > Allowed(static_cast<uint64_t>(w.getInt()))) return false;
    if (h.isInt() && h.getInt() > 0 && height > Allowed(static_cast<uint64_t>(h.getInt()))) return false;
    // Every component is decoded, whatever the colour space takes: the space's own, an alpha one,
    // and no more than four when it names none.
    Object space = dict->lookup("ColorSpace");
    if (space.isNull()) space = dict->lookup("CS");
    return comps <= std::max<uint64_t>(ComponentsOf(space), 4) + 1;
}
