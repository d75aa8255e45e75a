#include "JpxSamples.h"

#include "PictureStatedSize.h"

#include <Object.h>
#include <Dict.h>
#include <Error.h>
#include <Stream.h>

#include <openjpeg.h>

#include <algorithm>
#include <climits>
#include <cstdint>
#include <vector>

namespace {

// Read ahead by openjpeg for the header's small reads; the tile data goes straight to its own
// buffer.
constexpr OPJ_SIZE_T kReadAhead = OPJ_SIZE_T{64} << 10;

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

// One try at decoding the whole picture as `format`, from the start of its bytes. `refused` is
// set when its header states more than its dictionary `dict` or the budget allow.
ScopedImage DecodeAs(OPJ_CODEC_FORMAT format, Source& source, bool indexed, Dict* dict, bool& refused) {
    source.pos = 0;
    std::unique_ptr<opj_stream_t, StreamCloser> stream(opj_stream_create(kReadAhead, OPJ_TRUE));
    std::unique_ptr<opj_codec_t, CodecCloser> codec(opj_create_decompress(format));
    if (!stream || !codec) return nullptr;
    opj_stream_set_user_data(stream.get(), &source, nullptr);
    opj_stream_set_read_function(stream.get(), &Source::Read);
    opj_stream_set_skip_function(stream.get(), &Source::Skip);
    opj_stream_set_seek_function(stream.get(), &Source::Seek);
    opj_stream_set_user_data_length(stream.get(), static_cast<OPJ_UINT64>(source.length));
    opj_set_warning_handler(codec.get(), &Warning, nullptr);
    opj_set_error_handler(codec.get(), &Failure, nullptr);
    opj_dparameters_t parameters;
    opj_set_default_decoder_parameters(&parameters);
    // An indexed picture's palette is the dictionary's, not the codestream's.
    if (indexed) parameters.flags |= OPJ_DPARAMETERS_IGNORE_PCLR_CMAP_CDEF_FLAG;
    if (!opj_setup_decoder(codec.get(), &parameters)) return nullptr;
    opj_image_t* read = nullptr;
    const bool header = opj_read_header(stream.get(), codec.get(), &read);
    ScopedImage image(read);
    if (!header || !image) return nullptr;
    // Checked before openjpeg allocates the tiles and samples the header states.
    if (!PictureStatedSize::JpxFits(uint64_t{image->x1} - image->x0, uint64_t{image->y1} - image->y0, image->numcomps,
                                    dict)) {
        refused = true;
        return nullptr;
    }
    if (!opj_set_decode_area(codec.get(), image.get(), 0, 0, 0, 0)) return nullptr;
    if (!opj_decode(codec.get(), stream.get(), image.get()) || !opj_end_decompress(codec.get(), stream.get())) {
        return nullptr;
    }
    return image;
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

// One component's samples as bytes: through a table of every value its precision allows, and
// SampleForm itself for a value outside them.
class ComponentBytes {
public:
    void Prepare(const OPJ_INT32* plane, const SampleForm& form, OPJ_UINT32 precision, bool isSigned) {
        m_view.plane = plane;
        m_view.form = form;
        if (form.IsEightBits() || precision == 0 || precision > 16) return;
        const int size = 1 << precision;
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

}  // namespace

std::unique_ptr<JpxSamples> JpxSamples::Decode(BaseStream* source, Dict* dict, bool* refused) {
    bool refusedHere = false;
    if (!refused) refused = &refusedHere;
    *refused = false;
    if (!source) return nullptr;
    bool indexed = false;
    bool maskInData = false;
    if (dict) {
        const Object space = dict->lookup("ColorSpace");
        if (space.isArray() && space.arrayGetLength() > 0) indexed = space.arrayGet(0).isName("Indexed");
        const Object mask = dict->lookup("SMaskInData");
        maskInData = mask.isInt() && mask.getInt() != 0;
    }
    std::unique_ptr<BaseStream> bytes(source->copy());
    if (!bytes) return nullptr;
    Source reading{bytes.get(), source->getStart(), source->getLength()};
    if (reading.length <= 0) return nullptr;
    // openjpeg is told the length: a stream that ends before it (a cut file) is left to poppler,
    // which tells openjpeg what it could read.
    bytes->reset();
    bytes->setPos(reading.start + reading.length - 1);
    if (bytes->getChar() == EOF) return nullptr;
    reading.streamAt = -1;

    ScopedImage image;
    for (const OPJ_CODEC_FORMAT format : {OPJ_CODEC_JP2, OPJ_CODEC_J2K, OPJ_CODEC_JPT}) {
        image = DecodeAs(format, reading, indexed, dict, *refused);
        if (image || *refused) break;
    }
    if (!image || image->numcomps == 0 || !image->comps) return nullptr;
    const Components components = ComponentsOf(*image);
    // The components given: an alpha one only when the mask is in the data.
    const int given = static_cast<int>(image->numcomps) - (components.alpha && !maskInData ? 1 : 0);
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
        parts[c].Prepare(comp.data, form, comp.prec, comp.sgnd != 0);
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
