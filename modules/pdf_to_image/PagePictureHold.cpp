#include "PagePictureHold.h"

#include <Dict.h>
#include <Stream.h>
#include <XRef.h>

#include <algorithm>
#include <utility>

#include "JpxSamples.h"

struct PagePictureHold::Budget {
    size_t limit = 0;
    size_t kept = 0;
    size_t most = 0;
    size_t decodes = 0;  // pictures JpxSamples decoded
    bool refused = false;  // a picture of the page stated more than it may decode
    const std::atomic<bool>* stop = nullptr;

    // Once the page is stopped no picture is decoded: the decode is its longest single step.
    bool Stopped() const { return stop && stop->load(); }

    bool Take(size_t bytes) {
        if (bytes > limit - kept) return false;
        kept += bytes;
        most = std::max(most, kept);
        return true;
    }
};

namespace {

// Forms within forms deeper than this are left: their pictures are fetched anew, as before.
constexpr int kDeepestForm = 8;

// What openjpeg holds for a decoded picture: four bytes a sample. Asking the colours of a held
// picture whose dictionary names none reads its header; poppler's own stream decodes it.
size_t DecodedBytes(Stream* stream) {
    Dict* dict = stream->getDict();
    if (!dict) return 0;
    const Object width = dict->lookup("Width");
    const Object height = dict->lookup("Height");
    if (!width.isInt() || !height.isInt() || width.getInt() <= 0 || height.getInt() <= 0) return 0;
    int bits = 0;
    StreamColorSpaceMode mode = streamCSNone;
    stream->getImageParams(&bits, &mode);
    const size_t comps = mode == streamCSDeviceGray ? 1 : mode == streamCSDeviceCMYK ? 4 : 3;
    return static_cast<size_t>(width.getInt()) * static_cast<size_t>(height.getInt()) * comps * 4;
}

// A picture's samples decoded once: openjpeg's own, or a copy of their exact size kept for
// several readings. Counted in the page's budget while they are kept.
struct Decoded {
    std::unique_ptr<JpxSamples> samples;
    std::vector<unsigned char> bytes;
    std::shared_ptr<PagePictureHold::Budget> budget;  // null: not counted (not kept)

    const unsigned char* Data() const { return samples ? samples->Data() : bytes.data(); }
    size_t Size() const { return samples ? samples->Size() : bytes.size(); }
    // What they take in memory.
    size_t Held() const { return samples ? samples->Held() : bytes.size(); }

    ~Decoded() {
        if (budget) budget->kept -= Held();
    }
};

// One reading of decoded samples; several may read the same ones at once.
class DecodedReader : public MemStream {
public:
    DecodedReader(const std::shared_ptr<const Decoded>& decoded, Object&& dict)
        : MemStream(reinterpret_cast<const char*>(decoded->Data()), 0, static_cast<Goffset>(decoded->Size()),
                    std::move(dict)),
          m_decoded(decoded) {}

private:
    std::shared_ptr<const Decoded> m_decoded;
};

// A held JPEG 2000 picture. Its source (the stream as fetched from the file) is never read: each
// reading gets a decoder of its own over the file's bytes, or the samples kept from the first.
class HeldPicture : public Stream {
public:
    HeldPicture(Object&& source, std::shared_ptr<PagePictureHold::Budget> budget)
        : m_source(std::move(source)), m_budget(std::move(budget)) {}

    void Expect(int reads) { m_reads = reads; }

    // A new page: what the last one decoded and expected goes; the colours told stay.
    void NewPage() {
        close();
        m_reads = 1;
        m_decoded.reset();
        m_pending.reset();
    }

    Object Open() {
        const int reads = m_reads;
        if (m_reads > 0) --m_reads;
        if (m_decoded) {
            Object reader = Reader(m_decoded);
            if (m_reads == 0) m_decoded.reset();
            return reader;
        }
        // Decoded when its colours were asked, or now.
        std::shared_ptr<Decoded> decoded = std::move(m_pending);
        if (!decoded) decoded = DecodeHere();
        // Nothing reads a refused picture (poppler's stream would decode what it states), nor
        // one of a stopped page.
        if (m_refused || m_budget->Stopped()) return Object(objNull);
        // Read once: these samples serve this reading alone.
        if (reads <= 1) return decoded ? Reader(decoded) : Fresh();
        decoded = Kept(std::move(decoded));
        if (!decoded) return Fresh();
        if (m_budget->Take(decoded->Held())) {
            decoded->budget = m_budget;
            if (m_reads > 0) m_decoded = decoded;
        }
        // Over the budget: these samples serve this reading only; the next decodes again.
        return Reader(decoded);
    }

