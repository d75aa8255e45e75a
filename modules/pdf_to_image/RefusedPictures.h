#pragma once
// Finds, once as a document opens, every picture whose data states more than it may decode
// (PictureStatedSize), whatever path would draw it: named by a page or a form at any depth, in a
// tiling pattern, a Type3 glyph or a soft mask's group, or inline in any content. poppler's own
// JPEG 2000 stream decodes a whole picture as soon as its parameters are asked, before a drawing
// device sees it, so the look is made on the objects of the file, not on the paths a page takes.
// Each such object (for an inline picture, the content that holds it) then reads as no data
// wherever it is fetched from, and tells that it was reached: the page that reaches one is left
// at once and refused.
// Owned by PdfCoreDocument; not thread-safe, as the document is not.

#include <cstddef>
#include <memory>
#include <vector>

#include <Object.h>

class Stream;
class XRef;

class RefusedPictures {
public:
    RefusedPictures();
    ~RefusedPictures();
    RefusedPictures(const RefusedPictures&) = delete;
    RefusedPictures& operator=(const RefusedPictures&) = delete;

    // Looks through every stream object of `xref`, which must outlive this or be let go by
    // Release first. The refused ones stand in its table from now on.
    void Sweep(XRef* xref);
    // The refused objects go back to the file.
    void Release();
    // An object Sweep refused was read (or drawn) since the last ClearReached.
    bool Reached() const;
    void ClearReached();
    // `str` (may be null) is a refused object's stream.
    static bool IsRefused(Stream* str);

    struct Reach;

private:
    // Whether the stream object `object` may be read: a picture by its stated sizes, any other
    // stream that may be drawn as content by the inline pictures it holds.
    bool Fits(Object& object) const;
    // Whether the inline pictures of the content `object` fit.
    bool InlinePicturesFit(Object& object) const;
    void Refuse(int num, Object& object);

    XRef* m_xref = nullptr;
    std::shared_ptr<Reach> m_reach;
    std::vector<std::pair<Ref, Object>> m_refused;  // each with the stand-in its entry holds
};
