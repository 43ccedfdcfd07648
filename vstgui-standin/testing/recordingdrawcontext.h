#pragma once
// Test helper: a draw context that records every call made on it (state changes included) and
// draws nothing. createGraphicsPath can be told to give no path.

#include "vstgui/lib/cdrawcontext.h"
#include "vstgui/lib/cgraphicspath.h"

#include <string>
#include <vector>

namespace VSTGUI {
namespace Testing {

class RecordingDrawContext : public CDrawContext
{
public:
    struct Call
    {
        std::string name;  // the member function's name
        CRect rect;        // drawRect, drawEllipse, drawBitmap (dest), clearRect, setClipRect,
                           // drawString; the line's points in left/top and right/bottom
        int32_t style = 0; // CDrawStyle, PathDrawMode or CDrawMode
        CColor color;      // colour setters, drawPoint
        CCoord width = 0.; // setLineWidth
        CPoint offset;     // drawBitmap
        float alpha = 1.f; // drawBitmap, setGlobalAlpha
        CBitmap* bitmap = nullptr;
        CLineStyle lineStyle = kLineSolid;
        CGraphicsPath::ElementList path; // drawGraphicsPath
        std::string text;                // drawString
    };

    explicit RecordingDrawContext(const CRect& surface = CRect(0, 0, 1000, 1000));

    // Whether createGraphicsPath gives paths (true) or null.
    void setPathsAvailable(bool available) { pathsAvailable = available; }

    const std::vector<Call>& getCalls() const { return calls; }
    std::vector<std::string> callNames() const;
    size_t count(const std::string& name) const;
    // The calls of that name, in order.
    std::vector<Call> callsNamed(const std::string& name) const;
    void clear() { calls.clear(); }

    using CDrawContext::drawLine;
    void drawLine(const LinePair& line) override;
    void drawPolygon(const PointList& points, const CDrawStyle drawStyle = kDrawStroked) override;
    void drawRect(const CRect& rect, const CDrawStyle drawStyle = kDrawStroked) override;
    void drawEllipse(const CRect& rect, const CDrawStyle drawStyle = kDrawStroked) override;
    void drawPoint(const CPoint& point, const CColor& color) override;
    void drawBitmap(CBitmap* bitmap, const CRect& dest, const CPoint& offset = CPoint(0, 0),
                    float alpha = 1.f) override;
    void clearRect(const CRect& rect) override;
    CGraphicsPath* createGraphicsPath() override;
    void drawGraphicsPath(CGraphicsPath* path, PathDrawMode mode = kPathFilled,
                          CGraphicsTransform* transformation = nullptr) override;
    void drawString(UTF8StringPtr string, const CRect& rect,
                    const CHoriTxtAlign hAlign = kCenterText, bool antialias = true) override;
    void drawString(UTF8StringPtr string, const CPoint& point, bool antialias = true) override;
    CCoord getStringWidth(UTF8StringPtr string) override;

    void setLineStyle(const CLineStyle& style) override;
    void setLineWidth(CCoord width) override;
    void setDrawMode(CDrawMode mode) override;
    void setClipRect(const CRect& clip) override;
    void resetClipRect() override;
    void setFillColor(const CColor& color) override;
    void setFrameColor(const CColor& color) override;
    void setFontColor(const CColor& color) override;
    void setFont(const CFontRef font, const CCoord& size = 0, const int32_t& style = -1) override;
    void setGlobalAlpha(float newAlpha) override;
    void saveGlobalState() override;
    void restoreGlobalState() override;

private:
    Call& record(const char* name);

    std::vector<Call> calls;
    bool pathsAvailable = true;
};

} // namespace Testing
} // namespace VSTGUI
