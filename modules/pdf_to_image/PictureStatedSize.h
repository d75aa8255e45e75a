#pragma once
// Tells whether a picture may be decoded: the size its dictionary gives and the size its own
// data states (a JPEG's frame, a JBIG2 page or region, a CCITT line, a JPEG 2000 codestream)
// must not ask a decoder for more than a budget, nor the data for more than the dictionary. The
// decoders allocate what the data states before reading any samples, so a small damaged file
// could otherwise take gigabytes and minutes before it fails.
// Stateless; any thread.

#include <cstdint>

class Dict;
class Stream;

class PictureStatedSize {
public:
    // What one picture's decoder may hold whole: poppler's own bound for one allocation (its sizes
    // are ints). A 12000 x 9000 RGB JPEG 2000 photo takes 1.3 GB in openjpeg and stays within it.
    // Pictures that are read row by row (Flate, raw, baseline JPEG, CCITT) are not held whole and
    // are not bound by it.
    static constexpr uint64_t kBudget = 0x7fffffff;

    // The most a picture's data may state of a side its dictionary gives: a scan a few rows taller
    // than its dictionary is drawn clipped, not refused.
    static constexpr uint64_t Allowed(uint64_t side) { return side + side / 8; }

    // The picture `str` as the page draws it, `width` x `height` samples (its dictionary's): its
    // filters' own statements read from the start of their data. An inline picture's data is part
    // of the page's content and is not read ahead: only its parameters are looked at. A statement
    // that cannot be read is left to the decoder, which fails on it as well.
    static bool Fits(Stream* str, int width, int height, bool inlineImg);
    // The same for a picture object as fetched from the file (its filters over its data), its
    // size read from its dictionary.
    static bool ObjectFits(Stream* str);
    // A mask Splash holds whole while it draws a picture: `width` x `height` of `bits` a sample.
    static bool MaskFits(int width, int height, int bits);

    // A JPEG 2000 codestream's header: `width` x `height` of `comps` components in `tiles` tiles,
    // decoded into four bytes a sample, against its dictionary `dict` (may be null).
    static bool JpxFits(uint64_t width, uint64_t height, uint64_t comps, Dict* dict, uint64_t tiles = 1);
    // The same for the JPEG 2000 bytes `data` gives (a JP2 file or a bare codestream), read from
    // their start: for a picture poppler's own stream decodes, which it does as soon as the
    // page asks its parameters.
    static bool JpxDataFits(Stream* data, Dict* dict);
};
