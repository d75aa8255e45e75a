#include "RefusedPictures.h"

#include <Dict.h>
#include <Parser.h>
#include <Stream.h>
#include <XRef.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <utility>

#include "PictureStatedSize.h"

struct RefusedPictures::Reach {
    bool reached = false;
};

namespace {

// A refused object as its entry gives it: its dictionary, and no data. Reading it, or starting
// to, tells that the page reached it. A JPEG 2000 picture stays one: a page asks its parameters
// before it draws it (which is when poppler's own stream would decode it), and that tells too.
class RefusedStream : public MemStream {
public:
    RefusedStream(Object&& dict, bool jpx, std::shared_ptr<RefusedPictures::Reach> reach)
        : MemStream(kNothing, 0, 0, std::move(dict)), m_jpx(jpx), m_reach(std::move(reach)) {}

    BaseStream* copy() override { return new RefusedStream(getDictObject()->copy(), m_jpx, m_reach); }
    StreamKind getKind() const override { return m_jpx ? strJPX : strWeird; }
    void getImageParams(int* bits, StreamColorSpaceMode* mode) override {
        m_reach->reached = true;
        *bits = 8;
        *mode = streamCSDeviceGray;
    }
    void reset() override {
        m_reach->reached = true;
        MemStream::reset();
    }
    int getChar() override {
        m_reach->reached = true;
        return EOF;
    }
    int lookChar() override {
        m_reach->reached = true;
        return EOF;
    }
    void Reached() { m_reach->reached = true; }

private:
    static constexpr char kNothing[1] = {0};
    bool m_jpx;
    std::shared_ptr<RefusedPictures::Reach> m_reach;
};

// Content read at a time while inline pictures are looked for, and how far past the start of
// one its parameters and the statements of its data are read: inline pictures are small (a
// larger one is an object of its own), and a statement past this is left to the decoder.
constexpr size_t kChunk = size_t{1} << 16;
constexpr size_t kLookAhead = size_t{1} << 20;
// Entries of an inline picture's dictionary read before it is taken for something else.
constexpr int kMostEntries = 64;

bool IsSpace(char c) { return c == ' ' || c == '\n' || c == '\r' || c == '\t' || c == '\f' || c == '\0'; }
bool IsDelimiter(char c) { return std::strchr("()<>[]{}/%", c) != nullptr && c != '\0'; }

// Whether `dict` names one of `names` under `key` (a name or an array of names).
bool Names(Dict* dict, const char* key, std::initializer_list<const char*> names) {
    const Object value = dict->lookup(key);
    const auto named = [&names](const Object& name) {
        return name.isName() && std::any_of(names.begin(), names.end(), [&name](const char* n) { return name.isName(n); });
    };
    if (named(value)) return true;
    for (int i = 0; value.isArray() && i < value.arrayGetLength(); ++i) {
        if (named(value.arrayGet(i))) return true;
    }
    return false;
}

// A stream that is a picture: one whose dictionary gives its size (a soft mask needs no
// /Subtype to be drawn).
bool IsPicture(Dict* dict) {
    return dict->lookup("Subtype").isName("Image") || (dict->lookup("Width").isInt() && dict->lookup("Height").isInt());
}

// A stream that may be drawn as content (a page's, a form's, a tiling pattern's, a Type3
// glyph's): none of the other kinds of stream a file holds (fonts, profiles, functions,
// shadings, metadata, object streams, embedded files).
bool MayBeContent(Dict* dict) {
    for (const char* key : {"Length1", "Length2", "Length3", "N", "FunctionType", "ShadingType"}) {
        if (dict->hasKey(key)) return false;
    }
    const Object subtype = dict->lookup("Subtype");
    if (!subtype.isNull() && !subtype.isName("Form")) return false;
    const Object type = dict->lookup("Type");
    if (!type.isNull() && !type.isName("XObject") && !type.isName("Pattern")) return false;
    return !Names(dict, "Filter", {"DCTDecode", "JPXDecode", "JBIG2Decode", "CCITTFaxDecode"});
}

// The inline picture whose "BI" starts at `at` of `bytes`: whether its data states no more than
// it may decode. Anything that is not the start of an inline picture fits.
bool InlinePictureFits(XRef* xref, const std::string& bytes, size_t at) {
    Object content(static_cast<Stream*>(new MemStream(bytes.data(), static_cast<Goffset>(at + 2),
                                                      static_cast<Goffset>(bytes.size() - at - 2), Object(objNull))));
    // Read as the page's parser reads it: the data starts after the one blank that follows "ID".
    Parser parser(xref, &content, false);
    Object dict(new Dict(xref));
    bool begun = false;
    for (int n = 0; n < kMostEntries && !begun; ++n) {
        Object key = parser.getObj();
        if (key.isCmd("ID")) {
            begun = true;
            break;
        }
        if (!key.isName()) return true;
        Object value = parser.getObj();
        if (value.isEOF() || value.isError() || value.isCmd()) return true;
        const std::string name = key.getName();
        // The long names, which the checks read.
        const char* full = name == "W" ? "Width" : name == "H" ? "Height" : name == "CS" ? "ColorSpace" : nullptr;
        if (full) dict.dictAdd(full, value.copy());
        dict.dictAdd(name.c_str(), std::move(value));
    }
    if (!begun || !parser.getStream()) return true;
    const Goffset start = parser.getStream()->getPos();
    if (start < 0 || static_cast<size_t>(start) > bytes.size()) return true;
    Stream* data = new MemStream(bytes.data(), start, static_cast<Goffset>(bytes.size()) - start, dict.copy());
    Object picture(data->addFilters(dict.getDict()));
    return PictureStatedSize::ObjectFits(picture.getStream());
}

bool StartsInlinePicture(const std::string& bytes, size_t at) {
    if (at > 0 && !IsSpace(bytes[at - 1]) && !IsDelimiter(bytes[at - 1])) return false;
    return at + 2 < bytes.size() && (IsSpace(bytes[at + 2]) || bytes[at + 2] == '/');
}

}  // namespace

