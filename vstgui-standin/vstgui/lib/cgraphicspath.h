#pragma once
// A graphics path: a list of drawing elements (sub-paths, lines, curves, rectangles, ellipses,
// arcs) that a draw context fills or strokes. Reference counted; a draw context's
// createGraphicsPath hands out a new path with one reference, released with forget.

#include "vstgui/lib/cgraphicstransform.h"
#include "vstgui/lib/crect.h"
#include "vstgui/lib/vstguibase.h"

#include <vector>

namespace VSTGUI {

class CGraphicsPath : public AtomicReferenceCounted
{
public:
    struct Element
    {
        enum Type
        {
            kBeginSubpath, // points[0]
            kLine,         // to points[0]
            kBezierCurve,  // control points[0], points[1], end points[2]
            kRect,         // rect
            kRoundRect,    // rect, radius
            kEllipse,      // rect
            kArc,          // rect, startAngle, endAngle (degrees, 0 at 3 o'clock), clockwise
            kCloseSubpath
        };
        Type type;
        CRect rect;
        CPoint points[3];
        CCoord radius = 0.;
        double startAngle = 0.;
        double endAngle = 0.;
        bool clockwise = true;
    };
    using ElementList = std::vector<Element>;

    CGraphicsPath() = default;

    void beginSubpath(const CPoint& start);
    void addLine(const CPoint& to);
    void addBezierCurve(const CPoint& control1, const CPoint& control2, const CPoint& end);
    void addRect(const CRect& rect);
    void addRoundRect(const CRect& rect, CCoord radius);
    void addEllipse(const CRect& rect);
    void addArc(const CRect& rect, double startAngle, double endAngle, bool clockwise);
    void closeSubpath();
    // Appends the elements of another path, moved by the given transformation when there is one
    // (a transformation with rotation or skew moves only the defining points).
    void addPath(const CGraphicsPath& path, CGraphicsTransform* transformation = nullptr);

    const ElementList& getElements() const { return elements; }
    bool isEmpty() const { return elements.empty(); }
    // The bounding box of the elements' defining points and rectangles; empty for an empty path.
    CRect getBoundingBox() const;

private:
    ElementList elements;
};

} // namespace VSTGUI
