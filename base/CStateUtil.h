#pragma once
// A 32-bit word of state flags for business objects. Not locked: the owner decides who writes.

#include <cstdint>

class CStateUtil {
public:
    CStateUtil() = default;
    virtual ~CStateUtil() = default;

    // Replaces the whole word.
    virtual void SetState(uint32_t bits) { m_state = bits; }
    virtual void AddState(uint32_t bits) { m_state |= bits; }
    virtual void RemoveState(uint32_t bits) { m_state &= ~bits; }
    // True when every given bit is set (so no bits at all is always true).
    virtual bool HasState(uint32_t bits) const { return (m_state & bits) == bits; }

    uint32_t GetState() const { return m_state; }

private:
    uint32_t m_state = 0;
};
