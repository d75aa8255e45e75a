/*
 * Adds measuring, hit tests and in-place edits to RECT without adding fields, so a CRect can be
 * passed where the Windows calls want a RECT. The edges are never put in order: a rectangle may
 * turn inside out, which gives a negative width or height and counts as empty. The moving and
 * resizing helpers all come down to OffsetRect and the four-value InflateRect.
 */
#pragma once
// A rectangle with the kit's helpers over the Windows RECT: right and bottom are exclusive.

#include <algorithm>

#include "CPoint.h"
#include "CSize.h"

namespace SOUI {

class CRect : public RECT {
public:
    CRect() : RECT{0, 0, 0, 0} {}
    CRect(int l, int t, int r, int b) : RECT{l, t, r, b} {}
    CRect(const RECT& rc) : RECT(rc) {}  // NOLINT(google-explicit-constructor)
    CRect(const CPoint& pt, const CSize& sz) : RECT{pt.x, pt.y, pt.x + sz.cx, pt.y + sz.cy} {}

    int Width() const { return right - left; }
    int Height() const { return bottom - top; }
    CSize Size() const { return CSize(Width(), Height()); }
    CPoint TopLeft() const { return CPoint(left, top); }
    CPoint BottomRight() const { return CPoint(right, bottom); }
    CPoint CenterPoint() const { return CPoint((left + right) / 2, (top + bottom) / 2); }
    // True for any rectangle without area, such as (5, 5, 5, 9); IsRectNull wants all four edges
    // to be zero.
    bool IsRectEmpty() const { return right <= left || bottom <= top; }
    bool IsRectNull() const { return left == 0 && top == 0 && right == 0 && bottom == 0; }
    bool PtInRect(const POINT& pt) const { return pt.x >= left && pt.x < right && pt.y >= top && pt.y < bottom; }

    void SetRect(int l, int t, int r, int b) { *this = CRect(l, t, r, b); }
    void SetRectEmpty() { *this = CRect(); }
    void OffsetRect(int dx, int dy) {
        left += dx;
        right += dx;
        top += dy;
        bottom += dy;
    }
    void MoveToXY(int x, int y) { OffsetRect(x - left, y - top); }
    void InflateRect(int dl, int dt, int dr, int db) {
        left -= dl;
        top -= dt;
        right += dr;
        bottom += db;
    }
    void InflateRect(int dx, int dy) { InflateRect(dx, dy, dx, dy); }
    // Nothing stops at zero: a width of 10 deflated by 6 on both sides becomes -2.
    void DeflateRect(int dl, int dt, int dr, int db) { InflateRect(-dl, -dt, -dr, -db); }
    void DeflateRect(const RECT& by) { DeflateRect(by.left, by.top, by.right, by.bottom); }
    void InflateRect(const RECT& by) { InflateRect(by.left, by.top, by.right, by.bottom); }
    // The overlap of a and b; empty (all zero) when they do not meet.
    bool IntersectRect(const RECT& a, const RECT& b) {
        // Built in a local, so a or b may be this rectangle itself. (0, 0, 10, 10) and (6, 4, 20,
        // 8) give (6, 4, 10, 8).
        CRect r(std::max(a.left, b.left), std::max(a.top, b.top), std::min(a.right, b.right),
                std::min(a.bottom, b.bottom));
        if (r.IsRectEmpty()) r.SetRectEmpty();
        *this = r;
        return !IsRectEmpty();
    }

    friend bool operator==(const CRect& a, const CRect& b) {
        return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
    }
    friend bool operator!=(const CRect& a, const CRect& b) { return !(a == b); }
};

}  // namespace SOUI
