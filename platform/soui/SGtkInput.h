#pragma once
// Translating GDK input into the Windows message parameters the kit reads: virtual-key codes,
// MK_ bits and wheel steps.

#include "WinUser.h"

namespace SOUI {

// The VK code for a GDK keyval; 0 when the key has none.
UINT VkFromKeyval(unsigned int keyval);
// MK_ bits for a GDK modifier state.
WPARAM MouseKeyBits(unsigned int gdkState);
// The MK_ bit of GDK button 1, 2 or 3; 0 for others.
WPARAM MouseButtonBit(unsigned int button);

// Sums smooth scroll deltas and hands out whole wheel notches (±120 each, up positive).
class WheelAccumulator {
public:
    // Adds a smooth delta in GDK units (down positive) and returns the whole notches now due.
    int AddSmooth(double deltaY);

private:
    double m_pending = 0;
};

}  // namespace SOUI
