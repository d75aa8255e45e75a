/*
 * Answers requests by scanning the embedded table from the start, using the shared name matching;
 * lookups and reads both go through that one scan.
 */
#include "SResProviderPE.h"

#include "SEmbeddedResources.h"
#include "SResourceNames.h"
#include "Utf.h"

namespace SOUI {

namespace {

// The first match in table order wins. The pointer leads into the table itself, so callers must
// not free it.
const EmbeddedResource* FindEmbedded(const SStringW& type, const SStringW& name) {
    for (size_t i = 0; i < kEmbeddedResourceCount; ++i) {
        if (ResourcePathMatches(kEmbeddedResources[i].path, type, name)) return &kEmbeddedResources[i];
    }
    return nullptr;
}

}  // namespace

BOOL SResProviderPE::Init(WPARAM /*hInstance*/, LPARAM /*reserved*/) { return TRUE; }

bool SResProviderPE::HasResource(const SStringW& type, const SStringW& name) const {
    return FindEmbedded(type, name) != nullptr;
}

bool SResProviderPE::GetRawBuffer(const SStringW& type, const SStringW& name, std::string* out) const {
    const EmbeddedResource* res = FindEmbedded(type, name);
    if (res == nullptr) return false;
    // Copied by size, not as a C string, so zero bytes inside the data survive.
    out->assign(reinterpret_cast<const char*>(res->data), res->size);
    return true;
}

std::vector<SStringW> SResProviderPE::ListEmbedded() {
    std::vector<SStringW> paths;
    for (size_t i = 0; i < kEmbeddedResourceCount; ++i) paths.emplace_back(win32::DecodeUtf8(kEmbeddedResources[i].path));
    return paths;
}

}  // namespace SOUI