    StreamKind getKind() const override { return strJPX; }
    void reset() override {
        m_reading = Open();
        if (!m_reading.isStream()) return;
        m_reading.getStream()->reset();
        // Decoded at once, as poppler's own picture is when the page asks its parameters: the
        // decoder's working memory is gone before the drawing allocates its scaled copy.
        m_reading.getStream()->lookChar();
    }
    void close() override {
        if (m_reading.isStream()) m_reading.getStream()->close();
        m_reading.setToNull();
    }
    int getChar() override { return m_reading.isStream() ? m_reading.getStream()->getChar() : EOF; }
    int lookChar() override { return m_reading.isStream() ? m_reading.getStream()->lookChar() : EOF; }
    Goffset getPos() override { return m_reading.isStream() ? m_reading.getStream()->getPos() : 0; }
    void setPos(Goffset, int) override {}
    int getUnfilteredChar() override { return getChar(); }
    void unfilteredReset() override { reset(); }
    bool isBinary(bool) const override { return true; }
    BaseStream* getBaseStream() override { return m_source.getStream()->getBaseStream(); }
    Stream* getUndecodedStream() override { return m_source.getStream()->getUndecodedStream(); }
    Dict* getDict() override { return m_source.getStream()->getDict(); }
    Object* getDictObject() override { return m_source.getStream()->getDictObject(); }

    // poppler's JPEG 2000 stream gives eight bits and the decoded picture's colours, which only
    // count when the dictionary names none: only then are they asked of the picture.
    void getImageParams(int* bits, StreamColorSpaceMode* mode) override {
        *bits = 8;
        Dict* dict = getDict();
        if (dict && (!dict->lookup("ColorSpace").isNull() || !dict->lookup("CS").isNull())) return;
        if (!m_modeKnown && m_budget->Stopped()) {
            *mode = streamCSDeviceGray;
            return;
        }
        if (!m_modeKnown) {
            m_modeKnown = true;
            // The header tells them without decoding: a picture over the budget is then decoded
            // once, for its reading. One whose header states too much is refused unread.
            const int colours = JpxSamples::Colours(m_source.getStream()->getBaseStream(), dict, &m_refused);
            if (m_refused) {
                m_budget->refused = true;
                m_mode = streamCSDeviceGray;
            } else if (colours > 0) {
                m_mode = ModeOf(colours);
            } else {
                TellByDecoding();
            }
        }
        *mode = m_mode;
    }

private:
    static StreamColorSpaceMode ModeOf(int colours) {
        return colours == 3 ? streamCSDeviceRGB : colours == 4 ? streamCSDeviceCMYK : streamCSDeviceGray;
    }

    // The colours of a picture whose header cannot tell them as its decoding does: decoded to
    // tell them, the samples serve the next reading while the budget allows.
    void TellByDecoding() {
        std::shared_ptr<Decoded> decoded = DecodeHere();
        if (!decoded && m_refused) {
            m_mode = streamCSDeviceGray;
            return;
        }
        if (!decoded && m_budget->Stopped()) {
            // Stopped meanwhile: read as no data, asked again on a later page.
            m_modeKnown = false;
            m_mode = streamCSDeviceGray;
            return;
        }
        if (!decoded) {
            int ignored = 0;
            Object fresh = Fresh();
            if (fresh.isStream()) fresh.getStream()->getImageParams(&ignored, &m_mode);
            return;
        }
        m_mode = ModeOf(decoded->samples->Colours());
        if (m_budget->Take(decoded->Held())) {
            decoded->budget = m_budget;
            m_pending = std::move(decoded);
        }
    }

    bool hasGetChars() override { return true; }
    int getChars(int n, unsigned char* buffer) override {
        return m_reading.isStream() ? m_reading.getStream()->doGetChars(n, buffer) : 0;
    }

