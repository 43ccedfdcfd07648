#pragma once
// A rectangle: left and top inclusive, right and bottom exclusive.

#include "vstgui/lib/cpoint.h"

#include <algorithm>

namespace VSTGUI {

struct CRect
{
    constexpr CRect(CCoord l = 0., CCoord t = 0., CCoord r = 0., CCoord b = 0.)
        : left(l), top(t), right(r), bottom(b)
    {
    }
    constexpr CRect(const CPoint& origin, const CPoint& size)
        : left(origin.x), top(origin.y), right(origin.x + size.x), bottom(origin.y + size.y)
    {
    }

    CRect& operator()(CCoord l, CCoord t, CCoord r, CCoord b)
    {
        left = l;
        top = t;
        right = r;
        bottom = b;
        return *this;
    }

    constexpr bool operator==(const CRect& o) const
    {
        return left == o.left && top == o.top && right == o.right && bottom == o.bottom;
    }
    constexpr bool operator!=(const CRect& o) const { return !(*this == o); }

    constexpr CCoord getWidth() const { return right - left; }
    constexpr CCoord getHeight() const { return bottom - top; }
    // Keep left and top.
    CRect& setWidth(CCoord width)
    {
        right = left + width;
        return *this;
    }
    CRect& setHeight(CCoord height)
    {
        bottom = top + height;
        return *this;
    }

    constexpr CPoint getTopLeft() const { return {left, top}; }
    constexpr CPoint getTopRight() const { return {right, top}; }
    constexpr CPoint getBottomLeft() const { return {left, bottom}; }
    constexpr CPoint getBottomRight() const { return {right, bottom}; }
    constexpr CPoint getCenter() const { return {left + getWidth() / 2., top + getHeight() / 2.}; }
    constexpr CPoint getSize() const { return {getWidth(), getHeight()}; }

    // Moves the top-left corner and keeps right and bottom.
    CRect& setTopLeft(const CPoint& p)
    {
        left = p.x;
        top = p.y;
        return *this;
    }
    CRect& setBottomRight(const CPoint& p)
    {
        right = p.x;
        bottom = p.y;
        return *this;
    }
    // Keeps the top-left corner.
    CRect& setSize(const CPoint& size)
    {
        right = left + size.x;
        bottom = top + size.y;
        return *this;
    }

    CRect& offset(CCoord dx, CCoord dy)
    {
        left += dx;
        right += dx;
        top += dy;
        bottom += dy;
        return *this;
    }
    CRect& offset(const CPoint& delta) { return offset(delta.x, delta.y); }
    CRect& offsetInverse(const CPoint& delta) { return offset(-delta.x, -delta.y); }

    // Moves the top-left corner to (x, y), keeping the size.
    CRect& moveTo(CCoord x, CCoord y) { return offset(x - left, y - top); }
    CRect& moveTo(const CPoint& p) { return moveTo(p.x, p.y); }
    // Moves the top-left corner to the origin.
    CRect& originize() { return moveTo(0., 0.); }

    // Moves every edge inwards by dx (left, right) and dy (top, bottom).
    CRect& inset(CCoord dx, CCoord dy)
    {
        left += dx;
        right -= dx;
        top += dy;
        bottom -= dy;
        return *this;
    }
    CRect& inset(const CPoint& delta) { return inset(delta.x, delta.y); }
    CRect& extend(CCoord dx, CCoord dy) { return inset(-dx, -dy); }
    CRect& extend(const CPoint& delta) { return extend(delta.x, delta.y); }

    // Swaps left and right when left > right, top and bottom when top > bottom.
    CRect& normalize()
    {
        if (left > right)
            std::swap(left, right);
        if (top > bottom)
            std::swap(top, bottom);
        return *this;
    }

    // Rounds every edge to the nearest whole number.
    CRect& makeIntegral()
    {
        left = std::round(left);
        top = std::round(top);
        right = std::round(right);
        bottom = std::round(bottom);
        return *this;
    }

    // left <= x < right and top <= y < bottom.
    constexpr bool pointInside(const CPoint& p) const
    {
        return p.x >= left && p.x < right && p.y >= top && p.y < bottom;
    }
    constexpr bool isEmpty() const { return right <= left || bottom <= top; }
    // True when the two rectangles share an area (touching edges do not count).
    constexpr bool rectOverlap(const CRect& o) const
    {
        return left < o.right && o.left < right && top < o.bottom && o.top < bottom;
    }

    // Intersection with r; an empty rectangle when they do not overlap.
    CRect& bound(const CRect& r)
    {
        left = std::max(left, r.left);
        top = std::max(top, r.top);
        right = std::max(left, std::min(right, r.right));
        bottom = std::max(top, std::min(bottom, r.bottom));
        return *this;
    }
    // The smallest rectangle holding both.
    CRect& unite(const CRect& r)
    {
        left = std::min(left, r.left);
        top = std::min(top, r.top);
        right = std::max(right, r.right);
        bottom = std::max(bottom, r.bottom);
        return *this;
    }

    CCoord left;
    CCoord top;
    CCoord right;
    CCoord bottom;
};

} // namespace VSTGUI
