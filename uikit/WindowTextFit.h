#pragma once
// Text measured and shortened the way a widget draws it. UI thread only.

#include "CSize.h"
#include "SWindow.h"

namespace SOUI {

// The extent `text` takes when `window` draws it with its own text drawing, font and format
// (alignment left out), in a 10000 x 10000 box: a wrapping format wraps only beyond that.
// 0 x 0 for an empty text, a null window or when nothing can measure.
CSize MeasureWindowText(SWindow* window, const SStringW& text);

// `text` as it fits the client width of `window` (padding left out) on one line at its font:
// unchanged when narrower than that width; else its middle replaced by "..." with as many
// leading and as many trailing characters as fit within half of what "..." leaves each; empty
// when even "..." is wider. A null window, or nothing to measure with, leaves it unchanged.
SStringW EllipsizeTextMiddle(const SStringW& text, SWindow* window);

}  // namespace SOUI
