#pragma once
// The data of a drag that reaches a host from the platform: a file list (CF_HDROP) when the
// drag carries files, nothing otherwise. The list may be given late (a drop's data arrives
// after the drag entered). It owns the list's block: readers lock and unlock, free nothing.
// UI thread only.

#include <optional>
#include <vector>

#include "DropFiles.h"
#include "SString.h"
#include "SUnknownImpl.h"

namespace SOUI {

using DropPathList = std::optional<std::vector<SStringW>>;

class SDropFilesDataObject : public SUnknownImpl<IDataObject> {
public:
    // Reference count 1, for the caller.
    static SComPtr<SDropFilesDataObject> Create(const DropPathList& paths = std::nullopt);

    // The list handed out from now on; none or an empty list: the data carries no file list.
    void SetFiles(const DropPathList& paths);
    // Only CF_HDROP in an HGLOBAL, content aspect.
    HRESULT GetData(FORMATETC* pformatetcIn, STGMEDIUM* pmedium) override;

protected:
    SDropFilesDataObject() = default;
    ~SDropFilesDataObject() override;
    HRESULT OnQueryInterface(REFIID riid, void** ppv) override;

private:
    void FreeList();
    HDROP m_hDrop = nullptr;
};

}  // namespace SOUI
