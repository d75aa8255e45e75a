#pragma once
// The program's own resources: the files under resources/ embedded into the library at build
// time as resources/<type>/<name>.<ext>, served as "TYPE:name". Init takes the module
// instance for the callers' sake; there is one embedded table per process.

#include "IResProvider.h"

namespace SOUI {

class SResProviderPE : public IResProvider {
public:
    // Always succeeds: the table is part of the binary.
    BOOL Init(WPARAM hInstance = 0, LPARAM reserved = 0);

    bool HasResource(const SStringW& type, const SStringW& name) const override;
    bool GetRawBuffer(const SStringW& type, const SStringW& name, std::string* out) const override;

    // Every embedded "type/name.ext" path, in table order (diagnostics and tests).
    static std::vector<SStringW> ListEmbedded();
};

}  // namespace SOUI
