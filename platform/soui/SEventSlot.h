#pragma once
// Subscriber slots: callables an event set stores and compares, so that subscribing the same
// function on the same object twice adds nothing.

#include <functional>
#include <memory>
#include <typeinfo>

#include "SEvents.h"

namespace SOUI {

class ISlotFunctor {
public:
    virtual ~ISlotFunctor() = default;
    // True: handled (counted in EventArgs::handled).
    virtual bool operator()(EventArgs* pEvt) const = 0;
    virtual bool Equal(const ISlotFunctor& other) const = 0;
    virtual std::unique_ptr<ISlotFunctor> Clone() const = 0;
};

// A member function of an object; `A` is EventArgs or the event class subscribed to.
template <class T, class A = EventArgs>
class MemberFunctionSlot : public ISlotFunctor {
public:
    using Fn = bool (T::*)(A*);
    MemberFunctionSlot(Fn fn, T* obj) : m_fn(fn), m_obj(obj) {}
    bool operator()(EventArgs* pEvt) const override { return (m_obj->*m_fn)(static_cast<A*>(pEvt)); }
    bool Equal(const ISlotFunctor& other) const override {
        const auto* o = dynamic_cast<const MemberFunctionSlot*>(&other);
        return o != nullptr && o->m_fn == m_fn && o->m_obj == m_obj;
    }
    std::unique_ptr<ISlotFunctor> Clone() const override { return std::make_unique<MemberFunctionSlot>(*this); }

private:
    Fn m_fn;
    T* m_obj;
};

class FreeFunctionSlot : public ISlotFunctor {
public:
    using Fn = bool (*)(EventArgs*);
    explicit FreeFunctionSlot(Fn fn) : m_fn(fn) {}
    bool operator()(EventArgs* pEvt) const override { return m_fn(pEvt); }
    bool Equal(const ISlotFunctor& other) const override {
        const auto* o = dynamic_cast<const FreeFunctionSlot*>(&other);
        return o != nullptr && o->m_fn == m_fn;
    }
    std::unique_ptr<ISlotFunctor> Clone() const override { return std::make_unique<FreeFunctionSlot>(*this); }

private:
    Fn m_fn;
};

// Any callable with a caller-chosen key: equal when the keys are equal and non-null.
class FunctorSlot : public ISlotFunctor {
public:
    explicit FunctorSlot(std::function<bool(EventArgs*)> fn, const void* key = nullptr)
        : m_fn(std::make_shared<std::function<bool(EventArgs*)>>(std::move(fn))), m_key(key) {}
    bool operator()(EventArgs* pEvt) const override { return (*m_fn)(pEvt); }
    bool Equal(const ISlotFunctor& other) const override {
        const auto* o = dynamic_cast<const FunctorSlot*>(&other);
        if (o == nullptr) return false;
        return m_key != nullptr ? o->m_key == m_key : o->m_fn == m_fn;
    }
    std::unique_ptr<ISlotFunctor> Clone() const override { return std::make_unique<FunctorSlot>(*this); }

private:
    std::shared_ptr<std::function<bool(EventArgs*)>> m_fn;
    const void* m_key;
};

template <class T, class A>
MemberFunctionSlot<T, A> Subscriber(bool (T::*fn)(A*), T* obj) {
    return MemberFunctionSlot<T, A>(fn, obj);
}
inline FreeFunctionSlot Subscriber(bool (*fn)(EventArgs*)) { return FreeFunctionSlot(fn); }

}  // namespace SOUI
