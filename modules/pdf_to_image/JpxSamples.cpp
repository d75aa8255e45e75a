#include "JpxSamples.h"

#include "PictureBound.h"

#include <Object.h>
#include <Dict.h>
#include <Error.h>
#include <Stream.h>

#include <openjpeg.h>

#include <algorithm>
#include <climits>
#include <cstdint>
#include <string>
#include <vector>

namespace {

// Read ahead by openjpeg for the header's small reads; the tile data goes straight to its own
// buffer. openjpeg's own default, as poppler's stream takes it: glibc maps a block this size
// afresh, and once it is freed serves blocks up to its size from the heap and keeps twice that
// free there, so the decoder's buffers of many small pictures are not mapped and faulted in anew
// for each (64 KiB took seven times the page faults, a third more time, on a document of them).
constexpr OPJ_SIZE_T kReadAhead = OPJ_SIZE_T{1} << 20;
// Read ahead when only the header is read: its boxes and markers take a few hundred bytes.
constexpr OPJ_SIZE_T kHeaderReadAhead = OPJ_SIZE_T{1} << 10;

// The picture's bytes as openjpeg asks for them, answered as poppler's stream answers from its
// copy: reads end at the length, skips always report what was asked.
struct Source {
    BaseStream* stream = nullptr;
    Goffset start = 0;
    Goffset length = 0;
    Goffset pos = 0;      // where openjpeg reads next
    Goffset streamAt = 0;  // where `stream` reads next

