#pragma once
// The translucent window a modal dialog lays over its owner: where it goes, how it is made and
// how it follows the owner. The dialog holds the mask while it runs. UI thread only.

#include <memory>

#include "CRect.h"
#include "MaskGeometry.h"
#include "SDlgBaseWnd.h"

namespace SOUI {

// The mask's layout: root padding 7, one child "bg_mask" filling it.
inline constexpr const wchar_t* kMaskLayout = L"LAYOUTGLOBAL:dlg_mask";
// How far the mask reaches past a non-layered owner on every side.
constexpr int kMaskShadowMargin = 7;

// Asks the owner for its geometry (kMsgMaskGeometry) and gives the mask's rectangle: the owner's
// rectangle grown by the margins when it asks for them; else grown by kMaskShadowMargin unless
// the owner is layered (its shadow margin is in its rectangle already) or keeps its rectangle.
CRect GetOwnerMaskRect(HWND owner, MaskGeometry* geometry);

// The part of a mask rectangle on the screen (all of it when none is): a window manager keeps a
// window it places on the screen (mutter does), which would push a mask reaching past the edge
// off its owner. The background keeps meeting the owner's body where it is cut.
CRect VisibleMaskRect(const CRect& maskRect);

// Makes the mask over the visible part of `owner`'s mask rectangle (owned by it, never
// activated, not yet shown), with the owner's corner radii on "bg_mask". Null when its window could not be made.
std::shared_ptr<SDlgBaseWnd> CreateOwnerMask(HWND owner);

// Moves and sizes the mask onto the visible part of the owner's mask rectangle when they differ.
void FollowOwner(SDlgBaseWnd& mask, HWND owner);

}  // namespace SOUI
