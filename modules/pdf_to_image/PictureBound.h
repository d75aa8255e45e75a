#pragma once
// Bounds what a decoder may take for the picture being drawn, where it decodes, never by a second
// reading of the file: the decoders' own header reads (openjpeg's opj_read_header, libjpeg's
// jpeg_read_header, both stood in for in PictureBound.cpp, so whatever path, filter or file
// structure led to a picture, its decoder's statement passes here) are held against the
// dictionary of the picture being drawn, and a process that watches its allocations (the page
// worker) asks AllocationFits for every block taken while a picture is drawn. A statement that
// asks for more than the picture can need fails its decoder, and the page that drew it.
// Each thread has its own state, and only a thread inside a Drawing is bounded: elsewhere the
// decoders run as they are.

#include <cstddef>
#include <cstdint>

class Dict;
class GfxState;
class Stream;

namespace picturebound {

// What one picture's decoder may hold whole: poppler's own bound for one allocation (its sizes are
// ints). A 12000 x 9000 RGB JPEG 2000 photo takes 1.3 GB in openjpeg and stays within it.
// Pictures read row by row (Flate, raw, baseline JPEG, CCITT) are never held whole.
constexpr uint64_t kBudget = 0x7fffffff;

// The most a decoder may state of a side its dictionary gives: a scan a few rows taller than its
// dictionary is drawn clipped, as pdftoppm draws it, not refused.
constexpr uint64_t Allowed(uint64_t side) { return side + side / 8; }

// While one lives, this thread draws a page: its decoders are bounded, and Refused() tells what
// was refused since it began. Drawings do not nest.
class Drawing {
public:
    Drawing();
    ~Drawing();
    Drawing(const Drawing&) = delete;
    Drawing& operator=(const Drawing&) = delete;
};

// The picture being drawn, as the bound sees it.
struct Frame {
    bool active = false;
    uint64_t width = 0;   // the most its decoders may state of each side, before Allowed
    uint64_t height = 0;
    uint64_t comps = 0;   // the most components a decoder may give
    uint64_t block = 0;   // the largest block it may take
};

// While one lives, the picture `str` (its dictionary's `width` x `height`, and `maskStr`'s
// `maskWidth` x `maskHeight` where it has a mask; either stream may be null) is drawn with the
// transform of `state` (may be null): its decoders may state no more than the dictionaries
// allow, and no block taken meanwhile may be larger than the picture, its mask or its enlarged
// copy on the page can need. poppler decodes a JPEG 2000 picture as the page asks its
// parameters, before the picture reaches the device (bound then by the budget alone): such a
// picture whose decoder stated more than its dictionary is refused here. Pictures nest (a mask,
// a held picture's own decoding).
class Picture {
public:
    Picture(GfxState* state, Stream* str, int width, int height, Stream* maskStr = nullptr, int maskWidth = 0,
            int maskHeight = 0);
    // A picture this program decodes itself, by its dictionary `dict` (may be null: then only the
    // budget binds it).
    explicit Picture(Dict* dict);
    ~Picture();
    Picture(const Picture&) = delete;
    Picture& operator=(const Picture&) = delete;

private:
    Frame m_saved;
};

// A decoder of this thread's page stated more than its picture may take since the Drawing began.
bool Refused();
// How many times that happened: a reader of its own tells its own refusal by the count's change.
unsigned Refusals();

// A mask Splash holds whole while it draws a picture: `width` x `height` of `bits` a sample.
// False refuses the page.
bool MaskFits(int width, int height, int bits);

// For a process's allocation watch: false when a block of `bytes` taken now is larger than the
// picture being drawn can need; the page is then refused, and the block is not to be made.
// Takes no lock and allocates nothing.
bool AllocationFits(size_t bytes);

}  // namespace picturebound
