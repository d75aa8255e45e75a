#pragma once
// A width and height in pixels.

namespace SOUI {

class CSize {
public:
    CSize() = default;
    CSize(int w, int h) : cx(w), cy(h) {}

    friend bool operator==(const CSize& a, const CSize& b) { return a.cx == b.cx && a.cy == b.cy; }
    friend bool operator!=(const CSize& a, const CSize& b) { return !(a == b); }

    int cx = 0;
    int cy = 0;
};

}  // namespace SOUI
