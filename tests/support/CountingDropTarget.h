#pragma once
// A drop target that only counts its references; it lives on the test's stack, so the last
// Release deletes nothing.

#include "OleDragDrop.h"

namespace testing_support {

class CountingDropTarget : public IDropTarget {
public:
    CountingDropTarget() = default;
    virtual ~CountingDropTarget() = default;
    CountingDropTarget(const CountingDropTarget&) = delete;
    CountingDropTarget& operator=(const CountingDropTarget&) = delete;

    HRESULT QueryInterface(REFIID riid, void** ppv) override {
        if (ppv == nullptr) return E_POINTER;
        *ppv = nullptr;
        if (riid != IID_IUnknown && riid != IID_IDropTarget) return E_NOINTERFACE;
        *ppv = static_cast<IDropTarget*>(this);
        AddRef();
        return S_OK;
    }
    ULONG AddRef() override { return ++refs; }
    ULONG Release() override { return --refs; }
    HRESULT DragEnter(IDataObject*, DWORD, POINTL, DWORD* pdwEffect) override { return Accept(pdwEffect); }
    HRESULT DragOver(DWORD, POINTL, DWORD* pdwEffect) override { return Accept(pdwEffect); }
    HRESULT DragLeave() override { return S_OK; }
    HRESULT Drop(IDataObject*, DWORD, POINTL, DWORD* pdwEffect) override { return Accept(pdwEffect); }

    // References held by others (the creator's own is not counted).
    ULONG refs = 0;

private:
    static HRESULT Accept(DWORD* pdwEffect) {
        if (pdwEffect != nullptr) *pdwEffect = DROPEFFECT_COPY;
        return S_OK;
    }
};

}  // namespace testing_support
