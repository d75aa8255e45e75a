#pragma once
// Keeps a page's JPEG 2000 pictures (and their masks) from being decoded more than once while the
// page is gone through more than once: looked through, then drawn in bands or whole, each picture
// drawn once or more. poppler's JPEG 2000 stream decodes the whole picture as soon as its
// parameters are asked, which every pass over the page asks of every picture, each pass fetches
// the picture anew from the file, and a drawing frees what it decoded. A held picture's entry in
// the document's cross-reference table answers for it: its parameters without decoding it, and
// each reading decoded as it starts (by JpxSamples, from the file's bytes), or, for a picture
// read more than once, from its samples decoded once and kept while a budget allows (counted as
// they are kept). The other filters decode only as they are read, which one pass does.
// Pages often share one dictionary of every picture: a picture the next page names again stays
// held (what the last page decoded of it let go), so a page fetches only what it has not held.
// Owned by PdfCoreDocument, one page at a time. Not thread-safe, as the document is not.

#include <atomic>
#include <cstddef>
#include <map>
#include <memory>
#include <set>
#include <vector>

#include <Object.h>

class Dict;
class XRef;

class PagePictureHold {
public:
    // Decoded samples kept at once for a page (a 4000 x 3000 photo's are 36 MB).
    static constexpr size_t kDefaultBudget = size_t{256} << 20;

    explicit PagePictureHold(size_t budget = kDefaultBudget);
    ~PagePictureHold() { ReleaseAll(); }
    PagePictureHold(const PagePictureHold&) = delete;
    PagePictureHold& operator=(const PagePictureHold&) = delete;

    // The JPEG 2000 pictures named by `resources` (a page's, and its forms' in turn) and the
    // JPEG 2000 masks of its pictures, in `xref`, which must outlive the hold. What was held
    // before and is named again stays held, as EndPage leaves it; the rest is released. Nothing
    // is decoded. `also`: the resources of forms drawn with the page but not named by its
    // resources (annotations' appearances), whose pictures are held the same way.
    void Hold(XRef* xref, Dict* resources, const std::vector<Dict*>& also = {});
    // The page's drawing is over: what its pictures decoded and expected is let go; they stay
    // held for the next page.
    void EndPage();
    // `ref` (may be null) is a held picture.
    bool Holds(const Object* ref) const;
    std::vector<Ref> Held() const;
    // The held picture `ref` will be read `times` times on the page (drawn, or read by a band's
    // picture); one read more than once keeps its decoded samples between its readings while
    // the budget allows. Unless told, a held picture is read once.
    void ExpectReads(Ref ref, int times);
    // The picture `ref` as a stream for one reader of its own, read from its start; a picture
    // that is not held is fetched anew.
    Object Open(const Object& ref, XRef* xref);
    // The picture's entry goes back to the file: the next fetch reads it anew.
    void Release(Ref ref);
    void ReleaseAll();
    // Releases held pictures until the decoded ones left take at most `bytes`.
    void KeepWithin(size_t bytes);
    // The most decoded samples kept at once since the hold was made.
    size_t MostKept() const;
    // The held pictures' readings decoded by JpxSamples since the hold was made.
    size_t Decodes() const;
    // A held picture read since the last Hold stated more than it may decode (PictureBound), on
    // this page or an earlier one: it is read as no data, and the page drawn with it is not to be used. Cleared by Hold.
    bool Refused() const;
    // Once `stop` (may be null; it must outlive the drawings it is set for) is set, no held
    // picture is decoded: it is read as no data.
    void SetStop(const std::atomic<bool>* stop);

    struct Budget;

private:
    void HoldIn(Dict* resources, int depth);
    // Whether `ref` is held still, from the last page; its masks are then named too.
    bool KeepHeld(Ref ref);
    // Holds `ref` when it is a JPEG 2000 picture read straight from the file; `object` is it.
    bool HoldPicture(Ref ref, Object& object);

    XRef* m_xref = nullptr;
    std::shared_ptr<Budget> m_budget;
    std::map<Ref, Object> m_held;
    std::map<Ref, std::vector<Ref>> m_masks;  // a held picture's masks
    std::set<Ref> m_seen;  // objects looked at while holding
    // Objects of m_xref that hold no JPEG 2000 picture (neither one nor a form nor a masked
    // picture), kept from page to page: pages often share one dictionary of every picture.
    std::set<Ref> m_plain;
};
