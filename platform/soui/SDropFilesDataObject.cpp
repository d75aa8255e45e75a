/*
 * Packs file paths into one CF_HDROP memory block and hands that block out through GetData.
 * SetFiles frees the previous block before it builds the next, and the destructor frees the last
 * one. Readers receive the stored handle, not a copy, so it stays valid only until the next
 * SetFiles or the object's end.
 */
#include "SDropFilesDataObject.h"

#include <algorithm>
#include <cstring>

namespace SOUI {

namespace {

// DROPFILES, then each name with its NUL, then the empty name that ends the list.
HDROP BuildList(const std::vector<SStringW>& paths) {
    // Starts at 1 for the closing empty name: paths of 1 and 2 characters need 1 + 2 + 3 = 6 wide
    // characters.
    size_t chars = 1;
    for (const SStringW& p : paths) chars += p.GetLength() + 1;
    const size_t bytes = sizeof(DROPFILES) + chars * sizeof(wchar_t);
    const HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, bytes);
    auto* data = static_cast<BYTE*>(GlobalLock(block));
    if (data == nullptr) {
        GlobalFree(block);
        return nullptr;
    }
    DROPFILES header{};
    // Byte offset from the block's start to the first name; it must agree with where `out` starts
    // below.
    header.pFiles = sizeof(DROPFILES);
    header.fWide = TRUE;
    std::memcpy(data, &header, sizeof header);
    auto* out = reinterpret_cast<wchar_t*>(data + sizeof(DROPFILES));
    for (const SStringW& p : paths) {
        // copy_n returns the position after the last character copied, which is where the NUL
        // belongs.
        out = std::copy_n(p.c_str(), p.GetLength(), out);
        *out++ = L'\0';
    }
    *out = L'\0';
    GlobalUnlock(block);
    return block;
}

}  // namespace

SComPtr<SDropFilesDataObject> SDropFilesDataObject::Create(const DropPathList& paths) {
    // Reference counted: the last Release deletes it.
    SComPtr<SDropFilesDataObject> data(new SDropFilesDataObject());
    data->SetFiles(paths);
    return data;
}

SDropFilesDataObject::~SDropFilesDataObject() { FreeList(); }

void SDropFilesDataObject::FreeList() {
    if (m_hDrop != nullptr) GlobalFree(m_hDrop);
    m_hDrop = nullptr;
}

void SDropFilesDataObject::SetFiles(const DropPathList& paths) {
    FreeList();
    // Both cases leave m_hDrop null, which makes GetData answer DV_E_FORMATETC.
    if (!paths.has_value() || paths->empty()) return;
    m_hDrop = BuildList(*paths);
}

HRESULT SDropFilesDataObject::GetData(FORMATETC* pformatetcIn, STGMEDIUM* pmedium) {
    if (pformatetcIn == nullptr || pmedium == nullptr) return E_INVALIDARG;
    // tymed is a bit mask, so a request naming several media passes when HGLOBAL is among them.
    if (m_hDrop == nullptr || pformatetcIn->cfFormat != CF_HDROP || pformatetcIn->dwAspect != DVASPECT_CONTENT ||
        (pformatetcIn->tymed & TYMED_HGLOBAL) == 0) {
        return DV_E_FORMATETC;
    }
    *pmedium = STGMEDIUM{TYMED_HGLOBAL, m_hDrop, nullptr};
    return S_OK;
}

HRESULT SDropFilesDataObject::OnQueryInterface(REFIID riid, void** ppv) {
    if (riid != IID_IDataObject) return E_NOINTERFACE;
    *ppv = static_cast<IDataObject*>(this);
    AddRef();
    return S_OK;
}

}  // namespace SOUI
