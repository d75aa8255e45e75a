#pragma once
// The reason a failed image conversion gives the user: one text for each kind of failure the
// user can act on, in the program's own words. The engine's text is for the debug log only.
// Pure.

#include "ImgConvert.h"

// The untranslated text for `failure` (the list's tip and the report translate it).
const wchar_t* ImgFailureReason(const ImgFailure& failure);
