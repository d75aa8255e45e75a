#pragma once
// Bounds what a decoder may take for the picture being drawn, where it decodes, never by a second
// reading of the file. The decoders' own header reads (openjpeg's, libjpeg's) are held against the
// dictionary of the picture being drawn, and a process that watches its allocations asks
// AllocationFits for every block taken while a picture is drawn. The page worker stands in for
// the library entry points that lead there (PictureStandIns.cpp), so whatever path, filter or
// file structure led to a decoder, its statement passes here; our own JPEG 2000 reader asks
// directly. Judged from both sides: a picture whose decoding costs no more than a small
// allowance is drawn whatever it states, as pdftoppm draws it; past that, a statement its
// dictionary contradicts, or a cost past the budget, fails its decoder and the page.
// Each thread has its own state, and only a thread inside a Drawing is bounded: elsewhere the
// decoders run as they are.

#include <cstddef>
#include <cstdint>

class Dict;
class GfxState;
class Stream;
struct opj_image;

namespace picturebound {

// What one picture's decoder may hold whole: poppler's own bound for one allocation (its sizes are
// ints). A 12000 x 9000 RGB JPEG 2000 photo takes 1.3 GB in openjpeg and stays within it.
// Pictures read row by row (Flate, raw, baseline JPEG, CCITT) are never held whole.
constexpr uint64_t kBudget = 0x7fffffff;

// The most a decoder may state of a side its dictionary gives: a scan a few rows taller than its
// dictionary is drawn clipped, as pdftoppm draws it, not refused.
constexpr uint64_t Allowed(uint64_t side) { return side + side / 8; }

// What any picture may take whatever it states: a few megabytes can hurt nothing, and careless
// producers write pictures a little larger than their dictionaries.
constexpr uint64_t kAllowance = uint64_t{64} << 20;

// While one lives, this thread draws a page: its decoders are bounded, and Refused() tells what
// was refused since it began. Drawings do not nest.
class Drawing {
public:
    Drawing();
    ~Drawing();
    Drawing(const Drawing&) = delete;
    Drawing& operator=(const Drawing&) = delete;
};

// The page's surface is `width` x `height` pixels: Splash makes blocks of its size (a mask, a
// group) while a picture is drawn.
void SurfaceIs(int width, int height);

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
// allow, and no block taken meanwhile may be larger than the picture, its mask, its enlarged
// copy on the page or the page's surface can need. Pictures nest (a picture as poppler starts on
// it, then as the device draws it, its mask, a held picture's own decoding); each restores the
// frame it found.
class Picture {
public:
    Picture(GfxState* state, Stream* str, int width, int height, Stream* maskStr = nullptr, int maskWidth = 0,
            int maskHeight = 0);
    // A picture by its dictionary `dict` (an image XObject's, or an inline picture's with its
    // abbreviated keys) and its mask's `maskDict` (may be null), drawn with `state`'s transform
    // (may be null). A null `dict`, or one without a size, is bound by the budget alone.
    explicit Picture(Dict* dict, GfxState* state = nullptr, Dict* maskDict = nullptr);
    ~Picture();
    Picture(const Picture&) = delete;
    Picture& operator=(const Picture&) = delete;

private:
    Frame m_saved;
};

// Whether `dict` (may be null) is a picture's: it gives a width.
bool IsPicture(Dict* dict);

// A JPEG 2000 header's statement: `width` x `height` of `comps` components in `tiles` tiles.
// False refuses the page.
bool JpxFits(uint64_t width, uint64_t height, uint64_t comps, uint64_t tiles);
// The same, as openjpeg read it into `image` with `codec` (an opj_codec_t*, as openjpeg's calls take it).
bool JpxHeaderFits(void* codec, const opj_image* image);
// A JPEG frame's statement; `heldWhole`: every coefficient is held before the first row (a
// progressive picture, or one with a scan per component). False refuses the page.
bool JpegFits(uint64_t width, uint64_t height, uint64_t comps, bool heldWhole);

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
