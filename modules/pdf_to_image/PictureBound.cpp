#include "PictureBound.h"

#include <Object.h>
#include <Dict.h>
#include <GfxState.h>
#include <Stream.h>

#include <openjpeg.h>

#include <algorithm>
#include <cmath>
#include <string>

namespace picturebound {
namespace {

// What openjpeg keeps for each tile of a grid, and for each component of each tile, beside the
// samples (measured on openjpeg 2.5: about 9 KB and 1 KB).
constexpr uint64_t kTileBytes = 10 << 10;
constexpr uint64_t kTileComponentBytes = 1 << 10;

struct State {
    bool drawing = false;
    unsigned refusals = 0;
    uint64_t surface = 0;  // the page's surface, eight bytes a pixel
    Frame frame;
};

// Plain data, set up before any code runs: the allocation watch reads it from inside malloc.
constinit thread_local State t_state{};

void Refuse() { ++t_state.refusals; }

// a x b, or UINT64_MAX when that overflows.
uint64_t Times(uint64_t a, uint64_t b) {
    uint64_t product = 0;
    return __builtin_mul_overflow(a, b, &product) ? UINT64_MAX : product;
}

uint64_t Plus(uint64_t a, uint64_t b) { return a > UINT64_MAX - b ? UINT64_MAX : a + b; }

// What width x height samples of `comps` components of `bits` bits take.
uint64_t SamplesCost(uint64_t width, uint64_t height, uint64_t comps, uint64_t bits) {
    const uint64_t sampleBits = Times(Times(Times(width, height), std::max<uint64_t>(comps, 1)), std::max<uint64_t>(bits, 1));
    return sampleBits == UINT64_MAX ? UINT64_MAX : sampleBits / 8;
}

// Whether width x height samples of `comps` components of `bits` bits take at most the budget.
bool WithinBudget(uint64_t width, uint64_t height, uint64_t comps, uint64_t bits) {
    return SamplesCost(width, height, comps, bits) <= kBudget;
}

// Whether a decoder's statement of `width` x `height` (and `comps` components, 0: not told) costing
// `cost` may be decoded for the picture being drawn: anything within the allowance; past it, what
// the budget holds and the picture's dictionary does not contradict.
bool StatementFits(uint64_t width, uint64_t height, uint64_t comps, uint64_t cost) {
    if (cost <= kAllowance) return true;
    if (cost > kBudget) return false;
    const Frame& frame = t_state.frame;
    if (!frame.active) return true;
    return width <= Allowed(frame.width) && height <= Allowed(frame.height) && comps <= frame.comps;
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

// `dict`'s entry `key`, or `abbreviation`'s as an inline picture names it.
Object Entry(Dict* dict, const char* key, const char* abbreviation) {
    if (!dict) return Object(objNull);
    Object value = dict->lookup(key);
    if (value.isNull()) return dict->lookup(abbreviation);
    return value;
}

// Every component is decoded, whatever the colour space takes: the space's own, an alpha one,
// and no more than four when it names none.
uint64_t ComponentsAllowed(Dict* dict) {
    return std::max<uint64_t>(ComponentsOf(Entry(dict, "ColorSpace", "CS")), 4) + 1;
}

uint64_t ComponentsAllowed(Stream* str) { return ComponentsAllowed(str ? str->getDict() : nullptr); }

// The picture's decoder holds its whole bitmap, at one bit a sample, before any row is read.
bool HeldWholeByFilter(Stream* str) {
    for (Stream* s = str; s; s = s->getNextStream()) {
        if (s->getKind() == strJBIG2) return true;
        if (s == s->getBaseStream()) break;
    }
    return false;
}

uint64_t Side(int side) { return side > 0 ? static_cast<uint64_t>(side) : 0; }

// What the picture drawn with `state`'s transform takes enlarged on the device: Splash scales a
// picture whole, up to eight bytes a pixel with its alpha.
uint64_t EnlargedBytes(GfxState* state) {
    if (!state) return 0;
    const double* m = state->getCTM();
    const double across = std::ceil(std::hypot(m[0], m[1])) + 2;
    const double down = std::ceil(std::hypot(m[2], m[3])) + 2;
    const double bytes = across * down * 8;
    if (!(bytes < static_cast<double>(kBudget) * 8)) return kBudget * 8;
    return static_cast<uint64_t>(bytes);
}

// One component of openjpeg's samples at four bytes each: the largest block a decoder of a
// picture of `width` x `height` takes.
uint64_t SamplesBytes(uint64_t width, uint64_t height) {
    return WithinBudget(Allowed(width), Allowed(height), 1, 32) ? Allowed(width) * Allowed(height) * 4 : kBudget;
}

// The frame of a picture of `width` x `height` with `comps` components at most, drawn with
// `state`'s transform (may be null). Besides the picture's own blocks, Splash makes blocks the
// size of the page's surface while it draws one (an image mask's soft mask, a pattern's fill).
Frame FrameOf(uint64_t width, uint64_t height, uint64_t comps, GfxState* state) {
    Frame frame;
    frame.active = true;
    frame.width = width;
    frame.height = height;
    frame.comps = comps;
    frame.block = std::max({SamplesBytes(width, height), EnlargedBytes(state), kAllowance, t_state.surface});
    return frame;
}

}  // namespace

Drawing::Drawing() {
    t_state = State{};
    t_state.drawing = true;
}

Drawing::~Drawing() { t_state = State{}; }

void SurfaceIs(int width, int height) { t_state.surface = Times(Times(Side(width), Side(height)), 8); }

Picture::Picture(GfxState* state, Stream* str, int width, int height, Stream* maskStr, int maskWidth, int maskHeight)
    : m_saved(t_state.frame) {
    State& s = t_state;
    if (!s.drawing) return;
    const uint64_t across = std::max(Side(width), Side(maskWidth));
    const uint64_t down = std::max(Side(height), Side(maskHeight));
    // A JBIG2 page bitmap is held whole, as large as the dictionary says: poppler refuses to
    // allocate one past the budget and would still read every row of an empty one.
    if (HeldWholeByFilter(str) && !WithinBudget(across, down, 1, 1)) Refuse();
    s.frame = FrameOf(across, down, std::max(ComponentsAllowed(str), maskStr ? ComponentsAllowed(maskStr) : 0), state);
}

Picture::Picture(Dict* dict, GfxState* state, Dict* maskDict) : m_saved(t_state.frame) {
    State& s = t_state;
    if (!s.drawing) return;
    // A side not given binds nothing.
    const auto side = [](Dict* of, const char* key, const char* abbreviation, uint64_t otherwise) {
        const Object value = Entry(of, key, abbreviation);
        return value.isInt() && value.getInt() > 0 ? static_cast<uint64_t>(value.getInt()) : otherwise;
    };
    uint64_t across = side(dict, "Width", "W", 0xffffffff);
    uint64_t down = side(dict, "Height", "H", 0xffffffff);
    uint64_t comps = ComponentsAllowed(dict);
    if (maskDict) {
        across = std::max(across, side(maskDict, "Width", "W", 0));
        down = std::max(down, side(maskDict, "Height", "H", 0));
        comps = std::max(comps, ComponentsAllowed(maskDict));
    }
    s.frame = FrameOf(across, down, comps, state);
}

Picture::~Picture() { t_state.frame = m_saved; }

bool IsPicture(Dict* dict) { return !Entry(dict, "Width", "W").isNull(); }

bool JpxFits(uint64_t width, uint64_t height, uint64_t comps, uint64_t tiles) {
    if (!t_state.drawing) return true;
    // Four bytes a sample, and what each tile of the grid keeps: a grid finer than the picture
    // needs costs what its tiles cost, however its count rounds.
    const uint64_t grid = Times(tiles, Plus(kTileBytes, Times(comps, kTileComponentBytes)));
    const bool fits = StatementFits(width, height, comps, Plus(SamplesCost(width, height, comps, 32), grid));
    if (!fits) Refuse();
    return fits;
}

bool JpxHeaderFits(void* codec, const opj_image* image) {
    uint64_t tiles = 1;
    if (opj_codestream_info_v2_t* info = opj_get_cstr_info(static_cast<opj_codec_t*>(codec))) {
        tiles = uint64_t{info->tw} * info->th;
        opj_destroy_cstr_info(&info);
    }
    return JpxFits(uint64_t{image->x1} - image->x0, uint64_t{image->y1} - image->y0, image->numcomps, tiles);
}

bool JpegFits(uint64_t width, uint64_t height, uint64_t comps, bool heldWhole) {
    if (!t_state.drawing) return true;
    // Held whole, two bytes a coefficient; else a few rows at a time, which any width can afford.
    const uint64_t cost = heldWhole ? SamplesCost(width, height, comps, 16) : SamplesCost(width, 16, comps, 16);
    const bool fits = StatementFits(width, height, 0, cost);
    if (!fits) Refuse();
    return fits;
}

bool Refused() { return t_state.refusals != 0; }

unsigned Refusals() { return t_state.refusals; }

bool MaskFits(int width, int height, int bits) {
    if (width <= 0 || height <= 0) return true;
    if (WithinBudget(Side(width), Side(height), 1, static_cast<uint64_t>(std::max(bits, 1)))) return true;
    if (t_state.drawing) Refuse();
    return false;
}

bool AllocationFits(size_t bytes) {
    const State& s = t_state;
    if (!s.drawing || !s.frame.active || bytes <= s.frame.block) return true;
    Refuse();
    return false;
}

}  // namespace picturebound