    static OPJ_SIZE_T Read(void* buffer, OPJ_SIZE_T bytes, void* data) {
        auto* source = static_cast<Source*>(data);
        if (source->pos >= source->length) return static_cast<OPJ_SIZE_T>(-1);
        const OPJ_SIZE_T left = static_cast<OPJ_SIZE_T>(source->length - source->pos);
        const OPJ_SIZE_T wanted = std::min(bytes, left);
        if (source->streamAt != source->pos) {
            source->stream->setPos(source->start + source->pos);
            source->streamAt = source->pos;
        }
        OPJ_SIZE_T got = 0;
        while (got < wanted) {
            const int chunk = static_cast<int>(std::min<OPJ_SIZE_T>(wanted - got, INT_MAX));
            const int n = source->stream->doGetChars(chunk, static_cast<unsigned char*>(buffer) + got);
            if (n <= 0) break;
            got += static_cast<OPJ_SIZE_T>(n);
        }
        source->pos += static_cast<Goffset>(got);
        source->streamAt = source->pos;
        return got > 0 ? got : static_cast<OPJ_SIZE_T>(-1);
    }
    static OPJ_OFF_T Skip(OPJ_OFF_T skip, void* data) {
        auto* source = static_cast<Source*>(data);
        source->pos += std::min<Goffset>(skip, source->length - source->pos);
        return skip;
    }
    static OPJ_BOOL Seek(OPJ_OFF_T to, void* data) {
        auto* source = static_cast<Source*>(data);
        if (to > source->length) return OPJ_FALSE;
        source->pos = to;
        return OPJ_TRUE;
    }
};

void Warning(const char* text, void*) { error(errSyntaxWarning, -1, "{0:s}", text); }
void Failure(const char* text, void*) { error(errSyntaxError, -1, "{0:s}", text); }

struct CodecCloser {
    void operator()(opj_codec_t* codec) const { opj_destroy_codec(codec); }
};
struct StreamCloser {
    void operator()(opj_stream_t* stream) const { opj_stream_destroy(stream); }
};
struct ImageCloser {
    void operator()(opj_image_t* image) const { opj_image_destroy(image); }
};
using ScopedImage = std::unique_ptr<opj_image_t, ImageCloser>;

// A codec for `format` reading from the start of `source`'s bytes through `stream`.
struct Codec {
    std::unique_ptr<opj_stream_t, StreamCloser> stream;
    std::unique_ptr<opj_codec_t, CodecCloser> codec;
};

Codec Prepare(OPJ_CODEC_FORMAT format, Source& source, bool indexed, OPJ_SIZE_T readAhead) {
    source.pos = 0;
    Codec made{std::unique_ptr<opj_stream_t, StreamCloser>(opj_stream_create(readAhead, OPJ_TRUE)),
               std::unique_ptr<opj_codec_t, CodecCloser>(opj_create_decompress(format))};
    if (!made.stream || !made.codec) return {};
    opj_stream_t* stream = made.stream.get();
    opj_stream_set_user_data(stream, &source, nullptr);
    opj_stream_set_read_function(stream, &Source::Read);
    opj_stream_set_skip_function(stream, &Source::Skip);
    opj_stream_set_seek_function(stream, &Source::Seek);
    opj_stream_set_user_data_length(stream, static_cast<OPJ_UINT64>(source.length));
    opj_set_warning_handler(made.codec.get(), &Warning, nullptr);
    opj_set_error_handler(made.codec.get(), &Failure, nullptr);
    opj_dparameters_t parameters;
    opj_set_default_decoder_parameters(&parameters);
    // An indexed picture's palette is the dictionary's, not the codestream's.
    if (indexed) parameters.flags |= OPJ_DPARAMETERS_IGNORE_PCLR_CMAP_CDEF_FLAG;
    if (!opj_setup_decoder(made.codec.get(), &parameters)) return {};
    return made;
}

// The picture's header as `made` reads it: its size, components and colours, nothing decoded.
// Null with `refused` set when openjpeg's statement asked for more than the picture being
// decoded may take (PictureBound), before it allocated the tiles and samples it states.
ScopedImage ReadHeader(const Codec& made, bool& refused) {
    if (!made.codec) return nullptr;
    const unsigned before = picturebound::Refusals();
    opj_image_t* read = nullptr;
    const bool header = opj_read_header(made.stream.get(), made.codec.get(), &read);
    ScopedImage image(read);
    // Asked here as well: a process without the worker's stand-ins reads headers as they are.
    if (header && image) picturebound::JpxHeaderFits(made.codec.get(), image.get());
    if (picturebound::Refusals() != before) {
        refused = true;
        return nullptr;
    }
    return header ? std::move(image) : nullptr;
}

// One try at decoding the whole picture as `format`, from the start of its bytes.
ScopedImage DecodeAs(OPJ_CODEC_FORMAT format, Source& source, bool indexed, bool& refused) {
    const Codec made = Prepare(format, source, indexed, kReadAhead);
    ScopedImage image = ReadHeader(made, refused);
    if (!image) return nullptr;
    if (!opj_set_decode_area(made.codec.get(), image.get(), 0, 0, 0, 0)) return nullptr;
    if (!opj_decode(made.codec.get(), made.stream.get(), image.get()) ||
        !opj_end_decompress(made.codec.get(), made.stream.get())) {
        return nullptr;
    }
    return image;
}

// The picture's header read as `format`, from the start of its bytes.
ScopedImage HeaderAs(OPJ_CODEC_FORMAT format, Source& source, bool indexed, bool& refused) {
    return ReadHeader(Prepare(format, source, indexed, kHeaderReadAhead), refused);
}

// `n` bytes of the picture from `at`; false when they are not all there.
bool ReadAt(Source& source, Goffset at, unsigned char* out, OPJ_SIZE_T n) {
    source.pos = at;
    for (OPJ_SIZE_T got = 0; got < n;) {
        const OPJ_SIZE_T read = Source::Read(out + got, n - got, &source);
        if (read == static_cast<OPJ_SIZE_T>(-1)) return false;
        got += read;
    }
    return true;
}

uint64_t BigEndian(const unsigned char* bytes, int n) {
    uint64_t value = 0;
    for (int i = 0; i < n; ++i) value = value << 8 | bytes[i];
    return value;
}

// Whether the codestream ends with its end marker, a line end or a few padding bytes after it
// at most: openjpeg fails on a codestream cut short, and poppler's stream then tells of grey.
bool EndsWithEndMarker(Source& source) {
    unsigned char tail[8];
    const Goffset n = std::min<Goffset>(source.length, sizeof tail);
    if (n < 2 || !ReadAt(source, source.length - n, tail, static_cast<OPJ_SIZE_T>(n))) return false;
    Goffset end = n;
    while (end > 2 && (tail[end - 1] == '\n' || tail[end - 1] == '\r' || tail[end - 1] == ' ' || tail[end - 1] == 0)) {
        --end;
    }
    return tail[end - 2] == 0xff && tail[end - 1] == 0xd9;
}

// What the JP2 header box tells a decoding before the codestream: the colour space of its first
// colour box, which openjpeg gives the decoded picture (not the header it reads). `told` is
// false when the header may hold a palette, which a decoding applies (the components given are
// then the palette's, not the codestream's), or has boxes this cannot follow.
struct Jp2Header {
    bool told = false;
    OPJ_COLOR_SPACE space = OPJ_CLRSPC_UNKNOWN;
};

OPJ_COLOR_SPACE SpaceOf(uint64_t enumcs) {
    switch (enumcs) {
    case 16: return OPJ_CLRSPC_SRGB;
    case 17: return OPJ_CLRSPC_GRAY;
    case 18: return OPJ_CLRSPC_SYCC;
    case 24: return OPJ_CLRSPC_EYCC;
    case 12: return OPJ_CLRSPC_CMYK;
    default: return OPJ_CLRSPC_UNKNOWN;
    }
}

Jp2Header ReadJp2Header(Source& source) {
    Jp2Header header;
    Goffset at = 0;
    Goffset end = source.length;
    bool inHeader = false;
    bool colour = false;
    while (at < end) {
        unsigned char box[16];
        if (end - at < 8 || !ReadAt(source, at, box, 8)) return {};
        uint64_t size = BigEndian(box, 4);
        Goffset contents = at + 8;
        if (size == 1) {
            if (end - at < 16 || !ReadAt(source, at + 8, box + 8, 8)) return {};
            size = BigEndian(box + 8, 8);
            contents = at + 16;
        } else if (size == 0) {
            size = static_cast<uint64_t>(end - at);
        }
        if (size < static_cast<uint64_t>(contents - at) || size > static_cast<uint64_t>(end - at)) return {};
        const std::string type(reinterpret_cast<const char*>(box) + 4, 4);
        if (!inHeader && type == "jp2c") return {};  // no header box before the codestream
        if (!inHeader && type == "jp2h") {
            inHeader = true;
            end = at + static_cast<Goffset>(size);
            at = contents;
            continue;
        }
        if (inHeader && type == "pclr") return {};
        if (inHeader && type == "colr" && !colour) {
            // Method 1 names an enumerated space, 2 a profile (an unknown space); others are odd.
            unsigned char colr[7];
            const Goffset length = at + static_cast<Goffset>(size) - contents;
            if (length < 3 || !ReadAt(source, contents, colr, static_cast<OPJ_SIZE_T>(std::min<Goffset>(length, 7)))) {
                return {};
            }
            if (colr[0] == 1 && length >= 7) {
                header.space = SpaceOf(BigEndian(colr + 3, 4));
            } else if (colr[0] != 2) {
                return {};
            }
            colour = true;
        }
        at += static_cast<Goffset>(size);
    }
    header.told = inHeader;
    return header;
}

// How poppler's stream brings one decoded sample to eight bits.
struct SampleForm {
    int adjust = 0;  // bits above eight, rounded away
    int depth = 8;
    int signedOffset = 0;
    bool indexed = false;

