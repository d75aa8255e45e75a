/*
 * Answers OLE's drag calls for one owner: entering and dropping store the screen point in the
 * owner before calling it, so its handler can already read lastDropPoint. With a null owner the
 * callbacks are skipped, while the drag itself is still answered.
 */
#include "CDropTarget.h"

namespace {

void SetCopy(DWORD* pdwEffect) {
    if (pdwEffect != nullptr) *pdwEffect = DROPEFFECT_COPY;
}

}  // namespace

HRESULT CDropTarget::QueryInterface(REFIID riid, void** ppv) {
    if (ppv == nullptr) return E_POINTER;
    *ppv = nullptr;
    if (riid != IID_IUnknown && riid != IID_IDropTarget) return E_NOINTERFACE;
    *ppv = static_cast<IDropTarget*>(this);
    // The pointer handed out counts as a new reference, which the caller must Release.
    AddRef();
    return S_OK;
}

HRESULT CDropTarget::DragEnter(IDataObject*, DWORD, POINTL pt, DWORD* pdwEffect) {
    SetCopy(pdwEffect);
    if (m_owner == nullptr) return S_OK;
    m_owner->lastDropPoint = pt;
    m_owner->OnDragEnter();
    return S_OK;
}

HRESULT CDropTarget::DragOver(DWORD, POINTL, DWORD* pdwEffect) {
    SetCopy(pdwEffect);
    return S_OK;
}

HRESULT CDropTarget::DragLeave() {
    if (m_owner != nullptr) m_owner->OnDragLeave();
    return S_OK;
}

HRESULT CDropTarget::Drop(IDataObject* pDataObj, DWORD, POINTL pt, DWORD* pdwEffect) {
    FORMATETC format{CF_HDROP, nullptr, DVASPECT_CONTENT, -1, TYMED_HGLOBAL};
    STGMEDIUM medium{};
    if (pDataObj == nullptr || FAILED(pDataObj->GetData(&format, &medium))) {
        if (m_owner != nullptr) {
            m_owner->lastDropPoint = pt;
            m_owner->OnDrop(nullptr);
        }
        return S_FALSE;
    }
    if (GlobalLock(medium.hGlobal) == nullptr) return S_FALSE;
    const auto hDrop = static_cast<HDROP>(medium.hGlobal);
    if (m_owner != nullptr) {
        m_owner->lastDropPoint = pt;
        m_owner->OnDrop(hDrop);
    }
    GlobalUnlock(medium.hGlobal);
    // Runs after OnDrop has returned: DragFinish frees the list's memory, so the handle is dead
    // for the owner from here on.
    DragFinish(hDrop);
    SetCopy(pdwEffect);
    return S_OK;
}