    // The picture as the file holds it, with a decoder of its own.
    Object Fresh() {
        BaseStream* base = m_source.getStream()->getBaseStream();
        Dict* dict = getDict();
        if (!base || !dict) return Object(objNull);
        Stream* copy = base->copy();
        return Object(copy->addFilters(dict));
    }

    // openjpeg's samples for one reading; null when poppler's stream has to read the picture.
    std::shared_ptr<Decoded> DecodeHere() {
        // Refused on an earlier page too: this page is refused as well.
        if (m_refused) m_budget->refused = true;
        if (m_refused || m_budget->Stopped()) return nullptr;
        std::unique_ptr<JpxSamples> samples =
            JpxSamples::Decode(m_source.getStream()->getBaseStream(), getDict(), &m_refused);
        if (m_refused) m_budget->refused = true;
        if (!samples) return nullptr;
        ++m_budget->decodes;
        auto decoded = std::make_shared<Decoded>();
        decoded->samples = std::move(samples);
        return decoded;
    }

    // Samples of their exact size to keep for several readings: `decoded`'s copied, or, without
    // them, what poppler's stream decodes.
    std::shared_ptr<Decoded> Kept(std::shared_ptr<Decoded> decoded) {
        auto kept = std::make_shared<Decoded>();
        if (decoded) {
            kept->bytes.assign(decoded->Data(), decoded->Data() + decoded->Size());
            return kept;
        }
        Object fresh = Fresh();
        if (!fresh.isStream()) return nullptr;
        Stream* stream = fresh.getStream();
        const size_t size = DecodedBytes(stream) / 4;
        if (size > 0) kept->bytes.reserve(size);
        stream->reset();
        unsigned char chunk[65536];
        for (int n; (n = stream->doGetChars(sizeof chunk, chunk)) > 0;) {
            kept->bytes.insert(kept->bytes.end(), chunk, chunk + n);
        }
        stream->close();
        return kept;
    }

    Object Reader(const std::shared_ptr<Decoded>& decoded) {
        return Object(static_cast<Stream*>(new DecodedReader(decoded, getDictObject()->copy())));
    }

    Object m_source;
    std::shared_ptr<PagePictureHold::Budget> m_budget;
    int m_reads = 1;
    std::shared_ptr<Decoded> m_decoded;  // kept while readings are expected
    std::shared_ptr<Decoded> m_pending;  // decoded to tell its colours, for the next reading
    Object m_reading;                    // the reading under way, between reset and close
    bool m_modeKnown = false;
    StreamColorSpaceMode m_mode = streamCSNone;
    bool m_refused = false;  // its header states more than it may decode
};

HeldPicture* HeldOf(Object& object) { return static_cast<HeldPicture*>(object.getStream()); }

}  // namespace

PagePictureHold::PagePictureHold(size_t budget) : m_budget(std::make_shared<Budget>()) { m_budget->limit = budget; }

void PagePictureHold::Hold(XRef* xref, Dict* resources, const std::vector<Dict*>& also) {
    if (xref != m_xref) {
        ReleaseAll();
        m_plain.clear();
    }
    m_xref = xref;
    EndPage();
    m_budget->refused = false;
    m_seen.clear();
    if (m_xref) {
        HoldIn(resources, 0);
        for (Dict* more : also) HoldIn(more, 0);
    }
    // What this page does not name goes back to the file.
    for (const Ref ref : Held()) {
        if (m_seen.count(ref) == 0) Release(ref);
    }
    m_seen.clear();
}

void PagePictureHold::EndPage() {
    for (auto& held : m_held) HeldOf(held.second)->NewPage();
}

bool PagePictureHold::KeepHeld(Ref ref) {
    const auto held = m_held.find(ref);
    if (held == m_held.end()) return false;
    XRefEntry* at = m_xref->getEntry(ref.num, false);
    if (!at || !at->obj.isStream() || at->obj.getStream() != held->second.getStream()) {
        // A repaired table replaced the entry: held anew from the file.
        Release(ref);
        return false;
    }
    const auto masks = m_masks.find(ref);
    if (masks != m_masks.end()) m_seen.insert(masks->second.begin(), masks->second.end());
    return true;
}

