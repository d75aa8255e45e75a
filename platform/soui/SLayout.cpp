/*
 * Computes child rectangles for a window, either from anchors or as a vertical or horizontal box.
 * LayoutChildren places the children with Move, while MeasureChildren answers how large the parent
 * has to be and moves nothing. In anchor mode both walk the visible children in order through
 * AnchorRect, handing on the last rectangle, so the order of the children matters. In box mode
 * LayoutBox first collects lengths, then shares out the spare room by weight, then places. Lengths
 * are converted to pixels at the scale of the window they belong to, the gap at the parent's.
 */
#include "SLayout.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "SKitLog.h"
#include "SWindow.h"

namespace SOUI {

namespace {

std::vector<SWindow*> VisibleChildren(const SWindow* parent) {
    std::vector<SWindow*> out;
    // Child positions count from 1. Hidden children are left out, so they take neither room nor a
    // gap, and an anchor to the previous sibling skips them.
    for (int i = 1; i <= parent->GetChildrenCount(); ++i) {
        SWindow* child = parent->GetChild(i);
        if (child->IsVisible()) out.push_back(child);
    }
    return out;
}

// A child's extent along one axis: fixed, the parent's (-2, `full`), or its content (-1).
int ChildLength(SWindow* child, const SLayoutSize& len, bool horizontal, int full, int offerW, int offerH) {
    // Margins larger than the parent make full negative, so it is held at 0.
    if (len.isMatchParent()) return std::max(full, 0);
    if (len.isWrapContent()) {
        // Only a content-sized child is asked for its size; fixed and parent-sized ones are
        // settled without measuring.
        const CSize want = child->GetDesiredSize(offerW, offerH);
        return horizontal ? want.cx : want.cy;
    }
    return len.toPixelSize(child->GetScale());
}

}  // namespace

HRESULT SLayout::SetAttribute(const SStringW& nameIn, const SStringW& value) {
    SStringW name(nameIn);
    name.MakeLower();
    bool ok = true;
    if (name == L"layout") {
        SStringW v(value);
        v.MakeLower();
        if (v == L"vbox") {
            kind = kVBox;
        } else if (v == L"hbox") {
            kind = kHBox;
        } else if (v == L"soui" || v == L"anchor" || v.IsEmpty()) {
            kind = kAnchor;
        } else {
            ok = false;
        }
    } else if (name == L"interval") {
        SLayoutSize v;
        // A gap must be a real length; a parent-sized or content-sized value is refused and the
        // old gap stays.
        ok = v.Parse(value) && v.isSpecified();
        if (ok) interval = v;
    } else if (name == L"gravity") {
        ok = SLayoutParam::ParseGravity(value, &gravity);
    } else {
        // Tells a name the layout does not know from a bad value, which is logged and gives
        // E_FAIL.
        return S_FALSE;
    }
    if (ok) return S_OK;
    SStringW line;
    line.Format(L"layout: bad value \"%s\" for \"%s\"", value.c_str(), name.c_str());
    KitLog(line);
    return E_FAIL;
}

int SLayout::AnchorCoord(const SPosAnchor& a, int nearEdge, int farEdge, int prevFar, int scale) {
    // With edges 0 and 200 and a value of 10 pixels, kFar gives 190, kCenter 110, or 90 when
    // negative, and kPrevSibling with prevFar 80 gives 90, or 70 when negative. The sign is used
    // by these last two types only.
    const int sign = a.negative ? -1 : 1;
    switch (a.type) {
    case SPosAnchor::kFar:
        return farEdge - a.value.toPixelSize(scale);
    case SPosAnchor::kPercent:
        // The value is a share of the distance and is not scaled, since the edges are already
        // pixels: 25 between 100 and 300 gives 150.
        return nearEdge + static_cast<int>(std::lround((farEdge - nearEdge) * static_cast<double>(a.value.fSize) / 100.0));
    case SPosAnchor::kCenter:
        return (nearEdge + farEdge) / 2 + sign * a.value.toPixelSize(scale);
    case SPosAnchor::kPrevSibling:
        return prevFar + sign * a.value.toPixelSize(scale);
    case SPosAnchor::kNear:
    case SPosAnchor::kSize:
    default:
        return nearEdge + a.value.toPixelSize(scale);
    }
}

CRect SLayout::AnchorRect(const SWindow* childIn, const CRect& client, const CRect& prev) {
    // Measuring through ChildLength needs a child that is not const; the child is not moved here.
    auto* child = const_cast<SWindow*>(childIn);
    const SLayoutParam* lp = child->GetLayoutParam();
    const int scale = child->GetScale();
    // Without a previous sibling, anchors to it count from the client's left and top edges.
    const bool hasPrev = !prev.IsRectNull();
    const int prevRight = hasPrev ? prev.right : client.left;
    const int prevBottom = hasPrev ? prev.bottom : client.top;
    // Four positions settle the whole rectangle; the child's width, height and offsets are not
    // read.
    if (lp->nPosCount == 4) {
        const int l = AnchorCoord(lp->pos[0], client.left, client.right, prevRight, scale);
        const int t = AnchorCoord(lp->pos[1], client.top, client.bottom, prevBottom, scale);
        // A size ("@") counts from the start just found, as a plain anchor counts from the edge.
        const int r = AnchorCoord(lp->pos[2], lp->pos[2].type == SPosAnchor::kSize ? l : client.left, client.right,
                                  prevRight, scale);
        const int b = AnchorCoord(lp->pos[3], lp->pos[3].type == SPosAnchor::kSize ? t : client.top, client.bottom,
                                  prevBottom, scale);
        // An end before its start is pulled up to it, so the rectangle may be empty but never
        // inverted: l 80 and r 50 give 80 to 80.
        return CRect(l, t, std::max(l, r), std::max(t, b));
    }
    int x = client.left;
    int y = client.top;
    // With a count other than 2 or 4 the child starts at the client's left-top corner.
    if (lp->nPosCount == 2) {
        x = AnchorCoord(lp->pos[0], client.left, client.right, prevRight, scale);
        y = AnchorCoord(lp->pos[1], client.top, client.bottom, prevBottom, scale);
    }
    const int w = ChildLength(child, lp->width, true, client.Width(), client.Width(), client.Height());
    // The width comes first, because the height of a content-sized child is measured for that
    // width.
    const int h = ChildLength(child, lp->height, false, client.Height(), w, client.Height());
    // Offsets are fractions of the child's own size: -0.5 with a width of 100 moves it 50 pixels
    // left, which centres it on its anchor.
    x += static_cast<int>(std::lround(lp->fOffsetX * w));
    y += static_cast<int>(std::lround(lp->fOffsetY * h));
    return CRect(x, y, x + w, y + h);
}

void SLayout::LayoutChildren(SWindow* parent, const CRect& client) const {
    if (kind != kAnchor) {
        LayoutBox(parent, client);
        return;
    }
    // Begins as the null rectangle, which AnchorRect takes to mean that there is no previous
    // sibling.
    CRect prev;
    for (SWindow* child : VisibleChildren(parent)) {
        const CRect rc = AnchorRect(child, client, prev);
        child->Move(rc);
        prev = rc;
    }
}

void SLayout::LayoutBox(SWindow* parent, const CRect& client) const {
    const bool vertical = kind == kVBox;
    const std::vector<SWindow*> children = VisibleChildren(parent);
    if (children.empty()) return;
    const int gap = interval.toPixelSize(parent->GetScale());
    const int mainTotal = vertical ? client.Height() : client.Width();
    const int crossTotal = vertical ? client.Width() : client.Height();

    struct Item {
        SWindow* wnd;
        CRect ext;
        int main;
        int cross;
        float weight;
    };
    std::vector<Item> items;
    // Gaps stand only between children: three children with a gap of 10 use 20. The subtraction
    // relies on the return for an empty list above.
    int used = gap * static_cast<int>(children.size() - 1);
    float weights = 0;
    for (SWindow* child : children) {
        const SLayoutParam* lp = child->GetLayoutParam();
        const CRect ext = lp->ExtendPx(child->GetScale());
        const int extMain = vertical ? ext.top + ext.bottom : ext.left + ext.right;
        const int extCross = vertical ? ext.left + ext.right : ext.top + ext.bottom;
        const SLayoutSize& mainLen = vertical ? lp->height : lp->width;
        const SLayoutSize& crossLen = vertical ? lp->width : lp->height;
        // The cross length is found before the main one, so that a content-sized main length can
        // be measured against it. The axis still unknown is offered as -1.
        const int cross = ChildLength(child, crossLen, vertical, crossTotal - extCross, vertical ? crossTotal - extCross : -1,
                                      vertical ? -1 : crossTotal - extCross);
        int main = 0;
        // A weighted child that fills the parent starts at 0 and lives on its share; at full
        // length it would use up the room to be shared.
        if (!(lp->weight > 0 && mainLen.isMatchParent())) {
            main = ChildLength(child, mainLen, !vertical, mainTotal - extMain, vertical ? cross : -1,
                               vertical ? -1 : cross);
        }
        items.push_back(Item{child, ext, main, cross, lp->weight});
        used += main + extMain;
        weights += lp->weight;
    }
    // What is left goes to the weighted children; the last one takes the rounding rest.
    int remain = mainTotal - used;
    // Children longer than the parent together are not shrunk: they keep their lengths and run
    // past its end, and weights add nothing.
    if (remain > 0 && weights > 0) {
        int given = 0;
        int lastWeighted = -1;
        for (size_t i = 0; i < items.size(); ++i) {
            if (items[i].weight <= 0) continue;
            // Shares are cut to whole pixels: 100 over three weights of 1 gives 33 each, and the
            // last child gets the missing pixel for 34.
            const int share = static_cast<int>(remain * items[i].weight / weights);
            items[i].main += share;
            given += share;
            lastWeighted = static_cast<int>(i);
        }
        // The index is valid here, since a sum of weights above 0 needs at least one child with a
        // positive weight.
        items[static_cast<size_t>(lastWeighted)].main += remain - given;
    }

    int cursor = vertical ? client.top : client.left;
    for (const Item& it : items) {
        // A child's own gravity wins over the layout's; when both are default the child stays at
        // the near edge.
        const SGravity g = it.wnd->GetLayoutParam()->gravity != SGravity::kDefault ? it.wnd->GetLayoutParam()->gravity
                                                                                  : gravity;
        const int nearExt = vertical ? it.ext.left : it.ext.top;
        const int farExt = vertical ? it.ext.right : it.ext.bottom;
        const int crossStart = vertical ? client.left : client.top;
        const int avail = crossTotal - nearExt - farExt;
        int crossPos = crossStart + nearExt;
        // In a cross extent of 100 with a near margin of 10 and a child of 30, avail is 90, so
        // centre puts it at 10 + 30 = 40 and end at 70.
        if (g == SGravity::kCenter) crossPos += (avail - it.cross) / 2;
        if (g == SGravity::kEnd) crossPos = crossStart + crossTotal - farExt - it.cross;
        cursor += vertical ? it.ext.top : it.ext.left;
        const CRect rc = vertical ? CRect(crossPos, cursor, crossPos + it.cross, cursor + it.main)
                                  : CRect(cursor, crossPos, cursor + it.main, crossPos + it.cross);
        it.wnd->Move(rc);
        cursor += it.main + (vertical ? it.ext.bottom : it.ext.right) + gap;
    }
}

CSize SLayout::MeasureChildren(const SWindow* parent, int clientWidth, int clientHeight) const {
    const std::vector<SWindow*> children = VisibleChildren(parent);
    // Anchors need real edges, so a negative client size counts as 0 here; the box branch hands
    // the sizes to the children unchanged.
    const int offerW = std::max(clientWidth, 0);
    const int offerH = std::max(clientHeight, 0);
    CSize size;
    if (kind == kAnchor) {
        const CRect client(0, 0, offerW, offerH);
        CRect prev;
        for (SWindow* child : children) {
            const CRect rc = AnchorRect(child, client, prev);
            // Measured from the origin to the farthest right and bottom edges; what lies left of
            // or above the origin adds nothing.
            size.cx = std::max<int>(size.cx, rc.right);
            size.cy = std::max<int>(size.cy, rc.bottom);
            prev = rc;
        }
        return size;
    }
    const bool vertical = kind == kVBox;
    const int gap = interval.toPixelSize(parent->GetScale());
    int main = children.empty() ? 0 : gap * static_cast<int>(children.size() - 1);
    int cross = 0;
    for (SWindow* child : children) {
        const SLayoutParam* lp = child->GetLayoutParam();
        const CRect ext = lp->ExtendPx(child->GetScale());
        const CSize want = child->GetDesiredSize(clientWidth, clientHeight);
        const auto length = [&](const SLayoutSize& len, int content) {
            // A parent-sized length counts as the content here, because the parent's own size is
            // what is being worked out.
            return len.isSpecified() ? len.toPixelSize(child->GetScale()) : content;
        };
        const int w = length(lp->width, want.cx) + ext.left + ext.right;
        const int h = length(lp->height, want.cy) + ext.top + ext.bottom;
        // Lengths add up along the box and the largest counts across it: a vertical box with a gap
        // of 10 holding 50x20 and 80x30 children without margins measures 80x60. Weights play no
        // part.
        main += vertical ? h : w;
        cross = std::max(cross, vertical ? w : h);
    }
    return vertical ? CSize(cross, main) : CSize(main, cross);
}

}  // namespace SOUI
