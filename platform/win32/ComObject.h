#pragma once
// The reference counting our COM objects share, and an owning pointer for the references our
// code holds.

#include <algorithm>
#include <atomic>
#include <initializer_list>

#include "OleDragDrop.h"

namespace win32 {

// An object implementing `Iface` (a single-inheritance chain over IUnknown). The count starts
// at 1, the creator's reference; the object deletes itself when the last one goes.
template <class Iface>
class TComObject : public Iface {
public:
    TComObject() = default;
    TComObject(const TComObject&) = delete;
    TComObject& operator=(const TComObject&) = delete;

    ULONG AddRef() override { return ++m_refs; }
    ULONG Release() override {
        const ULONG left = --m_refs;
        if (left == 0) delete this;
        return left;
    }

protected:
    virtual ~TComObject() = default;

    // QueryInterface for IUnknown and the interfaces of the chain listed in `iids`.
    HRESULT QueryFor(REFIID riid, void** ppv, std::initializer_list<IID> iids) {
        if (ppv == nullptr) return E_POINTER;
        *ppv = nullptr;
        const bool known = IsEqualIID(riid, IID_IUnknown) ||
                           std::any_of(iids.begin(), iids.end(), [&](const IID& iid) { return IsEqualIID(riid, iid); });
        if (!known) return E_NOINTERFACE;
        *ppv = static_cast<Iface*>(this);
        AddRef();
        return S_OK;
    }

private:
    std::atomic<ULONG> m_refs{1};
};

// Holds one reference; releases it when reset or destroyed. Move-only.
template <class T>
class TComPtr {
public:
    TComPtr() = default;
    // Takes over a reference the caller owns.
    explicit TComPtr(T* owned) : m_p(owned) {}
    ~TComPtr() { Reset(); }
    TComPtr(TComPtr&& other) noexcept : m_p(other.m_p) { other.m_p = nullptr; }
    TComPtr& operator=(TComPtr&& other) noexcept {
        if (this != &other) {
            Reset();
            m_p = other.m_p;
            other.m_p = nullptr;
        }
        return *this;
    }
    TComPtr(const TComPtr&) = delete;
    TComPtr& operator=(const TComPtr&) = delete;

    T* Get() const { return m_p; }
    T* operator->() const { return m_p; }
    explicit operator bool() const { return m_p != nullptr; }
    void Reset() {
        if (m_p != nullptr) m_p->Release();
        m_p = nullptr;
    }
    // For out-parameters: releases what is held, then is the place the new reference goes.
    T** Put() {
        Reset();
        return &m_p;
    }
    void** PutVoid() { return reinterpret_cast<void**>(Put()); }

private:
    T* m_p = nullptr;
};

}  // namespace win32
