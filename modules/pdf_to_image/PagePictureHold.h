#pragma once
// Keeps a page's JPEG 2000 pictures decoded while the page is gone through more than once: looked
// through, then drawn in bands or whole. poppler's JPEG 2000 stream decodes the whole picture as
// soon as its parameters are asked, which every pass over the page asks of every picture, and
// each pass fetches the picture anew from the file. A held picture's entry in the document's
// cross-reference table is the one stream, so every pass gets it decoded. The other filters
// decode only as they are read, which one pass does.
// Owned by PdfCoreDocument, one page at a time. Not thread-safe, as the document is not.

#include <cstddef>
#include <map>
#include <set>
#include <vector>

#include <Object.h>

class Dict;
class XRef;

class PagePictureHold {
public:
    PagePictureHold() = default;
    ~PagePictureHold() { ReleaseAll(); }
    PagePictureHold(const PagePictureHold&) = delete;
    PagePictureHold& operator=(const PagePictureHold&) = delete;

    // The JPEG 2000 pictures named by `resources` (a page's, and its forms' in turn), in `xref`,
    // which must outlive the hold. What was held before is released first.
    void Hold(XRef* xref, Dict* resources);
    // `ref` (may be null) is a held picture.
    bool Holds(const Object* ref) const;
    std::vector<Ref> Held() const;
    // The picture's entry goes back to the file: the next fetch reads it anew. A stream has one
    // reading position, so a picture is released before a second reader could share it.
    void Release(Ref ref);
    void ReleaseAll();
    // Releases held pictures until the decoded ones left take at most `bytes` (a page drawn whole
    // would decode them one at a time).
    void KeepWithin(size_t bytes);

private:
    void HoldIn(Dict* resources, int depth);

    XRef* m_xref = nullptr;
    std::map<Ref, Object> m_held;
    std::set<Ref> m_seen;  // objects looked at while holding
};