    unsigned char Byte(int r) const {
        if (!indexed) {
            r += signedOffset;
            if (adjust) {
                r = (r >> adjust) + ((r >> (adjust - 1)) % 2);
            } else if (depth < 8) {
                r = r << (8 - depth);
            }
        }
        return Clamp(r);
    }
    // An eight-bit unsigned sample only loses what is over 255.
    bool IsEightBits() const { return depth == 8 && adjust == 0 && signedOffset == 0; }
    static unsigned char Clamp(int r) { return static_cast<unsigned char>(r > 255 ? 255 : r); }
};

// One component's `samples` samples as bytes: through a table of every value its precision
// allows when they outnumber it, and SampleForm itself for the others and a value outside them.
// A small picture of sixteen bits has a fraction of the table's 65,536 values: filling the table
// took three times what it saved.
class ComponentBytes {
public:
    void Prepare(const OPJ_INT32* plane, size_t samples, const SampleForm& form, OPJ_UINT32 precision,
                 bool isSigned) {
        m_view.plane = plane;
        m_view.form = form;
        if (form.IsEightBits() || precision == 0 || precision > 16) return;
        const int size = 1 << precision;
        if (samples <= static_cast<size_t>(size)) return;
        m_view.low = isSigned ? -(size / 2) : 0;
        m_table.resize(static_cast<size_t>(size));
        for (int v = 0; v < size; ++v) m_table[static_cast<size_t>(v)] = form.Byte(m_view.low + v);
        m_view.table = m_table.data();
        m_view.size = static_cast<uint32_t>(size);
    }

