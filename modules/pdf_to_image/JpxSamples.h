#pragma once
// A JPEG 2000 picture's samples decoded from the file's bytes as openjpeg reads them, given as
// poppler's own JPEG 2000 stream gives them: eight bits a sample, a pixel's components side by
// side, an alpha component left out unless the picture says its mask is in its data. poppler's
// stream first copies the whole codestream into memory, which openjpeg then copies again, so two
// copies stood beside the decoder's working memory; here openjpeg's own is the only one.
// One picture; not thread-safe.

#include <cstddef>
#include <memory>

class BaseStream;
class Dict;
struct opj_image;

class JpxSamples {
public:
    // The picture held by `source` (a stream's bytes in the file, read through a copy of it), its
    // dictionary `dict` (may be null). Null when it is not decoded here the way poppler's stream
    // decodes it: no form of it decodes, its bytes end before its length, it has more than four
    // components to give or components of different sizes. poppler's stream then reads it.
    // Also null, with `refused` (may be null) set, when, read while a page is drawn, its header
    // states more than its dictionary lets it take (PictureBound): no reader should decode it then.
    static std::unique_ptr<JpxSamples> Decode(BaseStream* source, Dict* dict, bool* refused = nullptr);
    // The colour components poppler's stream tells of for the same picture once decoded (1, 3 or
    // 4), read from its header alone: nothing decoded. 0 when the header cannot tell them as a
    // decoding would: it does not read, the bytes end before the length, the codestream does not
    // end with its end marker (cut short, it does not decode), the picture may hold a palette of
    // its own, or its dictionary names an indexed space. Also 0, with `refused` (may be null)
    // set, when its header states more than Decode allows.
    static int Colours(BaseStream* source, Dict* dict, bool* refused = nullptr);
    ~JpxSamples();
    JpxSamples(const JpxSamples&) = delete;
    JpxSamples& operator=(const JpxSamples&) = delete;

    const unsigned char* Data() const;
    size_t Size() const { return m_size; }
    // What the samples take in memory: openjpeg's buffer of four bytes a pixel they are packed in.
    size_t Held() const { return m_held; }
    // The colour components poppler's stream tells of (1, 3 or 4), an alpha one not counted.
    int Colours() const { return m_colours; }

private:
    JpxSamples(opj_image* image, size_t size, size_t held, int colours)
        : m_image(image), m_size(size), m_held(held), m_colours(colours) {}

    opj_image* m_image;  // the samples, packed into the first component's buffer
    size_t m_size;
    size_t m_held;
    int m_colours;
};
