#pragma once
// Loads one part of a shared UI definition document (styles, theme styles, skins, colours or
// strings) from the program's resources into the kit's current UI definition. Each loader
// keeps its own embedded-resource provider among the application's providers while it lives.
// Held in shared pointers; UI thread only.

#include <memory>

#include "SResProviderPE.h"

namespace SOUI {

class SSouiResourceLoader {
public:
    enum Kind { kStyles = 0, kThemeStyles = 1, kSkins = 2, kColors = 3, kStrings = 4 };

    explicit SSouiResourceLoader(int kind) : m_kind(kind) {}
    // Takes the provider out of the application again.
    ~SSouiResourceLoader();
    SSouiResourceLoader(const SSouiResourceLoader&) = delete;
    SSouiResourceLoader& operator=(const SSouiResourceLoader&) = delete;

    // `resName` is "TYPE:name". False, with no pool changed, for a name without exactly one
    // colon, without an application, or for a document that does not load.
    bool Load(HINSTANCE module, const SStringW& resName);

    int GetKind() const { return m_kind; }
    const IResProvider* GetProvider() const { return m_provider.get(); }

private:
    int m_kind;
    std::shared_ptr<SResProviderPE> m_provider;
};

}  // namespace SOUI