    // What the loop over the pixels reads, copied into it so the bytes it writes are not taken
    // to change it.
    struct View {
        const OPJ_INT32* plane = nullptr;
        SampleForm form;
        const unsigned char* table = nullptr;
        uint32_t size = 0;
        int low = 0;

        unsigned char operator()(size_t i) const {
            const int r = plane[i];
            const uint32_t at = static_cast<uint32_t>(r) - static_cast<uint32_t>(low);
            return at < size ? table[at] : form.Byte(r);
        }
    };
    const View& Viewed() const { return m_view; }

private:
    View m_view;
    std::vector<unsigned char> m_table;
};

template <int N>
void Pack(const ComponentBytes* components, unsigned char* packed, size_t pixels) {
    ComponentBytes::View views[N];
    bool eightBits = true;
    for (int c = 0; c < N; ++c) {
        views[c] = components[c].Viewed();
        eightBits = eightBits && views[c].form.IsEightBits();
    }
    if (eightBits) {
        const OPJ_INT32* planes[N];
        for (int c = 0; c < N; ++c) planes[c] = views[c].plane;
        for (size_t i = 0; i < pixels; ++i) {
            unsigned char pixel[N];
#pragma GCC unroll 4
            for (int c = 0; c < N; ++c) pixel[c] = SampleForm::Clamp(planes[c][i]);
#pragma GCC unroll 4
            for (int c = 0; c < N; ++c) packed[i * N + c] = pixel[c];
        }
        return;
    }
    for (size_t i = 0; i < pixels; ++i) {
        unsigned char pixel[N];
#pragma GCC unroll 4
        for (int c = 0; c < N; ++c) pixel[c] = views[c](i);
#pragma GCC unroll 4
        for (int c = 0; c < N; ++c) packed[i * N + c] = pixel[c];
    }
}

// The colour components poppler's stream tells of, and whether one more is alpha.
struct Components {
    int colours = 1;
    bool alpha = false;
};

Components ComponentsOf(const opj_image_t& image) {
    const int all = static_cast<int>(image.numcomps);
    if (all == 4 && (image.color_space == OPJ_CLRSPC_SRGB || image.color_space == OPJ_CLRSPC_SYCC)) return {3, true};
    if (all == 2) return {1, true};
    if (all > 4) return {4, true};
    return {all == 3 || all == 4 ? all : 1, false};
}

// The components given: an alpha one only when the mask is in the data.
int Given(const opj_image_t& image, bool maskInData) {
    return static_cast<int>(image.numcomps) - (ComponentsOf(image).alpha && !maskInData ? 1 : 0);
}

// What the picture's dictionary (may be null) says of its samples.
struct DictFacts {
    bool indexed = false;
    bool maskInData = false;
};

DictFacts FactsOf(Dict* dict) {
    DictFacts facts;
    if (!dict) return facts;
    const Object space = dict->lookup("ColorSpace");
    if (space.isArray() && space.arrayGetLength() > 0) facts.indexed = space.arrayGet(0).isName("Indexed");
    const Object mask = dict->lookup("SMaskInData");
    facts.maskInData = mask.isInt() && mask.getInt() != 0;
    return facts;
}

// `source`'s bytes for a reading of their own, in `bytes` and `reading`; false when there are
// none, or they end before the stream's length (a cut file): openjpeg is told the length, and
// poppler's stream tells it what it could read instead.
bool OpenWhole(BaseStream* source, std::unique_ptr<BaseStream>& bytes, Source& reading) {
    if (!source) return false;
    bytes.reset(source->copy());
    if (!bytes) return false;
    reading = Source{bytes.get(), source->getStart(), source->getLength()};
    if (reading.length <= 0) return false;
    bytes->reset();
    bytes->setPos(reading.start + reading.length - 1);
    if (bytes->getChar() == EOF) return false;
    reading.streamAt = -1;
    return true;
}

// A component's side once decoded: its samples across the picture's area at their spacing.
uint64_t Side(uint32_t low, uint32_t high, uint32_t spacing) {
    if (spacing == 0) return 0;
    const auto ceil = [spacing](uint64_t v) { return (v + spacing - 1) / spacing; };
    return high > low ? ceil(high) - ceil(low) : 0;
}

}  // namespace