RefusedPictures::RefusedPictures() : m_reach(std::make_shared<Reach>()) {}

RefusedPictures::~RefusedPictures() { Release(); }

void RefusedPictures::Sweep(XRef* xref) {
    Release();
    m_xref = xref;
    if (!m_xref) return;
    for (int pass = 0; pass < 2; ++pass) {
        for (int num = 0; num < m_xref->getNumObjects(); ++num) {
            // Only an object of its own in the file can be a stream.
            const XRefEntry* at = m_xref->getEntry(num, false);
            if (!at || at->type != xrefEntryUncompressed || !at->obj.isNull()) continue;
            Object object = m_xref->fetch(num, at->gen);
            if (object.isStream() && !Fits(object)) Refuse(num, object);
        }
        // A table repaired while it was looked through replaced its entries: looked through again.
        const bool intact = std::all_of(m_refused.begin(), m_refused.end(), [this](const auto& refused) {
            const XRefEntry* at = m_xref->getEntry(refused.first.num, false);
            return at && at->obj.isStream() && at->obj.getStream() == refused.second.getStream();
        });
        if (intact) return;
        Release();
    }
}

void RefusedPictures::Release() {
    for (auto& [ref, standIn] : m_refused) {
        XRefEntry* at = m_xref ? m_xref->getEntry(ref.num, false) : nullptr;
        // Cleared only while it is still ours (a repaired table may have replaced it).
        if (at && at->obj.isStream() && at->obj.getStream() == standIn.getStream()) at->obj.setToNull();
    }
    m_refused.clear();
}

bool RefusedPictures::Reached() const { return m_reach->reached; }

void RefusedPictures::ClearReached() { m_reach->reached = false; }


bool RefusedPictures::IsRefused(Stream* str) {
    auto* refused = dynamic_cast<RefusedStream*>(str);
    if (refused) refused->Reached();
    return refused != nullptr;
}

bool RefusedPictures::Fits(Object& object) const {
    Stream* stream = object.getStream();
    Dict* dict = stream->getDict();
    if (!dict) return true;
    if (IsPicture(dict)) return PictureStatedSize::ObjectFits(stream);
    return !MayBeContent(dict) || InlinePicturesFit(object);
}

bool RefusedPictures::InlinePicturesFit(Object& object) const {
    Stream* stream = object.getStream();
    stream->reset();
    std::string window;
    size_t from = 0;  // where "BI" is looked for next
    bool ended = false;
    bool fits = true;
    while (fits) {
        if (!ended) {
            unsigned char chunk[kChunk];
            const int n = stream->doGetChars(static_cast<int>(kChunk), chunk);
            window.append(reinterpret_cast<const char*>(chunk), static_cast<size_t>(std::max(n, 0)));
            ended = n <= 0;
        }
        // Each start with what follows it read, or all that is left once the content ends.
        const size_t limit = ended ? window.size() : window.size() > kLookAhead ? window.size() - kLookAhead : 0;
        for (size_t at = window.find("BI", from); fits && at != std::string::npos && at < limit;
             at = window.find("BI", at + 2)) {
            fits = !StartsInlinePicture(window, at) || InlinePictureFits(m_xref, window, at);
        }
        from = std::max(from, limit);
        if (ended) break;
        // One byte before the next start is kept: it tells whether a "BI" begins a word.
        if (from > 1) {
            window.erase(0, from - 1);
            from = 1;
        }
    }
    stream->close();
    return fits;
}

void RefusedPictures::Refuse(int num, Object& object) {
    XRefEntry* at = m_xref->getEntry(num, false);
    if (!at || !at->obj.isNull()) return;
    Stream* stream = object.getStream();
    at->obj = Object(static_cast<Stream*>(
        new RefusedStream(stream->getDictObject()->copy(), stream->getKind() == strJPX, m_reach)));
    m_refused.emplace_back(Ref{num, at->gen}, at->obj.copy());
}
