#pragma once
// A 2-D affine transformation: x' = m11 x + m12 y + dx, y' = m21 x + m22 y + dy.

#include "vstgui/lib/crect.h"

#include <algorithm>

namespace VSTGUI {

class CGraphicsTransform
{
public:
    constexpr CGraphicsTransform(double a11 = 1., double a12 = 0., double a21 = 0., double a22 = 1.,
                                 double tx = 0., double ty = 0.)
        : m11(a11), m12(a12), m21(a21), m22(a22), dx(tx), dy(ty)
    {
    }

    // Each of these applies its step after what the transformation did so far.
    CGraphicsTransform& translate(double x, double y)
    {
        dx += x;
        dy += y;
        return *this;
    }
    CGraphicsTransform& translate(const CPoint& p) { return translate(p.x, p.y); }
    CGraphicsTransform& scale(double x, double y)
    {
        *this = CGraphicsTransform(x, 0., 0., y) * *this;
        return *this;
    }

    // a * b: b first, then a.
    CGraphicsTransform operator*(const CGraphicsTransform& b) const
    {
        return CGraphicsTransform(m11 * b.m11 + m12 * b.m21, m11 * b.m12 + m12 * b.m22,
                                  m21 * b.m11 + m22 * b.m21, m21 * b.m12 + m22 * b.m22,
                                  m11 * b.dx + m12 * b.dy + dx, m21 * b.dx + m22 * b.dy + dy);
    }

    CPoint& transform(CPoint& p) const
    {
        const double x = p.x;
        p.x = m11 * x + m12 * p.y + dx;
        p.y = m21 * x + m22 * p.y + dy;
        return p;
    }
    // The bounding box of the transformed corners.
    CRect& transform(CRect& r) const
    {
        CPoint c[4] = {r.getTopLeft(), r.getTopRight(), r.getBottomLeft(), r.getBottomRight()};
        for (auto& p : c)
            transform(p);
        r.left = std::min({c[0].x, c[1].x, c[2].x, c[3].x});
        r.right = std::max({c[0].x, c[1].x, c[2].x, c[3].x});
        r.top = std::min({c[0].y, c[1].y, c[2].y, c[3].y});
        r.bottom = std::max({c[0].y, c[1].y, c[2].y, c[3].y});
        return r;
    }

    // The identity when the transformation cannot be inverted.
    CGraphicsTransform inverse() const
    {
        const double det = m11 * m22 - m12 * m21;
        if (det == 0.)
            return {};
        const double i11 = m22 / det, i12 = -m12 / det, i21 = -m21 / det, i22 = m11 / det;
        return CGraphicsTransform(i11, i12, i21, i22, -(i11 * dx + i12 * dy),
                                  -(i21 * dx + i22 * dy));
    }

    bool isInvariant() const { return *this == CGraphicsTransform(); }
    bool operator==(const CGraphicsTransform& o) const
    {
        return m11 == o.m11 && m12 == o.m12 && m21 == o.m21 && m22 == o.m22 && dx == o.dx &&
               dy == o.dy;
    }
    bool operator!=(const CGraphicsTransform& o) const { return !(*this == o); }

    double m11, m12, m21, m22, dx, dy;
};

} // namespace VSTGUI
