/*
 * Maps GDK key values, modifier states, buttons and smooth scroll deltas to the numbers that the
 * presenter's event handlers put into posted window messages. The key and mouse functions are
 * stateless lookups, while the wheel accumulator carries a fraction from one scroll event to the
 * next. The presenter multiplies the notches it returns by 120 before posting.
 */
#include "SGtkInput.h"

#include <cmath>

#include <gdk/gdk.h>

namespace SOUI {

// Contiguous runs are mapped by offset, the rest by the switch. Both cases of a letter give one
// code ('c' and 'C' give 0x43), since the character itself travels separately as WM_CHAR. On 0 the
// presenter posts no key message, but a character can still go out.
UINT VkFromKeyval(unsigned int keyval) {
    if (keyval >= GDK_KEY_a && keyval <= GDK_KEY_z) return 'A' + (keyval - GDK_KEY_a);
    if (keyval >= GDK_KEY_A && keyval <= GDK_KEY_Z) return 'A' + (keyval - GDK_KEY_A);
    if (keyval >= GDK_KEY_0 && keyval <= GDK_KEY_9) return '0' + (keyval - GDK_KEY_0);
    if (keyval >= GDK_KEY_KP_0 && keyval <= GDK_KEY_KP_9) return 0x60 + (keyval - GDK_KEY_KP_0);
    if (keyval >= GDK_KEY_F1 && keyval <= GDK_KEY_F24) return VK_F1 + (keyval - GDK_KEY_F1);
    switch (keyval) {
    case GDK_KEY_BackSpace: return VK_BACK;
    case GDK_KEY_Tab:
    // Shift+Tab arrives as this keyval under X, so it must share Tab's code.
    case GDK_KEY_ISO_Left_Tab: return VK_TAB;
    case GDK_KEY_Return:
    case GDK_KEY_KP_Enter: return VK_RETURN;
    case GDK_KEY_Shift_L:
    case GDK_KEY_Shift_R: return VK_SHIFT;
    case GDK_KEY_Control_L:
    case GDK_KEY_Control_R: return VK_CONTROL;
    case GDK_KEY_Alt_L:
    case GDK_KEY_Alt_R:
    case GDK_KEY_Meta_L:
    // The presenter checks for this code to send the WM_SYSKEY messages.
    case GDK_KEY_Meta_R: return VK_MENU;
    case GDK_KEY_Pause: return 0x13;
    case GDK_KEY_Caps_Lock: return 0x14;
    case GDK_KEY_Escape: return VK_ESCAPE;
    case GDK_KEY_space: return VK_SPACE;
    case GDK_KEY_Page_Up:
    case GDK_KEY_KP_Page_Up: return 0x21;
    case GDK_KEY_Page_Down:
    case GDK_KEY_KP_Page_Down: return 0x22;
    case GDK_KEY_End:
    case GDK_KEY_KP_End: return 0x23;
    case GDK_KEY_Home:
    case GDK_KEY_KP_Home: return 0x24;
    case GDK_KEY_Left:
    case GDK_KEY_KP_Left: return VK_LEFT;
    case GDK_KEY_Up:
    case GDK_KEY_KP_Up: return VK_UP;
    case GDK_KEY_Right:
    case GDK_KEY_KP_Right: return VK_RIGHT;
    case GDK_KEY_Down:
    case GDK_KEY_KP_Down: return VK_DOWN;
    case GDK_KEY_Insert:
    case GDK_KEY_KP_Insert: return 0x2D;
    case GDK_KEY_Delete:
    case GDK_KEY_KP_Delete: return VK_DELETE;
    case GDK_KEY_Menu: return 0x5D;
    case GDK_KEY_KP_Multiply: return 0x6A;
    case GDK_KEY_KP_Add: return 0x6B;
    case GDK_KEY_KP_Subtract: return 0x6D;
    case GDK_KEY_KP_Decimal: return 0x6E;
    case GDK_KEY_KP_Divide: return 0x6F;
    case GDK_KEY_Num_Lock: return 0x90;
    case GDK_KEY_Scroll_Lock: return 0x91;
    // From here the shifted and unshifted characters of a US layout key share one code.
    case GDK_KEY_semicolon:
    case GDK_KEY_colon: return 0xBA;
    case GDK_KEY_equal:
    case GDK_KEY_plus: return 0xBB;
    case GDK_KEY_comma:
    case GDK_KEY_less: return 0xBC;
    case GDK_KEY_minus:
    case GDK_KEY_underscore: return 0xBD;
    case GDK_KEY_period:
    case GDK_KEY_greater: return 0xBE;
    case GDK_KEY_slash:
    case GDK_KEY_question: return 0xBF;
    case GDK_KEY_grave:
    case GDK_KEY_asciitilde: return 0xC0;
    case GDK_KEY_bracketleft:
    case GDK_KEY_braceleft: return 0xDB;
    case GDK_KEY_backslash:
    case GDK_KEY_bar: return 0xDC;
    case GDK_KEY_bracketright:
    case GDK_KEY_braceright: return 0xDD;
    case GDK_KEY_apostrophe:
    case GDK_KEY_quotedbl: return 0xDE;
    default: return 0;
    }
}

// GDK numbers the middle button 2 and the right one 3.
WPARAM MouseKeyBits(unsigned int gdkState) {
    WPARAM bits = 0;
    if (gdkState & GDK_BUTTON1_MASK) bits |= MK_LBUTTON;
    if (gdkState & GDK_BUTTON2_MASK) bits |= MK_MBUTTON;
    if (gdkState & GDK_BUTTON3_MASK) bits |= MK_RBUTTON;
    if (gdkState & GDK_SHIFT_MASK) bits |= MK_SHIFT;
    if (gdkState & GDK_CONTROL_MASK) bits |= MK_CONTROL;
    return bits;
}

WPARAM MouseButtonBit(unsigned int button) {
    switch (button) {
    case 1: return MK_LBUTTON;
    case 2: return MK_MBUTTON;
    case 3: return MK_RBUTTON;
    default: return 0;
    }
}

// Three deltas of 0.4 return 0, 0 and -1, leaving about 0.2 pending.
int WheelAccumulator::AddSmooth(double deltaY) {
    m_pending += deltaY;
    // Truncation treats both directions alike; rounding down would turn -0.3 into a full notch at
    // once.
    const double whole = std::trunc(m_pending);
    m_pending -= whole;
    // GDK scrolls down with positive deltas; the wheel counts up as positive.
    return -static_cast<int>(whole);
}

}  // namespace SOUI
