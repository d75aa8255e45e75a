#include "SGifDecoder.h"

#include <gdk-pixbuf/gdk-pixbuf.h>

#include <cstdint>
#include <memory>

namespace SOUI {

namespace {

struct GObjectUnref {
    void operator()(void* p) const {
        if (p != nullptr) g_object_unref(p);
    }
};
using ScopedLoader = std::unique_ptr<GdkPixbufLoader, GObjectUnref>;
using ScopedIter = std::unique_ptr<GdkPixbufAnimationIter, GObjectUnref>;

struct GErrorFree {
    void operator()(GError* e) const {
        if (e != nullptr) g_error_free(e);
    }
};
using ScopedError = std::unique_ptr<GError, GErrorFree>;

// Skips a chain of data sub-blocks at `at`; false when the stream ends inside it.
bool SkipSubBlocks(std::string_view b, size_t* at) {
    while (*at < b.size()) {
        const size_t len = static_cast<unsigned char>(b[*at]);
        ++*at;
        if (len == 0) return true;
        *at += len;
    }
    return false;
}

size_t ColorTableBytes(unsigned char packed) { return (packed & 0x80) != 0 ? 3u << ((packed & 0x07) + 1) : 0; }

}  // namespace

int SGifDecoder::CountImages(std::string_view b) {
    if (b.size() < 13 || (b.substr(0, 6) != "GIF87a" && b.substr(0, 6) != "GIF89a")) return 0;
    size_t at = 13 + ColorTableBytes(static_cast<unsigned char>(b[10]));
    int images = 0;
    while (at < b.size()) {
        const unsigned char kind = static_cast<unsigned char>(b[at++]);
        if (kind == 0x3B) break;  // trailer
        if (kind == 0x21) {       // extension: label, then sub-blocks
            ++at;
            if (!SkipSubBlocks(b, &at)) break;
            continue;
        }
        if (kind != 0x2C || at + 9 > b.size()) break;  // anything else: the stream is damaged here
        at += 9 + ColorTableBytes(static_cast<unsigned char>(b[at + 8]));
        ++at;  // LZW minimum code size
        if (!SkipSubBlocks(b, &at)) break;
        ++images;
    }
    return images;
}

bool SGifDecoder::Decode(std::string_view bytes, std::vector<SGifFrame>* frames, std::string* error) {
    frames->clear();
    const int count = CountImages(bytes);
    if (count <= 0) {
        if (error != nullptr) *error = "not a GIF picture";
        return false;
    }
    GError* raw = nullptr;
    ScopedLoader loader(gdk_pixbuf_loader_new_with_type("gif", &raw));
    const bool written = loader != nullptr && gdk_pixbuf_loader_write(loader.get(), reinterpret_cast<const guchar*>(bytes.data()),
                                                                       bytes.size(), &raw);
    // A loader is closed even after a failed write; the first error is the one kept.
    const bool ok = loader != nullptr && gdk_pixbuf_loader_close(loader.get(), raw == nullptr ? &raw : nullptr) && written;
    const ScopedError err(raw);
    GdkPixbufAnimation* anim = ok ? gdk_pixbuf_loader_get_animation(loader.get()) : nullptr;
    if (anim == nullptr) {
        if (error != nullptr) *error = err != nullptr ? err->message : "the GIF does not decode";
        return false;
    }
    // gdk-pixbuf composes each frame and knows its delay; it walks on a clock of our own making
    // (the animation loops, so the walk stops after the images the stream holds).
    G_GNUC_BEGIN_IGNORE_DEPRECATIONS
    GTimeVal clock{0, 0};
    ScopedIter iter(gdk_pixbuf_animation_get_iter(anim, &clock));
    int64_t elapsedMs = 0;
    for (int i = 0; i < count && iter != nullptr; ++i) {
        SGifFrame frame;
        frame.bitmap = SBitmap::FromPixbuf(gdk_pixbuf_animation_iter_get_pixbuf(iter.get()));
        frame.delayMs = gdk_pixbuf_animation_iter_get_delay_time(iter.get());
        if (frame.bitmap == nullptr) break;
        frames->push_back(frame);
        if (frame.delayMs < 0) break;
        elapsedMs += frame.delayMs;
        clock.tv_sec = static_cast<glong>(elapsedMs / 1000);
        clock.tv_usec = static_cast<glong>(elapsedMs % 1000 * 1000);
        gdk_pixbuf_animation_iter_advance(iter.get(), &clock);
    }
    G_GNUC_END_IGNORE_DEPRECATIONS
    if (frames->empty()) {
        if (error != nullptr) *error = "out of memory";
        return false;
    }
    return true;
}

}  // namespace SOUI
