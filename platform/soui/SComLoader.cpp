/*
 * Resolves component file names to objects built into the program. CreateInstance normalises the
 * name, looks it up in a fixed table and calls that entry's create function. The loader remembers
 * a name just to report its loaded state and to pair the "load" and "free" trace lines. It keeps
 * no pointer to the objects, whose lifetime rests on their reference counts.
 */
#include "SComLoader.h"

#include <utility>

#include "TObjRefImpl.h"

namespace SOUI {

namespace {

class ImgDecoderFactory : public IImgDecoderFactory {
public:
    SStringW GetDescription() const override { return L"gdk-pixbuf"; }
};

class RenderFactory : public IRenderFactory {
public:
    // Passing null releases the decoder still held.
    ~RenderFactory() override { SetImgDecoderFactory(nullptr); }
    void SetImgDecoderFactory(IImgDecoderFactory* factory) override {
        // The new reference is taken before the old one is dropped, so setting the same factory
        // again cannot destroy it in between.
        if (factory != nullptr) factory->AddRef();
        if (m_decoder != nullptr) m_decoder->Release();
        m_decoder = factory;
    }
    IImgDecoderFactory* GetImgDecoderFactory() const override { return m_decoder; }

private:
    IImgDecoderFactory* m_decoder = nullptr;
};

class TranslatorMgr : public ITranslatorMgr {
public:
    SStringW GetName() const override { return L"translator"; }
};

struct Component {
    const wchar_t* fileName;
    IObjRef* (*create)();
};

// Names here must be lower case with their extension, since they are compared with NormalName's
// result.
const Component kComponents[] = {
    {L"render-skia.dll", [] { return static_cast<IObjRef*>(new TObjRefImpl<RenderFactory>()); }},
    {L"imgdecoder-gdip.dll", [] { return static_cast<IObjRef*>(new TObjRefImpl<ImgDecoderFactory>()); }},
    {L"translator.dll", [] { return static_cast<IObjRef*>(new TObjRefImpl<TranslatorMgr>()); }},
};

SComLoader::Trace& TraceSlot() {
    static SComLoader::Trace trace;
    return trace;
}

void Tell(const SStringW& line) {
    if (TraceSlot()) TraceSlot()(line);
}

SStringW NormalName(const SStringW& fileName) {
    SStringW name = fileName;
    name.MakeLower();
    // "Render-Skia" becomes "render-skia.dll"; a name that already has a dot keeps its ending.
    if (name.Find(L'.') < 0) name += L".dll";
    return name;
}

}  // namespace

SComLoader::~SComLoader() { FreeLibrary(); }

BOOL SComLoader::CreateInstance(const SStringW& fileName, IObjRef** ppObj) {
    if (ppObj == nullptr) return FALSE;
    *ppObj = nullptr;
    const SStringW name = NormalName(fileName);
    for (const Component& c : kComponents) {
        if (name != c.fileName) continue;
        // The first successful call records and traces the name; later ones just make another
        // object until FreeLibrary clears it.
        if (m_path.IsEmpty()) {
            m_path = c.fileName;
            Tell(L"load " + m_path);
        }
        *ppObj = c.create();
        return TRUE;
    }
    return FALSE;
}

void SComLoader::FreeLibrary() {
    // A repeated call, or the destructor after an explicit one, traces nothing.
    if (m_path.IsEmpty()) return;
    Tell(L"free " + m_path);
    m_path.Empty();
}

void SComLoader::SetTraceForTesting(Trace trace) { TraceSlot() = std::move(trace); }

}  // namespace SOUI
