#pragma once
// Reference counting for an IObjRef-derived interface T: the count starts at 1 for the maker,
// and the object deletes itself when it drops to zero (the kit's factory rule, so the one
// place where `delete this` belongs).

#include <atomic>
#include <utility>

namespace SOUI {

template <class T>
class TObjRefImpl : public T {
public:
    template <class... Args>
    explicit TObjRefImpl(Args&&... args) : T(std::forward<Args>(args)...) {}

    long AddRef() override { return ++m_cRef; }
    long Release() override {
        const long n = --m_cRef;
        if (n == 0) OnFinalRelease();
        return n;
    }
    void OnFinalRelease() override { delete this; }
    long GetRefCount() const { return m_cRef.load(); }

private:
    std::atomic<long> m_cRef{1};
};

}  // namespace SOUI
