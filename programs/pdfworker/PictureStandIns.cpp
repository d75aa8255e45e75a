// The library entry points on the way to a picture's decoder, stood in for in this worker only
// (an executable's symbols come before its libraries'), so that the picture bound stands on every
// path poppler takes: each hands on to the library's own and adds the bound's frame or check.
// Nothing else in the program carries them: the window's process binds every library to the
// real entry point.
//
// poppler's are C++ members, called across its library through its own table of entry points
// and reached here by their mangled names; the poppler of this build's Debian release is the one
// they are written for.

#include <dlfcn.h>

#include <Gfx.h>
#include <Object.h>
#include <Stream.h>
#include <splash/Splash.h>
#include <splash/SplashErrorCodes.h>

// libjpeg's headers want these first.
#include <cstdio>
#include <jerror.h>
#include <jpeglib.h>
#include <openjpeg.h>

#include "PictureBound.h"

namespace {

// The library's own entry point behind the one this file stands in for.
void* Real(const char* name, const char* version = nullptr) {
    void* found = version ? ::dlvsym(RTLD_NEXT, name, version) : nullptr;
    return found ? found : ::dlsym(RTLD_NEXT, name);
}

template <typename Function>
Function RealAs(const char* name, const char* version = nullptr) {
    return reinterpret_cast<Function>(Real(name, version));
}

// The picture's mask stream's dictionary (a soft mask or a stencil mask), or null.
Dict* MaskDictionary(Dict* dict, Object& mask) {
    if (!dict) return nullptr;
    mask = dict->lookup("SMask");
    if (!mask.isStream()) mask = dict->lookup("Mask");
    return mask.isStream() ? mask.streamGetDict() : nullptr;
}

}  // namespace

// poppler's Gfx::doImage(Object* ref, Stream* str, bool inlineImg) and the others below, under
// their mangled names.
#define GFX_DO_IMAGE "_ZN3Gfx7doImageEP6ObjectP6Streamb"
#define STREAM_MAKE_FILTER "_ZN6Stream10makeFilterEPKcPS_P6ObjectiP4Dict"
#define SPLASH_DRAW_IMAGE "_ZN6Splash9drawImageEPFbPvPhS1_EPFvS0_P12SplashBitmapES0_15SplashColorModebiiPdbb"
#define SPLASH_FILL_IMAGE_MASK "_ZN6Splash13fillImageMaskEPFbPvPhES0_iiPdb"

void GfxDoImage(Gfx* gfx, Object* ref, Stream* str, bool inlineImg) __asm__(GFX_DO_IMAGE);
Stream* StreamMakeFilter(Stream* self, const char* name, Stream* str, Object* params, int recursion, Dict* dict)
    __asm__(STREAM_MAKE_FILTER);
SplashError SplashDrawImage(Splash* splash, SplashImageSource src, SplashICCTransform tf, void* srcData,
                            SplashColorMode srcMode, bool srcAlpha, int w, int h, SplashCoord* mat, bool interpolate,
                            bool tilingPattern) __asm__(SPLASH_DRAW_IMAGE);
SplashError SplashFillImageMask(Splash* splash, SplashImageMaskSource src, void* srcData, int w, int h,
                                SplashCoord* mat, bool glyphMode) __asm__(SPLASH_FILL_IMAGE_MASK);

// Every picture poppler draws, from the moment it starts on it: it asks a JPEG 2000 picture's
// parameters, which decodes it whole, before the device sees the picture (an inline picture, a
// picture under a second filter, one in a hidden layer), and it fills an image mask with a
// pattern through the device's soft mask, which no device call for pictures frames.
void GfxDoImage(Gfx* gfx, Object* ref, Stream* str, bool inlineImg) {
    using DoImage = void (*)(Gfx*, Object*, Stream*, bool);
    static const auto real = RealAs<DoImage>(GFX_DO_IMAGE);
    Dict* dict = str ? str->getDict() : nullptr;
    Object mask;
    const picturebound::Picture bound(dict, gfx ? gfx->getState() : nullptr, MaskDictionary(dict, mask));
    real(gfx, ref, str, inlineImg);
}