std::unique_ptr<JpxSamples> JpxSamples::Decode(BaseStream* source, Dict* dict, bool* refused) {
    // Decoded within what its dictionary lets it take.
    const picturebound::Picture bound(dict);
    bool refusedHere = false;
    if (!refused) refused = &refusedHere;
    *refused = false;
    const DictFacts facts = FactsOf(dict);
    const bool indexed = facts.indexed;
    std::unique_ptr<BaseStream> bytes;
    Source reading;
    if (!OpenWhole(source, bytes, reading)) return nullptr;

    ScopedImage image;
    for (const OPJ_CODEC_FORMAT format : {OPJ_CODEC_JP2, OPJ_CODEC_J2K, OPJ_CODEC_JPT}) {
        image = DecodeAs(format, reading, indexed, *refused);
        if (image || *refused) break;
    }
    if (!image || image->numcomps == 0 || !image->comps) return nullptr;
    const Components components = ComponentsOf(*image);
    const int given = Given(*image, facts.maskInData);
    const size_t pixels = size_t{image->comps[0].w} * image->comps[0].h;
    if (given < 1 || given > 4 || pixels == 0 || pixels > INT_MAX) return nullptr;
    ComponentBytes parts[4];
    for (int c = 0; c < given; ++c) {
        const opj_image_comp_t& comp = image->comps[c];
        if (!comp.data || size_t{comp.w} * comp.h != pixels) return nullptr;
        SampleForm form;
        form.depth = static_cast<int>(comp.prec);
        form.adjust = comp.prec > 8 ? static_cast<int>(comp.prec) - 8 : 0;
        // poppler takes the first component's precision for every signed one.
        form.signedOffset = comp.sgnd ? 1 << (image->comps[0].prec - 1) : 0;
        form.indexed = indexed;
        parts[c].Prepare(comp.data, pixels, form, comp.prec, comp.sgnd != 0);
    }
    // A pixel's bytes go over the first component's four-byte samples in place: pixel i's are
    // written only after its samples are read, and never reach pixel i + 1's.
    auto* packed = reinterpret_cast<unsigned char*>(image->comps[0].data);
    switch (given) {
    case 1: Pack<1>(parts, packed, pixels); break;
    case 2: Pack<2>(parts, packed, pixels); break;
    case 3: Pack<3>(parts, packed, pixels); break;
    default: Pack<4>(parts, packed, pixels); break;
    }
    for (OPJ_UINT32 c = 1; c < image->numcomps; ++c) {
        opj_image_data_free(image->comps[c].data);
        image->comps[c].data = nullptr;
    }
    return std::unique_ptr<JpxSamples>(
        new JpxSamples(image.release(), pixels * static_cast<size_t>(given), pixels * 4, components.colours));
}

JpxSamples::~JpxSamples() { opj_image_destroy(m_image); }

const unsigned char* JpxSamples::Data() const {
    return reinterpret_cast<const unsigned char*>(m_image->comps[0].data);
}

int JpxSamples::Colours(BaseStream* source, Dict* dict, bool* refused) {
    const picturebound::Picture bound(dict);
    bool refusedHere = false;
    if (!refused) refused = &refusedHere;
    *refused = false;
    const DictFacts facts = FactsOf(dict);
    // An indexed picture's colours are its dictionary's palette's.
    if (facts.indexed) return 0;
    std::unique_ptr<BaseStream> bytes;
    Source reading;
    if (!OpenWhole(source, bytes, reading)) return 0;
    for (const OPJ_CODEC_FORMAT format : {OPJ_CODEC_JP2, OPJ_CODEC_J2K, OPJ_CODEC_JPT}) {
        const ScopedImage image = HeaderAs(format, reading, facts.indexed, *refused);
        if (*refused) return 0;
        if (!image) continue;
        if (image->numcomps == 0 || !image->comps) return 0;
        if (!EndsWithEndMarker(reading)) return 0;
        if (format == OPJ_CODEC_JP2) {
            const Jp2Header header = ReadJp2Header(reading);
            if (!header.told) return 0;
            image->color_space = header.space;
        }
        // poppler's stream lets go of a picture whose given components differ in size, and
        // tells of one grey component then.
        const int given = std::min<int>(Given(*image, facts.maskInData), static_cast<int>(image->numcomps));
        const auto samples = [&image](const opj_image_comp_t& comp) {
            return Side(image->x0, image->x1, comp.dx) * Side(image->y0, image->y1, comp.dy);
        };
        for (int c = 1; c < given; ++c) {
            if (samples(image->comps[c]) != samples(image->comps[0])) return 1;
        }
        return ComponentsOf(*image).colours;
    }
    return 0;
}
