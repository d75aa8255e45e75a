#pragma once
// Resources read from a folder laid out as <folder>/<type>/<name>.<ext> (any extension; type
// and name compare without case). Used by tests and for resources kept beside the program.

#include "IResProvider.h"

namespace SOUI {

class SResProviderFiles : public IResProvider {
public:
    // False when `folder` is not a folder.
    BOOL Init(const SStringW& folder);

    bool HasResource(const SStringW& type, const SStringW& name) const override;
    bool GetRawBuffer(const SStringW& type, const SStringW& name, std::string* out) const override;

private:
    // The file of the resource, empty when none.
    std::string FindFile(const SStringW& type, const SStringW& name) const;

    std::string m_folder;
};

}  // namespace SOUI
