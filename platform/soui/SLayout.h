#pragma once
// How a window arranges its children: by anchors ("pos", the default) or as a vertical or
// horizontal box ("layout" = "vbox" / "hbox") with weights, gravity, interval and the
// children's "extend". Also sizes a window to its content. Owned by its window; UI thread.

#include "CRect.h"
#include "SLayoutParam.h"

namespace SOUI {

class SWindow;

class SLayout {
public:
    enum Kind { kAnchor = 0, kVBox, kHBox };

    // "layout", "interval", "gravity"; S_FALSE for others.
    HRESULT SetAttribute(const SStringW& name, const SStringW& value);

    // Moves every visible child of `parent` inside `client` (pixels, host coordinates).
    void LayoutChildren(SWindow* parent, const CRect& client) const;
    // The size the children need, with `client` the space offered (used for -1 sizes).
    CSize MeasureChildren(const SWindow* parent, int clientWidth, int clientHeight) const;

    // The rectangle of one anchored child inside `client`; `prev` is the previous visible
    // sibling's rectangle (empty when none).
    static CRect AnchorRect(const SWindow* child, const CRect& client, const CRect& prev);
    // Pixels of one anchor coordinate along an axis [nearEdge, farEdge); a size counts from
    // nearEdge.
    static int AnchorCoord(const SPosAnchor& a, int nearEdge, int farEdge, int prevFar, int scale);

    Kind kind = kAnchor;
    SLayoutSize interval;
    SGravity gravity = SGravity::kStart;

private:
    void LayoutBox(SWindow* parent, const CRect& client) const;
};

}  // namespace SOUI
