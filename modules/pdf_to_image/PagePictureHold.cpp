#include "PagePictureHold.h"

#include <Dict.h>
#include <Stream.h>
#include <XRef.h>

namespace {

// Forms within forms deeper than this are left: their pictures are fetched anew, as before.
constexpr int kDeepestForm = 8;

// What openjpeg holds for a decoded picture: four bytes a sample. Asking its colours decodes a
// picture not decoded yet.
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

}  // namespace

void PagePictureHold::Hold(XRef* xref, Dict* resources) {
    ReleaseAll();
    m_xref = xref;
    m_seen.clear();
    if (m_xref) HoldIn(resources, 0);
    m_seen.clear();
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
        Object object = m_xref->fetch(ref);
        if (!object.isStream()) continue;
        Stream* stream = object.getStream();
        if (stream->getDict() && stream->getDict()->lookup("Subtype").isName("Form")) {
            const Object formResources = stream->getDict()->lookup("Resources");
            if (formResources.isDict()) HoldIn(formResources.getDict(), depth + 1);
            continue;
        }
        if (stream->getKind() != strJPX) continue;
        // Only an entry read from the file: an object the document itself changed stays as it is.
        XRefEntry* at = m_xref->getEntry(ref.num, false);
        if (!at || at->type != xrefEntryUncompressed || !at->obj.isNull()) continue;
        at->obj = object.copy();
        m_held.emplace(ref, std::move(object));
    }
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
}

void PagePictureHold::ReleaseAll() {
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
