#pragma once
// A draw context on cairo: on an image surface of its own making's caller, or through a cairo
// context that a window layer prepared (its current matrix is the frame's coordinate system,
// its clip is kept).

#include "vstgui/lib/cdrawcontext.h"

typedef struct _cairo cairo_t;
typedef struct _cairo_surface cairo_surface_t;

namespace VSTGUI {

class CairoDrawContext : public CDrawContext
{
public:
    // Draws into the surface; the surface rectangle is (0, 0, width, height) for an image
    // surface, otherwise the given one.
    explicit CairoDrawContext(cairo_surface_t* surface, const CRect& surfaceRect = CRect());
    // Draws through cr (takes a reference of its own); surfaceRect is the area it covers in
    // frame coordinates.
    CairoDrawContext(cairo_t* cr, const CRect& surfaceRect);
    ~CairoDrawContext() noexcept override;

    cairo_t* getCairo() const { return cr; }

    using CDrawContext::drawLine;
    void drawLine(const LinePair& line) override;
    void drawPolygon(const PointList& polygonPointList,
                     const CDrawStyle drawStyle = kDrawStroked) override;
    void drawRect(const CRect& rect, const CDrawStyle drawStyle = kDrawStroked) override;
    void drawEllipse(const CRect& rect, const CDrawStyle drawStyle = kDrawStroked) override;
    void drawPoint(const CPoint& point, const CColor& color) override;
    void drawBitmap(CBitmap* bitmap, const CRect& dest, const CPoint& offset = CPoint(0, 0),
                    float alpha = 1.f) override;
    void clearRect(const CRect& rect) override;
    void drawGraphicsPath(CGraphicsPath* path, PathDrawMode mode = kPathFilled,
                          CGraphicsTransform* transformation = nullptr) override;
    void drawString(UTF8StringPtr string, const CRect& rect,
                    const CHoriTxtAlign hAlign = kCenterText, bool antialias = true) override;
    void drawString(UTF8StringPtr string, const CPoint& point, bool antialias = true) override;
    CCoord getStringWidth(UTF8StringPtr string) override;

    void endDraw() override;

private:
    class Block;
    void fillAndStroke(const CDrawStyle drawStyle);
    bool selectFont(bool antialias);

    cairo_t* cr = nullptr;
    double baseMatrix[6];
};

} // namespace VSTGUI
