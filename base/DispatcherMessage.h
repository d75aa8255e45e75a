#pragma once
// One call to run on the UI thread: a handler object's operation (kind 0) or a function
// (kind 1) with three argument words, registered with the handler `HandlerId` under `Key`.

#include <functional>
#include <memory>

#include "WinTypes.h"

// The object a kind-0 message calls.
class IDispatchTarget {
public:
    virtual LRESULT OnDispatch(LONG_PTR arg0, LONG_PTR arg1, LONG_PTR arg2) = 0;
    virtual ~IDispatchTarget() = default;
};

// Immutable once made; owned by the handler it is registered with.
class DispatcherMessage {
public:
    static constexpr int kObjectKind = 0;
    static constexpr int kFunctionKind = 1;
    using Function = std::function<LRESULT(LONG_PTR, LONG_PTR, LONG_PTR)>;

    DispatcherMessage(int handlerId, int key, std::shared_ptr<IDispatchTarget> target, LONG_PTR arg0, LONG_PTR arg1,
                      LONG_PTR arg2, bool synchronous);
    DispatcherMessage(int handlerId, int key, Function function, LONG_PTR arg0, LONG_PTR arg1, LONG_PTR arg2,
                      bool synchronous);

    int HandlerId() const { return m_handlerId; }
    int Kind() const { return m_kind; }
    int Key() const { return m_key; }
    bool IsSynchronous() const { return m_synchronous; }

    // The call's result; 0 when there is nothing to call.
    LRESULT Invoke() const;

private:
    DispatcherMessage(int handlerId, int kind, int key, LONG_PTR arg0, LONG_PTR arg1, LONG_PTR arg2, bool synchronous);

    int m_handlerId;
    int m_kind;
    int m_key;
    LONG_PTR m_args[3];
    std::shared_ptr<IDispatchTarget> m_target;
    Function m_function;
    bool m_synchronous;
};
