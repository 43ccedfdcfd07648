/*
 * Holds two coordinates by value; the mutating members change the point in place and return it so
 * calls can chain, while the operators build new points.
 */
#pragma once
// A point or a size (x the width, y the height) in view coordinates.

#include "vstgui/lib/vstguibase.h"

#include <cmath>

namespace VSTGUI {

struct CPoint
{
    constexpr CPoint(CCoord px = 0., CCoord py = 0.) : x(px), y(py) {}

    // Sets both coordinates at once, e.g. p(3, 4) makes x 3 and y 4, and returns the point for
    // chaining.
    CPoint& operator()(CCoord newX, CCoord newY)
    {
        x = newX;
        y = newY;
        return *this;
    }

    constexpr bool operator==(const CPoint& other) const { return x == other.x && y == other.y; }
    constexpr bool operator!=(const CPoint& other) const { return !(*this == other); }

    CPoint& operator+=(const CPoint& other) { return offset(other.x, other.y); }
    CPoint& operator-=(const CPoint& other) { return offset(-other.x, -other.y); }
    constexpr CPoint operator+(const CPoint& other) const { return {x + other.x, y + other.y}; }
    constexpr CPoint operator-(const CPoint& other) const { return {x - other.x, y - other.y}; }
    constexpr CPoint operator-() const { return {-x, -y}; }

    CPoint& offset(CCoord dx, CCoord dy)
    {
        x += dx;
        y += dy;
        return *this;
    }
    CPoint& offset(const CPoint& delta) { return offset(delta.x, delta.y); }
    // Moves by the negated delta, so offsetInverse({2, 5}) on (10, 10) gives (8, 5).
    CPoint& offsetInverse(const CPoint& delta) { return offset(-delta.x, -delta.y); }

    // Rounds both coordinates to the nearest whole number.
    CPoint& makeIntegral()
    {
        // std::round sends halves away from zero: 2.5 becomes 3 and -2.5 becomes -3.
        x = std::round(x);
        y = std::round(y);
        return *this;
    }

    CCoord x;
    CCoord y;
};

} // namespace VSTGUI
