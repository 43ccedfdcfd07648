#pragma once
// The drawing interface views paint through. The base class keeps the drawing state (colours,
// line, font, draw mode, clip, global alpha, transformation stack); a back end draws the
// primitives: CairoDrawContext on a cairo surface, or a recording context in tests.
//
// A new context starts with: frame (stroke) colour white, fill colour black, font colour white,
// solid lines of width 1, kAliasing, the system font, global alpha 1 and the whole surface as
// clip. Coordinates pass through the current transformation; the clip rectangle is kept in
// surface coordinates.

#include "vstgui/lib/ccolor.h"
#include "vstgui/lib/cdrawdefs.h"
#include "vstgui/lib/cfont.h"
#include "vstgui/lib/cgraphicstransform.h"
#include "vstgui/lib/clinestyle.h"
#include "vstgui/lib/crect.h"
#include "vstgui/lib/vstguifwd.h"

#include <utility>
#include <vector>

namespace VSTGUI {

class CDrawContext : public AtomicReferenceCounted
{
public:
    enum PathDrawMode
    {
        kPathFilled = 0,
        kPathFilledEvenOdd,
        kPathStroked
    };
    using LinePair = std::pair<CPoint, CPoint>;
    using LineList = std::vector<LinePair>;
    using PointList = std::vector<CPoint>;

    ~CDrawContext() noexcept override;

    //--- primitives
    virtual void drawLine(const LinePair& line) = 0;
    void drawLine(const CPoint& start, const CPoint& end) { drawLine(LinePair(start, end)); }
    virtual void drawLines(const LineList& lines);
    virtual void drawPolygon(const PointList& polygonPointList,
                             const CDrawStyle drawStyle = kDrawStroked) = 0;
    // Filled: covers the pixels left .. right-1, top .. bottom-1 of a whole-number rectangle.
    // Stroked: the frame lies inside the rectangle (its path is inset by half the line width),
    // so a 1-pixel frame covers the outermost pixels of what the fill covers.
    virtual void drawRect(const CRect& rect, const CDrawStyle drawStyle = kDrawStroked) = 0;
    virtual void drawEllipse(const CRect& rect, const CDrawStyle drawStyle = kDrawStroked) = 0;
    virtual void drawPoint(const CPoint& point, const CColor& color) = 0;
    // Called by CBitmap::draw (see there).
    virtual void drawBitmap(CBitmap* bitmap, const CRect& dest, const CPoint& offset = CPoint(0, 0),
                            float alpha = 1.f) = 0;
    // Makes the rectangle transparent.
    virtual void clearRect(const CRect& rect) = 0;

    // A new empty path holding one reference (release it with forget); may be null.
    virtual CGraphicsPath* createGraphicsPath();
    // Fills (fill colour) or strokes (frame colour, line width and style) the path; the
    // optional transformation moves the path, not the line width.
    virtual void drawGraphicsPath(CGraphicsPath* path, PathDrawMode mode = kPathFilled,
                                  CGraphicsTransform* transformation = nullptr) = 0;

    // Text in the font and font colour: in rect, aligned horizontally, centred vertically and
    // clipped to rect; or with its baseline starting at point.
    virtual void drawString(UTF8StringPtr string, const CRect& rect,
                            const CHoriTxtAlign hAlign = kCenterText, bool antialias = true) = 0;
    virtual void drawString(UTF8StringPtr string, const CPoint& point, bool antialias = true) = 0;
    virtual CCoord getStringWidth(UTF8StringPtr string) = 0;

    //--- state
    virtual void setLineStyle(const CLineStyle& style);
    const CLineStyle& getLineStyle() const { return currentState.lineStyle; }
    virtual void setLineWidth(CCoord width);
    CCoord getLineWidth() const { return currentState.lineWidth; }
    virtual void setDrawMode(CDrawMode mode);
    CDrawMode getDrawMode() const { return currentState.drawMode; }

    // The clip in the current coordinates; it never reaches beyond the surface.
    virtual void setClipRect(const CRect& clip);
    CRect& getClipRect(CRect& clip) const;
    virtual void resetClipRect();

    virtual void setFillColor(const CColor& color);
    CColor getFillColor() const { return currentState.fillColor; }
    // The stroke colour of lines, frames and stroked paths.
    virtual void setFrameColor(const CColor& color);
    CColor getFrameColor() const { return currentState.frameColor; }
    virtual void setFontColor(const CColor& color);
    CColor getFontColor() const { return currentState.fontColor; }
    // A size other than 0 or a style other than -1 draws with a copy of font changed so.
    virtual void setFont(const CFontRef font, const CCoord& size = 0, const int32_t& style = -1);
    CFontRef getFont() const { return currentState.font; }
    // Multiplies the alpha of everything drawn.
    virtual void setGlobalAlpha(float newAlpha);
    float getGlobalAlpha() const { return currentState.globalAlpha; }

    // Pushes and pops the whole state above (not the transformation stack).
    virtual void saveGlobalState();
    virtual void restoreGlobalState();

    // The width of one device pixel in the current coordinates.
    CCoord getHairlineSize() const;
    double getScaleFactor() const { return scaleFactor; }
    const CRect& getSurfaceRect() const { return surfaceRect; }

    virtual void beginDraw() {}
    virtual void endDraw() {}

    //--- transformation
    void pushTransform(const CGraphicsTransform& transformation);
    void popTransform();
    const CGraphicsTransform& getCurrentTransform() const;

    // Applies a transformation for its own life time.
    struct Transform
    {
        Transform(CDrawContext& context, const CGraphicsTransform& transformation);
        ~Transform() noexcept;
        Transform(const Transform&) = delete;
        Transform& operator=(const Transform&) = delete;

    private:
        CDrawContext& context;
        bool pushed;
    };

protected:
    explicit CDrawContext(const CRect& surfaceRect, double scaleFactor = 1.);

    struct State
    {
        SharedPointer<CFontDesc> font;
        CColor frameColor = kWhiteCColor;
        CColor fillColor = kBlackCColor;
        CColor fontColor = kWhiteCColor;
        CCoord lineWidth = 1.;
        CLineStyle lineStyle;
        CDrawMode drawMode = kAliasing;
        CRect clipRect; // surface coordinates
        float globalAlpha = 1.f;
    };
    const State& getState() const { return currentState; }

private:
    CRect surfaceRect;
    double scaleFactor;
    State currentState;
    std::vector<State> stateStack;
    std::vector<CGraphicsTransform> transformStack;
};

} // namespace VSTGUI
