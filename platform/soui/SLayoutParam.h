#pragma once
// Where a window sits in its parent: "pos" anchors or a size, box weight and gravity, and the
// outer spacing ("extend") a box keeps around it. Owned by its window.

#include "CRect.h"
#include "SLayoutSize.h"
#include "WinUser.h"

namespace SOUI {

// One coordinate of "pos".
struct SPosAnchor {
    enum Type {
        kNear = 0,    // no prefix: from the parent's left or top
        kFar,         // "-": from the parent's right or bottom
        kPercent,     // "%": percent of the parent's width or height
        kCenter,      // "|": from the parent's centre
        kPrevSibling,  // "[": from the previous visible sibling's right or bottom
        kSize          // "@": the right or bottom only, this far from the left or top
    };
    Type type = kNear;
    SLayoutSize value;      // a percentage for kPercent
    bool negative = false;  // "|-10", "[-4": before the centre or the sibling's edge
};

// Cross-axis placement in a box.
enum class SGravity { kDefault = 0, kStart, kCenter, kEnd };

class SLayoutParam {
public:
    // S_OK, E_FAIL (bad value, logged), S_FALSE (not a placement attribute).
    HRESULT SetAttribute(const SStringW& name, const SStringW& value);

    // Parses "pos": 2 or 4 comma-separated coordinates with the prefixes above ("@" only at
    // the third and fourth). Any other prefix, count or number fails (logged) and leaves the
    // position unchanged.
    bool ParsePos(const SStringW& value);
    static bool ParseGravity(const SStringW& value, SGravity* out);
    // "a,b,c,d", "a,b" (each pair repeated) or "a" (all four) as lengths.
    static bool ParseLengths4(const SStringW& value, SLayoutSize out[4]);

    bool IsAnchored() const { return nPosCount == 2 || nPosCount == 4; }
    CRect ExtendPx(int scale) const;

    SPosAnchor pos[4];
    int nPosCount = 0;
    float fOffsetX = 0.0f;  // fraction of own width added to an x anchor ("offset")
    float fOffsetY = 0.0f;
    SLayoutSize width{SLayoutSize::SIZE_WRAP_CONTENT, SLayoutSize::px};
    SLayoutSize height{SLayoutSize::SIZE_WRAP_CONTENT, SLayoutSize::px};
    // The least a size from the content may be ("minSize", "minWidth", "minHeight").
    SLayoutSize minWidth;
    SLayoutSize minHeight;
    float weight = 0.0f;
    SGravity gravity = SGravity::kDefault;  // "layout_gravity"
    SLayoutSize extend[4];                   // left, top, right, bottom
};

}  // namespace SOUI
