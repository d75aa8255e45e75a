#pragma once
// The reason a failed image conversion gives the user: one text for each kind of failure the
// user can act on, in the program's own words. The engine's text is for the debug log only.
// Pure.

#include "ImgConvert.h"

// The untranslated text for `failure` (the list's tip and the report translate it).
const wchar_t* ImgFailureReason(const ImgFailure& failure);

// Why a picture that could not be measured as it was added is refused: a source the user may
// not read says so, as a run would, and so does a shortage of descriptors; anything else gives
// the page's own `otherwise`.
const wchar_t* ImgAddRefusal(const ImgFailure& failure, const wchar_t* otherwise);
