/*
 * A path is recorded as a list of elements appended in call order. Each element holds its kind, a
 * rectangle or points, and, for round rectangles and arcs, a radius, angles and direction. Nothing
 * is drawn here; a draw context reads the list later.
 */
#include "vstgui/lib/cgraphicspath.h"

namespace VSTGUI {

void CGraphicsPath::beginSubpath(const CPoint& start)
{
    // The aggregate order is type, rectangle, points; unused parts stay default.
    Element e{Element::kBeginSubpath, {}, {start}};
    elements.push_back(e);
}

void CGraphicsPath::addLine(const CPoint& to)
{
    Element e{Element::kLine, {}, {to}};
    elements.push_back(e);
}

void CGraphicsPath::addBezierCurve(const CPoint& control1, const CPoint& control2,
                                   const CPoint& end)
{
    Element e{Element::kBezierCurve, {}, {control1, control2, end}};
    elements.push_back(e);
}

void CGraphicsPath::addRect(const CRect& rect)
{
    Element e{Element::kRect, rect, {}};
    elements.push_back(e);
}

void CGraphicsPath::addRoundRect(const CRect& rect, CCoord radius)
{
    Element e{Element::kRoundRect, rect, {}};
    e.radius = radius;
    elements.push_back(e);
}

void CGraphicsPath::addEllipse(const CRect& rect)
{
    Element e{Element::kEllipse, rect, {}};
    elements.push_back(e);
}

void CGraphicsPath::addArc(const CRect& rect, double startAngle, double endAngle, bool clockwise)
{
    Element e{Element::kArc, rect, {}};
    e.startAngle = startAngle;
    e.endAngle = endAngle;
    e.clockwise = clockwise;
    elements.push_back(e);
}

void CGraphicsPath::closeSubpath()
{
    elements.push_back(Element{Element::kCloseSubpath, {}, {}});
}

void CGraphicsPath::addPath(const CGraphicsPath& path, CGraphicsTransform* transformation)
{
    // Copy first: the path may be this one.
    ElementList added = path.elements;
    // The transformation moves the copied rectangles and points only. The source path is
    // untouched, and radius and angles are copied as they are.
    if (transformation)
    {
        for (auto& e : added)
        {
            transformation->transform(e.rect);
            for (auto& p : e.points)
                transformation->transform(p);
        }
    }
    elements.insert(elements.end(), added.begin(), added.end());
}

CRect CGraphicsPath::getBoundingBox() const
{
    bool any = false;
    CRect box;
    // The first element seeds the box and later ones are united into it, so an empty path returns
    // a default CRect.
    auto add = [&](const CRect& r) {
        if (!any)
            box = r;
        else
            box.unite(r);
        any = true;
    };
    for (const auto& e : elements)
    {
        switch (e.type)
        {
            case Element::kBeginSubpath:
            case Element::kLine:
                // Each point becomes a zero-size rectangle: a subpath at (10,10) and a line to
                // (30,5) give (10,5,30,10).
                add(CRect(e.points[0], CPoint()));
                break;
            case Element::kBezierCurve:
                // Control points count too, so the box can exceed the drawn curve.
                for (const auto& p : e.points)
                    add(CRect(p, CPoint()));
                break;
            case Element::kRect:
            case Element::kRoundRect:
            case Element::kEllipse:
            case Element::kArc:
                // Normalising lets a rectangle with reversed corners count. An arc contributes its
                // whole rectangle, not only the swept part.
                add(CRect(e.rect).normalize());
                break;
            // Closing a subpath adds no point.
            case Element::kCloseSubpath:
                break;
        }
    }
    return box;
}

} // namespace VSTGUI
