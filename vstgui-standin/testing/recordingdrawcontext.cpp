/*
 * A CDrawContext that draws nothing and appends one Call for each overridden method, filling only
 * the Call fields that method has. Tests read the calls back in order, by name or as a count.
 * State setters record and then forward to CDrawContext, so the base state (clip, colours, font,
 * saved states) still changes as it would on a real context. createGraphicsPath returns null while
 * pathsAvailable is false. getStringWidth uses a fixed advance per byte.
 */
#include "testing/recordingdrawcontext.h"

#include <algorithm>

namespace VSTGUI {
namespace Testing {

RecordingDrawContext::RecordingDrawContext(const CRect& surface) : CDrawContext(surface) {}

// The returned reference points into calls and is only good until the next record, since push_back
// may reallocate. Each caller fills its fields before anything else is recorded.
RecordingDrawContext::Call& RecordingDrawContext::record(const char* name)
{
    calls.push_back(Call{});
    calls.back().name = name;
    return calls.back();
}

std::vector<std::string> RecordingDrawContext::callNames() const
{
    std::vector<std::string> names;
    for (const auto& c : calls)
        names.push_back(c.name);
    return names;
}

// Counts exact name matches; both drawString overloads record under the same name, so they count
// together.
size_t RecordingDrawContext::count(const std::string& name) const
{
    return static_cast<size_t>(
        std::count_if(calls.begin(), calls.end(), [&](const Call& c) { return c.name == name; }));
}

std::vector<RecordingDrawContext::Call>
RecordingDrawContext::callsNamed(const std::string& name) const
{
    std::vector<Call> result;
    std::copy_if(calls.begin(), calls.end(), std::back_inserter(result),
                 [&](const Call& c) { return c.name == name; });
    return result;
}

void RecordingDrawContext::drawLine(const LinePair& line)
{
    record("drawLine").rect = CRect(line.first.x, line.first.y, line.second.x, line.second.y);
}

// Each point becomes a kLine element with no control points, so polygons and graphics paths can be
// checked through the same path field.
void RecordingDrawContext::drawPolygon(const PointList& points, const CDrawStyle drawStyle)
{
    auto& c = record("drawPolygon");
    c.style = drawStyle;
    for (const auto& p : points)
        c.path.push_back({CGraphicsPath::Element::kLine, {}, {p}});
}

void RecordingDrawContext::drawRect(const CRect& rect, const CDrawStyle drawStyle)
{
    auto& c = record("drawRect");
    c.rect = rect;
    c.style = drawStyle;
}

void RecordingDrawContext::drawEllipse(const CRect& rect, const CDrawStyle drawStyle)
{
    auto& c = record("drawEllipse");
    c.rect = rect;
    c.style = drawStyle;
}

void RecordingDrawContext::drawPoint(const CPoint& point, const CColor& color)
{
    auto& c = record("drawPoint");
    c.rect = CRect(point, CPoint(1, 1));
    c.color = color;
}

void RecordingDrawContext::drawBitmap(CBitmap* bitmap, const CRect& dest, const CPoint& offset,
                                      float alpha)
{
    auto& c = record("drawBitmap");
    c.bitmap = bitmap;
    c.rect = dest;
    c.offset = offset;
    c.alpha = alpha;
}

void RecordingDrawContext::clearRect(const CRect& rect)
{
    record("clearRect").rect = rect;
}

CGraphicsPath* RecordingDrawContext::createGraphicsPath()
{
    record("createGraphicsPath");
    // The call is recorded whether or not a path is handed back, so a test can see that a path was
    // asked for even when the caller got null.
    return pathsAvailable ? CDrawContext::createGraphicsPath() : nullptr;
}

void RecordingDrawContext::drawGraphicsPath(CGraphicsPath* path, PathDrawMode mode,
                                            CGraphicsTransform*)
{
    auto& c = record("drawGraphicsPath");
    // The PathDrawMode is kept as its integer value in style.
    c.style = mode;
    if (path)
        c.path = path->getElements();
}

void RecordingDrawContext::drawString(UTF8StringPtr string, const CRect& rect,
                                      const CHoriTxtAlign hAlign, bool)
{
    auto& c = record("drawString");
    c.rect = rect;
    c.style = hAlign;
    // The alignment goes into style, and a null string is recorded as empty text.
    c.text = string ? string : "";
}

void RecordingDrawContext::drawString(UTF8StringPtr string, const CPoint& point, bool)
{
    auto& c = record("drawString");
    // This overload records a zero-size rect at the point and leaves style at 0.
    c.rect = CRect(point, CPoint());
    c.text = string ? string : "";
}

// The width is 7 per byte of the UTF-8 string, so "abc" measures 21, a two-byte character counts
// as 14, and null measures 0. It is not recorded as a call.
CCoord RecordingDrawContext::getStringWidth(UTF8StringPtr string)
{
    // A fixed advance keeps layout computations predictable.
    return string ? 7. * static_cast<CCoord>(std::char_traits<char>::length(string)) : 0.;
}

void RecordingDrawContext::setLineStyle(const CLineStyle& style)
{
    record("setLineStyle").lineStyle = style;
    CDrawContext::setLineStyle(style);
}

void RecordingDrawContext::setLineWidth(CCoord width)
{
    record("setLineWidth").width = width;
    CDrawContext::setLineWidth(width);
}

void RecordingDrawContext::setDrawMode(CDrawMode mode)
{
    // The draw mode is stored as the integer its call operator gives.
    record("setDrawMode").style = static_cast<int32_t>(mode());
    CDrawContext::setDrawMode(mode);
}

void RecordingDrawContext::setClipRect(const CRect& clip)
{
    record("setClipRect").rect = clip;
    CDrawContext::setClipRect(clip);
}

void RecordingDrawContext::resetClipRect()
{
    record("resetClipRect");
    CDrawContext::resetClipRect();
}

void RecordingDrawContext::setFillColor(const CColor& color)
{
    record("setFillColor").color = color;
    CDrawContext::setFillColor(color);
}

void RecordingDrawContext::setFrameColor(const CColor& color)
{
    record("setFrameColor").color = color;
    CDrawContext::setFrameColor(color);
}

void RecordingDrawContext::setFontColor(const CColor& color)
{
    record("setFontColor").color = color;
    CDrawContext::setFontColor(color);
}

void RecordingDrawContext::setFont(const CFontRef font, const CCoord& size, const int32_t& style)
{
    record("setFont");
    CDrawContext::setFont(font, size, style);
}

void RecordingDrawContext::setGlobalAlpha(float newAlpha)
{
    record("setGlobalAlpha").alpha = newAlpha;
    CDrawContext::setGlobalAlpha(newAlpha);
}

void RecordingDrawContext::saveGlobalState()
{
    record("saveGlobalState");
    CDrawContext::saveGlobalState();
}

void RecordingDrawContext::restoreGlobalState()
{
    record("restoreGlobalState");
    CDrawContext::restoreGlobalState();
}

} // namespace Testing
} // namespace VSTGUI