// A picture's filters are made as its stream is, and a filter may allocate from its parameters
// there (a CCITT stream's lines, from /Columns), before any drawing call.
Stream* StreamMakeFilter(Stream* self, const char* name, Stream* str, Object* params, int recursion, Dict* dict) {
    using MakeFilter = Stream* (*)(Stream*, const char*, Stream*, Object*, int, Dict*);
    static const auto real = RealAs<MakeFilter>(STREAM_MAKE_FILTER);
    if (!picturebound::IsPicture(dict)) return real(self, name, str, params, recursion, dict);
    const picturebound::Picture bound(dict);
    return real(self, name, str, params, recursion, dict);
}

// A refused picture's stream gives nothing, and Splash would still read it row by row to the
// dictionary's end: once the page is refused, no picture is drawn.
SplashError SplashDrawImage(Splash* splash, SplashImageSource src, SplashICCTransform tf, void* srcData,
                            SplashColorMode srcMode, bool srcAlpha, int w, int h, SplashCoord* mat, bool interpolate,
                            bool tilingPattern) {
    using DrawImage = SplashError (*)(Splash*, SplashImageSource, SplashICCTransform, void*, SplashColorMode, bool,
                                      int, int, SplashCoord*, bool, bool);
    static const auto real = RealAs<DrawImage>(SPLASH_DRAW_IMAGE);
    if (picturebound::Refused()) return splashErrGeneric;
    return real(splash, src, tf, srcData, srcMode, srcAlpha, w, h, mat, interpolate, tilingPattern);
}

SplashError SplashFillImageMask(Splash* splash, SplashImageMaskSource src, void* srcData, int w, int h,
                                SplashCoord* mat, bool glyphMode) {
    using FillImageMask = SplashError (*)(Splash*, SplashImageMaskSource, void*, int, int, SplashCoord*, bool);
    static const auto real = RealAs<FillImageMask>(SPLASH_FILL_IMAGE_MASK);
    if (picturebound::Refused()) return splashErrGeneric;
    return real(splash, src, srcData, w, h, mat, glyphMode);
}

// The decoders' header reads, as every library in the worker calls them: each statement is held
// against the picture being drawn once the library has read it, before anything is decoded.
extern "C" {

OPJ_BOOL OPJ_CALLCONV opj_read_header(opj_stream_t* stream, opj_codec_t* codec, opj_image_t** image) {
    using ReadHeader = OPJ_BOOL(OPJ_CALLCONV*)(opj_stream_t*, opj_codec_t*, opj_image_t**);
    static const auto real = RealAs<ReadHeader>("opj_read_header");
    if (!real || !real(stream, codec, image)) return OPJ_FALSE;
    if (!image || !*image || picturebound::JpxHeaderFits(codec, *image)) return OPJ_TRUE;
    opj_image_destroy(*image);
    *image = nullptr;
    return OPJ_FALSE;
}

int jpeg_read_header(j_decompress_ptr cinfo, boolean require_image) {
    using ReadHeader = int (*)(j_decompress_ptr, boolean);
    static const auto real = RealAs<ReadHeader>("jpeg_read_header", "LIBJPEG_6.2");
    if (!real) return JPEG_SUSPENDED;
    const int read = real(cinfo, require_image);
    if (read != JPEG_HEADER_OK) return read;
    // A progressive picture, or one with a scan for each component, holds every coefficient
    // before its first row.
    if (picturebound::JpegFits(cinfo->image_width, cinfo->image_height, static_cast<uint64_t>(cinfo->num_components),
                               jpeg_has_multiple_scans(cinfo))) {
        return read;
    }
    // Failed as a damaged JPEG fails: through its error handler, which leaves the decoder. Not
    // the "too big" code: poppler's handler takes the dictionary's size and goes on after it.
    cinfo->err->msg_code = JERR_OUT_OF_MEMORY;
    (*cinfo->err->error_exit)(reinterpret_cast<j_common_ptr>(cinfo));
    return JPEG_SUSPENDED;  // a handler that returns: nothing was read
}

}  // extern "C"
