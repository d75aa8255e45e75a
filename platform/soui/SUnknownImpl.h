#pragma once
// The kit's COM base over one interface T (derived from IUnknown): an atomic reference count
// that starts at 1 for the creator, IUnknown from QueryInterface, and the object's end when
// the count reaches 0. Derived classes answer further interfaces in OnQueryInterface and may
// keep the object alive past its last reference by overriding OnFinalRelease.

#include <atomic>
#include <memory>

#include "OleDragDrop.h"

namespace SOUI {

template <class T>
class SUnknownImpl : public T {
public:
    SUnknownImpl() = default;
    SUnknownImpl(const SUnknownImpl&) = delete;
    SUnknownImpl& operator=(const SUnknownImpl&) = delete;

    HRESULT QueryInterface(REFIID riid, void** ppv) override {
        if (ppv == nullptr) return E_POINTER;
        *ppv = nullptr;
        if (riid == IID_IUnknown) {
            *ppv = static_cast<IUnknown*>(this);
            this->AddRef();
            return S_OK;
        }
        return OnQueryInterface(riid, ppv);
    }
    ULONG AddRef() override { return ++m_cRef; }
    ULONG Release() override {
        const ULONG left = --m_cRef;
        if (left == 0) OnFinalRelease();
        return left;
    }

protected:
    virtual ~SUnknownImpl() = default;
    // Interfaces beyond IUnknown: S_OK with a referenced pointer, else E_NOINTERFACE.
    virtual HRESULT OnQueryInterface(REFIID /*riid*/, void** /*ppv*/) { return E_NOINTERFACE; }
    virtual void OnFinalRelease() { delete this; }

private:
    std::atomic<ULONG> m_cRef{1};
};

// Holds one reference and lets go of it (Release) when it goes.
struct SComRelease {
    void operator()(IUnknown* p) const {
        if (p != nullptr) p->Release();
    }
};
template <class T>
using SComPtr = std::unique_ptr<T, SComRelease>;

}  // namespace SOUI
