#pragma once
// Puts the program's tooltip manager into a host's tooltip slot in place of the kit's default
// tooltip (after the kit's WM_CREATE) and takes it out again (at WM_DESTROY). UI thread only.

#include "SHostWnd.h"

namespace SOUI {

// When the slot holds the kit's default tooltip: that one leaves the host's loop and goes back
// to the application's tooltip factory, and a new SMgrTooltip takes the slot and filters the
// same loop. False when the kit made no default tooltip (nothing changes).
bool InstallTooltipManager(SHostWnd& host);
// When the slot holds an SMgrTooltip: it leaves the loop it joined, is deleted and the slot is
// emptied. Anything else in the slot stays.
void RemoveTooltipManager(SHostWnd& host);

}  // namespace SOUI