void PagePictureHold::HoldIn(Dict* resources, int depth) {
    if (!resources || depth > kDeepestForm) return;
    const Object xobjects = resources->lookup("XObject");
    if (!xobjects.isDict()) return;
    Dict* named = xobjects.getDict();
    for (int i = 0; i < named->getLength(); ++i) {
        const Object& entry = named->getValNF(i);
        if (!entry.isRef() || !m_seen.insert(entry.getRef()).second) continue;
        const Ref ref = entry.getRef();
        if (m_plain.count(ref) != 0 || KeepHeld(ref)) continue;
        Object object = m_xref->fetch(ref);
        Dict* dict = object.isStream() ? object.getStream()->getDict() : nullptr;
        if (!dict) {
            m_plain.insert(ref);
            continue;
        }
        if (dict->lookup("Subtype").isName("Form")) {
            const Object formResources = dict->lookup("Resources");
            if (formResources.isDict()) HoldIn(formResources.getDict(), depth + 1);
            continue;
        }
        std::vector<Ref> masks;
        // A picture's masks are read with it, as often.
        for (const char* key : {"SMask", "Mask"}) {
            const Object& mask = dict->lookupNF(key);
            if (!mask.isRef()) continue;
            masks.push_back(mask.getRef());
            if (!m_seen.insert(mask.getRef()).second || KeepHeld(mask.getRef())) continue;
            Object maskObject = m_xref->fetch(mask.getRef());
            if (maskObject.isStream()) HoldPicture(mask.getRef(), maskObject);
        }
        if (masks.empty() && object.getStream()->getKind() != strJPX) m_plain.insert(ref);
        if (HoldPicture(ref, object) && !masks.empty()) m_masks[ref] = std::move(masks);
    }
}

bool PagePictureHold::HoldPicture(Ref ref, Object& object) {
    Stream* stream = object.getStream();
    if (stream->getKind() != strJPX) return false;
    // Only a picture straight over the file's bytes: a decrypted or doubly filtered one is left,
    // and only an entry read from the file: an object the document itself changed stays as it
    // is. poppler's own stream decodes those, bound where it decodes them (PictureBound).
    XRefEntry* at = m_xref->getEntry(ref.num, false);
    if (stream->getNextStream() != stream->getBaseStream() || !at || at->type != xrefEntryUncompressed ||
        !at->obj.isNull()) {
        return false;
    }
    Object held(static_cast<Stream*>(new HeldPicture(std::move(object), m_budget)));
    at->obj = held.copy();
    m_held.emplace(ref, std::move(held));
    return true;
}

bool PagePictureHold::Holds(const Object* ref) const {
    return ref && ref->isRef() && m_held.count(ref->getRef()) != 0;
}

std::vector<Ref> PagePictureHold::Held() const {
    std::vector<Ref> refs;
    for (const auto& held : m_held) refs.push_back(held.first);
    return refs;
}

void PagePictureHold::Release(Ref ref) {
    const auto held = m_held.find(ref);
    if (held == m_held.end()) return;
    XRefEntry* at = m_xref->getEntry(ref.num, false);
    // The entry is cleared only while it is still ours (a repaired table may have replaced it).
    if (at && at->obj.isStream() && at->obj.getStream() == held->second.getStream()) at->obj.setToNull();
    m_held.erase(held);
    m_masks.erase(ref);
}

void PagePictureHold::ExpectReads(Ref ref, int times) {
    const auto held = m_held.find(ref);
    if (held != m_held.end()) HeldOf(held->second)->Expect(times);
}

Object PagePictureHold::Open(const Object& ref, XRef* xref) {
    if (!Holds(&ref)) return ref.fetch(xref);
    return HeldOf(m_held.at(ref.getRef()))->Open();
}

size_t PagePictureHold::MostKept() const { return m_budget->most; }

size_t PagePictureHold::Decodes() const { return m_budget->decodes; }

bool PagePictureHold::Refused() const { return m_budget->refused; }

void PagePictureHold::SetStop(const std::atomic<bool>* stop) { m_budget->stop = stop; }

void PagePictureHold::ReleaseAll() {
    m_budget->refused = false;
    while (!m_held.empty()) Release(m_held.begin()->first);
}

void PagePictureHold::KeepWithin(size_t bytes) {
    size_t kept = 0;
    for (const Ref ref : Held()) {
        const size_t size = DecodedBytes(m_held.at(ref).getStream());
        if (kept + size > bytes) {
            Release(ref);
            continue;
        }
        kept += size;
    }
}
