#pragma once
// Resizes a host window to what its widget tree needs, keeping its top-left corner, and lays
// the tree out at once (windows "sized from their content": tooltips, toasts).

#include "SHostWnd.h"

namespace SOUI {

void FitHostToContent(SHostWnd& host);

}  // namespace SOUI
