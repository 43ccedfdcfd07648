/*
 * Keeps the state shared by every draw context: the current drawing state, a stack of saved
 * states, and a transform stack that always holds at least one entry. Clip rects are stored in
 * surface coordinates and go through the current transform on the way in and out. Transforms are
 * not part of the saved state, so saveGlobalState and restoreGlobalState leave the transform stack
 * alone. Transform objects push and pop a transform for their scope.
 */
#include "vstgui/lib/cdrawcontext.h"

#include "vstgui/lib/cgraphicspath.h"

#include <cmath>

namespace VSTGUI {

CDrawContext::CDrawContext(const CRect& surface, double scale)
    : surfaceRect(surface), scaleFactor(scale > 0. ? scale : 1.)
{
    currentState.font = kSystemFont;
    currentState.lineStyle = kLineSolid;
    currentState.clipRect = surfaceRect;
    // Seeds the transform stack so that getCurrentTransform's back() always has an entry.
    transformStack.emplace_back();
}

CDrawContext::~CDrawContext() noexcept = default;

void CDrawContext::drawLines(const LineList& lines)
{
    for (const auto& line : lines)
        drawLine(line);
}

CGraphicsPath* CDrawContext::createGraphicsPath()
{
    return new CGraphicsPath();
}

void CDrawContext::setLineStyle(const CLineStyle& style)
{
    currentState.lineStyle = style;
}

void CDrawContext::setLineWidth(CCoord width)
{
    currentState.lineWidth = width;
}

void CDrawContext::setDrawMode(CDrawMode mode)
{
    currentState.drawMode = mode;
}

void CDrawContext::setClipRect(const CRect& clip)
{
    CRect r = clip;
    getCurrentTransform().transform(r);
    r.normalize();
    // The stored clip never extends beyond the surface rect.
    r.bound(surfaceRect);
    currentState.clipRect = r;
}

CRect& CDrawContext::getClipRect(CRect& clip) const
{
    clip = currentState.clipRect;
    // Converted back through the inverse, so a caller under a transform gets the clip in its own
    // coordinates.
    getCurrentTransform().inverse().transform(clip);
    clip.normalize();
    return clip;
}

void CDrawContext::resetClipRect()
{
    currentState.clipRect = surfaceRect;
}

void CDrawContext::setFillColor(const CColor& color)
{
    currentState.fillColor = color;
}

void CDrawContext::setFrameColor(const CColor& color)
{
    currentState.frameColor = color;
}

void CDrawContext::setFontColor(const CColor& color)
{
    currentState.fontColor = color;
}

void CDrawContext::setFont(const CFontRef font, const CCoord& size, const int32_t& style)
{
    if (!font)
        return;
    // Size 0 and style -1 mean keep the font's own values. Otherwise a copy is changed, so the
    // caller's font is left as it was.
    if (size != 0. || style != -1)
    {
        auto changed = makeOwned<CFontDesc>(*font);
        if (size != 0.)
            changed->setSize(size);
        if (style != -1)
            changed->setStyle(style);
        currentState.font = changed;
    }
    else
        currentState.font = font;
}

void CDrawContext::setGlobalAlpha(float newAlpha)
{
    currentState.globalAlpha = newAlpha;
}

void CDrawContext::saveGlobalState()
{
    stateStack.push_back(currentState);
}

void CDrawContext::restoreGlobalState()
{
    // A restore without a matching save does nothing.
    if (!stateStack.empty())
    {
        currentState = std::move(stateStack.back());
        stateStack.pop_back();
    }
}

CCoord CDrawContext::getHairlineSize() const
{
    const double xScale = std::abs(getCurrentTransform().m11);
    // Gives one device pixel in user units: scale 2 with no horizontal scaling gives 0.5. An m11
    // of zero counts as 1.
    return 1. / (scaleFactor * (xScale > 0. ? xScale : 1.));
}

void CDrawContext::pushTransform(const CGraphicsTransform& transformation)
{
    transformStack.push_back(getCurrentTransform() * transformation);
}

void CDrawContext::popTransform()
{
    // The bottom entry is never popped.
    if (transformStack.size() > 1)
        transformStack.pop_back();
}

const CGraphicsTransform& CDrawContext::getCurrentTransform() const
{
    return transformStack.back();
}

CDrawContext::Transform::Transform(CDrawContext& drawContext, const CGraphicsTransform& t)
    : context(drawContext), pushed(!t.isInvariant())
{
    if (pushed)
        context.pushTransform(t);
}

CDrawContext::Transform::~Transform() noexcept
{
    if (pushed)
        context.popTransform();
}

} // namespace VSTGUI
