/*
 * Carries one call for the dispatcher: three integer arguments plus either a target object or a
 * function. The kind set at construction picks which of the two Invoke calls.
 */
#include "DispatcherMessage.h"

#include <utility>

DispatcherMessage::DispatcherMessage(int handlerId, int kind, int key, LONG_PTR arg0, LONG_PTR arg1, LONG_PTR arg2,
                                     bool synchronous)
    : m_handlerId(handlerId), m_kind(kind), m_key(key), m_args{arg0, arg1, arg2}, m_synchronous(synchronous) {}

DispatcherMessage::DispatcherMessage(int handlerId, int key, std::shared_ptr<IDispatchTarget> target, LONG_PTR arg0,
                                     LONG_PTR arg1, LONG_PTR arg2, bool synchronous)
    : DispatcherMessage(handlerId, kObjectKind, key, arg0, arg1, arg2, synchronous) {
    // Set in the body because a delegating constructor cannot also initialise members.
    m_target = std::move(target);
}

DispatcherMessage::DispatcherMessage(int handlerId, int key, Function function, LONG_PTR arg0, LONG_PTR arg1,
                                     LONG_PTR arg2, bool synchronous)
    : DispatcherMessage(handlerId, kFunctionKind, key, arg0, arg1, arg2, synchronous) {
    m_function = std::move(function);
}

LRESULT DispatcherMessage::Invoke() const {
    if (m_kind == kObjectKind) return m_target ? m_target->OnDispatch(m_args[0], m_args[1], m_args[2]) : 0;
    // Every kind other than the object kind ends here; a message built without a function returns
    // 0.
    return m_function ? m_function(m_args[0], m_args[1], m_args[2]) : 0;
}
