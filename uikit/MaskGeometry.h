#pragma once
// What the owner of a modal dialog may say about the mask laid over it. The dialog sends
// kMsgMaskGeometry to the owner with wParam = pointer to a keep-owner-rectangle byte (0) and
// lParam = pointer to a MaskGeometry holding the values below; the owner may change both.

#include <cstdint>

#include "WinUser.h"

namespace SOUI {

constexpr UINT kMsgMaskGeometry = WM_USER + 151;  // 1175

struct MaskGeometry {
    // Corner radii of the mask's background; both -1 keep the layout's.
    int32_t roundX = -1;
    int32_t roundY = -1;
    // True: the owner's rectangle grows by the four margins.
    bool useMargins = false;
    int32_t leftMargin = 0;
    int32_t topMargin = 0;
    int32_t rightMargin = 0;
    int32_t bottomMargin = 0;
};

}  // namespace SOUI
