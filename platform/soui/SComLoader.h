#pragma once
// The kit's components: the render factory, the image decoder and the translator. Elsewhere
// they are libraries beside the program; here they are built into the kit and their library
// names resolve to built-in factories (as the DPI modules do), so the program's start-up keeps
// its component slots and a name that is not built in fails as a missing library would.
// Main thread.

#include <functional>

#include "IObjRef.h"
#include "SString.h"
#include "WinUser.h"

namespace SOUI {

// What the image decoder component makes: the kit decodes pictures itself (gdk-pixbuf); the
// object only names the decoder.
class IImgDecoderFactory : public IObjRef {
public:
    virtual SStringW GetDescription() const = 0;
};

// What the render component makes: the kit paints with Cairo; the factory keeps the decoder it
// is given.
class IRenderFactory : public IObjRef {
public:
    // Holds a reference to `factory` (null lets the previous one go).
    virtual void SetImgDecoderFactory(IImgDecoderFactory* factory) = 0;
    virtual IImgDecoderFactory* GetImgDecoderFactory() const = 0;
};

// What the translator component makes: the application's language tables do the work.
class ITranslatorMgr : public IObjRef {
public:
    virtual SStringW GetName() const = 0;
};

class SComLoader {
public:
    SComLoader() = default;
    ~SComLoader();
    SComLoader(const SComLoader&) = delete;
    SComLoader& operator=(const SComLoader&) = delete;

    // "Loads" the component `fileName` (a bare file name, case ignored, ".dll" added when it
    // has no extension) and makes its object (reference 1, the caller's). FALSE with a null
    // object when no component has that name.
    BOOL CreateInstance(const SStringW& fileName, IObjRef** ppObj);
    // Lets the component go; the objects made stay valid until released.
    void FreeLibrary();
    bool IsLoaded() const { return !m_path.IsEmpty(); }
    const SStringW& GetPath() const { return m_path; }

    // Tests: told "load <name>" and "free <name>" for each component.
    using Trace = std::function<void(const SStringW& line)>;
    static void SetTraceForTesting(Trace trace);

private:
    SStringW m_path;
};

}  // namespace SOUI
