#include "PictureBound.h"

#include <dlfcn.h>

#include <Object.h>
#include <Dict.h>
#include <GfxState.h>
#include <Stream.h>

// libjpeg's headers want these first.
#include <cstdio>
#include <jerror.h>
#include <jpeglib.h>
#include <openjpeg.h>

#include <algorithm>
#include <cmath>
#include <string>

namespace picturebound {
namespace {

// Blocks any picture may take, whatever its size: line buffers, a decoder's tables, a small
// halftone's patterns.
constexpr uint64_t kFloor = uint64_t{64} << 20;
// A few tiles, whatever the picture's size.
constexpr uint64_t kFewTiles = 4096;

struct State {
    bool drawing = false;
    unsigned refusals = 0;
    Frame frame;
    // A JPEG 2000 header read outside any picture: poppler asking a picture's parameters.
    bool stray = false;
    uint64_t strayWidth = 0;
    uint64_t strayHeight = 0;
};

// Plain data, set up before any code runs: the allocation watch reads it from inside malloc.
constinit thread_local State t_state{};

void Refuse() { ++t_state.refusals; }

// Whether width x height samples of `comps` components of `bits` bits take at most the budget.
bool WithinBudget(uint64_t width, uint64_t height, uint64_t comps, uint64_t bits) {
    if (width == 0 || height == 0) return true;
    if (width > 0xffffffff || height > 0xffffffff || comps > 0xffff || bits > 32) return false;
    const uint64_t pixels = width * height;  // both sides are below 2^32
    if (pixels > kBudget * 8) return false;
    return pixels * std::max<uint64_t>(comps, 1) * std::max<uint64_t>(bits, 1) / 8 <= kBudget;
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

// Every component is decoded, whatever the colour space takes: the space's own, an alpha one,
// and no more than four when it names none.
uint64_t ComponentsAllowed(Dict* dict) {
    if (!dict) return 5;
    Object space = dict->lookup("ColorSpace");
    if (space.isNull()) space = dict->lookup("CS");
    return std::max<uint64_t>(ComponentsOf(space), 4) + 1;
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

// A JPEG 2000 header's statement: `width` x `height` of `comps` components in `tiles` tiles.
bool JpxFits(uint64_t width, uint64_t height, uint64_t comps, uint64_t tiles) {
    State& s = t_state;
    if (!s.drawing) return true;
    // Four bytes a sample; openjpeg keeps a few kilobytes for each tile of each component, so a
    // grid finer than 32 x 32 samples a tile on average takes more than the picture.
    bool fits = WithinBudget(width, height, comps, 32) && tiles <= std::max<uint64_t>(kFewTiles, width * height / 1024);
    if (fits && s.frame.active) {
        fits = width <= Allowed(s.frame.width) && height <= Allowed(s.frame.height) && comps <= s.frame.comps;
    } else if (fits) {
        s.stray = true;
        s.strayWidth = width;
        s.strayHeight = height;
    }
    if (!fits) Refuse();
    return fits;
}

// A JPEG frame's statement; a progressive picture's coefficients are all held, two bytes each,
// before any row comes.
bool JpegFits(uint64_t width, uint64_t height, uint64_t comps, bool progressive) {
    State& s = t_state;
    if (!s.drawing) return true;
    bool fits = !progressive || WithinBudget(width, height, comps, 16);
    if (fits && s.frame.active) fits = width <= Allowed(s.frame.width) && height <= Allowed(s.frame.height);
    if (!fits) Refuse();
    return fits;
}

// The library's own entry point behind the one this file stands in for.
void* Real(const char* name, const char* version) {
    void* found = version ? ::dlvsym(RTLD_NEXT, name, version) : nullptr;
    return found ? found : ::dlsym(RTLD_NEXT, name);
}

}  // namespace

Drawing::Drawing() {
    t_state = State{};
    t_state.drawing = true;
}

Drawing::~Drawing() { t_state = State{}; }

Picture::Picture(GfxState* state, Stream* str, int width, int height, Stream* maskStr, int maskWidth, int maskHeight)
    : m_saved(t_state.frame) {
    State& s = t_state;
    if (!s.drawing) return;
    const uint64_t across = std::max(Side(width), Side(maskWidth));
    const uint64_t down = std::max(Side(height), Side(maskHeight));
    // A JPEG 2000 header read while the page asked this picture's parameters is this picture's.
    // One left by a picture that never came here (hidden, or of no size) is held against the
    // next JPEG 2000 picture, and dropped at any other.
    if (s.stray && str && str->getKind() == strJPX &&
        (s.strayWidth > Allowed(across) || s.strayHeight > Allowed(down))) {
        Refuse();
    }
    s.stray = false;
    // A JBIG2 page bitmap is held whole, as large as the dictionary says: poppler refuses to
    // allocate one past the budget and would still read every row of an empty one.
    if (HeldWholeByFilter(str) && !WithinBudget(across, down, 1, 1)) Refuse();
    Frame frame;
    frame.active = true;
    frame.width = across;
    frame.height = down;
    frame.comps = std::max(ComponentsAllowed(str), maskStr ? ComponentsAllowed(maskStr) : 0);
    // Splash enlarges the decoded picture whole.
    frame.block = std::max({SamplesBytes(across, down), EnlargedBytes(state), kFloor});
    s.frame = frame;
}

Picture::Picture(Dict* dict) : m_saved(t_state.frame) {
    State& s = t_state;
    if (!s.drawing) return;
    const auto side = [dict](const char* key) {
        const Object value = dict ? dict->lookup(key) : Object(objNull);
        return value.isInt() && value.getInt() > 0 ? static_cast<uint64_t>(value.getInt()) : uint64_t{0xffffffff};
    };
    Frame frame;
    frame.active = true;
    frame.width = side("Width");
    frame.height = side("Height");
    frame.comps = ComponentsAllowed(dict);
    frame.block = std::max(SamplesBytes(frame.width, frame.height), kFloor);
    s.frame = frame;
}

Picture::~Picture() { t_state.frame = m_saved; }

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

// The decoders' header reads, as every library in the process calls them: each statement is held
// against the picture being drawn once the library has read it, before anything is decoded.
extern "C" {

OPJ_BOOL OPJ_CALLCONV opj_read_header(opj_stream_t* stream, opj_codec_t* codec, opj_image_t** image) {
    using ReadHeader = OPJ_BOOL(OPJ_CALLCONV*)(opj_stream_t*, opj_codec_t*, opj_image_t**);
    static const auto real = reinterpret_cast<ReadHeader>(picturebound::Real("opj_read_header", nullptr));
    if (!real || !real(stream, codec, image)) return OPJ_FALSE;
    if (!image || !*image) return OPJ_TRUE;
    const opj_image_t* read = *image;
    uint64_t tiles = 1;
    if (opj_codestream_info_v2_t* info = opj_get_cstr_info(codec)) {
        tiles = uint64_t{info->tw} * info->th;
        opj_destroy_cstr_info(&info);
    }
    if (picturebound::JpxFits(uint64_t{read->x1} - read->x0, uint64_t{read->y1} - read->y0, read->numcomps, tiles)) {
        return OPJ_TRUE;
    }
    opj_image_destroy(*image);
    *image = nullptr;
    return OPJ_FALSE;
}

int jpeg_read_header(j_decompress_ptr cinfo, boolean require_image) {
    using ReadHeader = int (*)(j_decompress_ptr, boolean);
    static const auto real = reinterpret_cast<ReadHeader>(picturebound::Real("jpeg_read_header", "LIBJPEG_6.2"));
    if (!real) return JPEG_SUSPENDED;
    const int read = real(cinfo, require_image);
    if (read != JPEG_HEADER_OK) return read;
    if (picturebound::JpegFits(cinfo->image_width, cinfo->image_height, static_cast<uint64_t>(cinfo->num_components),
                               cinfo->progressive_mode)) {
        return read;
    }
    // Failed as a damaged JPEG fails: through its error handler, which leaves the decoder. Not
    // the "too big" code: poppler's handler takes the dictionary's size and goes on after it.
    cinfo->err->msg_code = JERR_OUT_OF_MEMORY;
    (*cinfo->err->error_exit)(reinterpret_cast<j_common_ptr>(cinfo));
    return JPEG_SUSPENDED;  // a handler that returns: nothing was read
}

}  // extern "C"
