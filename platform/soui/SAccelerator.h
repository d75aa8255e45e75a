#pragma once
// A key with modifiers a host reacts to before its focused widget ("ctrl+s", "esc", "f1").

#include "SString.h"
#include "WinUser.h"

namespace SOUI {

class SAccelerator {
public:
    static constexpr WORD kShift = 0x01;
    static constexpr WORD kCtrl = 0x02;
    static constexpr WORD kAlt = 0x04;

    SAccelerator() = default;
    SAccelerator(UINT vKey, WORD modifiers) : m_vKey(vKey), m_modifiers(modifiers) {}
    // "ctrl+shift+a", "alt+f4", "esc", "enter", "tab", "f1".."f12", "space", "del"; case free.
    static bool Parse(const SStringW& text, SAccelerator* out);

    UINT GetKey() const { return m_vKey; }
    WORD GetModifiers() const { return m_modifiers; }
    bool IsValid() const { return m_vKey != 0; }
    friend bool operator==(const SAccelerator& a, const SAccelerator& b) {
        return a.m_vKey == b.m_vKey && a.m_modifiers == b.m_modifiers;
    }
    friend bool operator<(const SAccelerator& a, const SAccelerator& b) {
        return a.m_vKey != b.m_vKey ? a.m_vKey < b.m_vKey : a.m_modifiers < b.m_modifiers;
    }

private:
    UINT m_vKey = 0;
    WORD m_modifiers = 0;
};

}  // namespace SOUI
