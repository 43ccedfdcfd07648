/*
 * Draws a control's value as text. getValueText chooses between the conversion function and fixed
 * decimals; drawBack paints the bitmap or the coloured background, which may be rounded and
 * framed; drawPlatformText writes the text, with an optional shadow. Each display holds one
 * reference on its font.
 */
#include "vstgui/lib/controls/cparamdisplay.h"

#include "vstgui/lib/cbitmap.h"
#include "vstgui/lib/cdrawcontext.h"
#include "vstgui/lib/cgraphicspath.h"

#include <charconv>

namespace VSTGUI {

CParamDisplay::CParamDisplay(const CRect& size_, CBitmap* background_, int32_t style_)
    : CControl(size_, nullptr, -1, background_), font(kNormalFont), style(style_)
{
    // The shared kNormalFont gets a reference of its own, which is released in the destructor or
    // by setFont.
    font->remember();
}

CParamDisplay::CParamDisplay(const CParamDisplay& p)
    : CControl(p), font(p.font), fontColor(p.fontColor), backColor(p.backColor),
      frameColor(p.frameColor), shadowColor(p.shadowColor), horiTxtAlign(p.horiTxtAlign),
      textInset(p.textInset), roundRectRadius(p.roundRectRadius), frameWidth(p.frameWidth),
      antialias(p.antialias), style(p.style), valuePrecision(p.valuePrecision),
      valueToString(p.valueToString)
{
    font->remember();
}

CParamDisplay::~CParamDisplay() noexcept
{
    font->forget();
}

void CParamDisplay::setFont(CFontRef fontID)
{
    // A null font keeps the current one, and the same font needs no change of reference.
    if (!fontID || fontID == font)
        return;
    fontID->remember();
    font->forget();
    font = fontID;
    setDirty();
}

void CParamDisplay::setFontColor(CColor color)
{
    setDirtyProperty(fontColor, color);
}

void CParamDisplay::setBackColor(CColor color)
{
    setDirtyProperty(backColor, color);
}

void CParamDisplay::setFrameColor(CColor color)
{
    setDirtyProperty(frameColor, color);
}

void CParamDisplay::setShadowColor(CColor color)
{
    setDirtyProperty(shadowColor, color);
}

void CParamDisplay::setHoriAlign(CHoriTxtAlign hAlign)
{
    setDirtyProperty(horiTxtAlign, hAlign);
}

void CParamDisplay::setTextInset(const CPoint& p)
{
    setDirtyProperty(textInset, p);
}

void CParamDisplay::setRoundRectRadius(const CCoord& radius)
{
    setDirtyProperty(roundRectRadius, radius);
}

void CParamDisplay::setFrameWidth(const CCoord& width)
{
    setDirtyProperty(frameWidth, width);
}

void CParamDisplay::setAntialias(bool state)
{
    setDirtyProperty(antialias, state);
}

void CParamDisplay::setStyle(int32_t val)
{
    setDirtyProperty(style, val);
}

void CParamDisplay::setPrecision(uint8_t precision)
{
    setDirtyProperty(valuePrecision, precision);
}

void CParamDisplay::setValueToStringFunction2(const ValueToStringFunction2& func)
{
    valueToString = func;
    // Marked dirty every time, because two functions cannot be compared.
    setDirty();
}

void CParamDisplay::setValueToStringFunction2(ValueToStringFunction2&& func)
{
    valueToString = std::move(func);
    setDirty();
}

void CParamDisplay::setValue(float val)
{
    const float old = getValue();
    CControl::setValue(val);
    // The check comes after the clamp: at max 1, setValue(2) stays 1 and marks nothing.
    if (getValue() != old)
        setDirty();
}

std::string CParamDisplay::getValueText()
{
    std::string text;
    if (valueToString && valueToString(getValue(), text, this))
        return text;
    char buffer[64];
    // Example: value 0.5 with precision 2 gives "0.50".
    const auto result = std::to_chars(buffer, buffer + sizeof(buffer), getValue(),
                                      std::chars_format::fixed, valuePrecision);
    // When the digits do not fit in 64 characters, for example with a large precision, the text is
    // empty and drawPlatformText draws none.
    return result.ec == std::errc() ? std::string(buffer, result.ptr) : std::string();
}

void CParamDisplay::draw(CDrawContext* context)
{
    // kNoDrawStyle skips both the text and the background, yet the dirty state is still cleared.
    if (!(style & kNoDrawStyle))
    {
        const std::string text = getValueText();
        drawBack(context);
        drawPlatformText(context, text.c_str());
    }
    setDirty(false);
}

void CParamDisplay::drawBack(CDrawContext* context, CBitmap* newBack)
{
    // A bitmap passed in wins over the view's own background; either one covers the view, and
    // nothing else is drawn.
    if (CBitmap* bitmap = newBack ? newBack : getDrawBackground())
    {
        bitmap->draw(context, getViewSize());
        return;
    }
    if (getTransparency())
        return;
    const bool round = (style & kRoundRectStyle) != 0;
    // Any of k3DIn, k3DOut or kNoFrame leaves the frame out; the fill is drawn in every case.
    const bool framed = !(style & (k3DIn | k3DOut | kNoFrame));
    context->setDrawMode(round ? kAntiAliasing : kAliasing);
    context->setFillColor(backColor);
    context->setFrameColor(frameColor);
    context->setLineWidth(frameWidth);
    context->setLineStyle(kLineSolid);
    if (!round)
    {
        context->drawRect(getViewSize(), framed ? kDrawFilledAndStroked : kDrawFilled);
        return;
    }
    // owned takes over the one reference the new path comes with, so the path is released on
    // return.
    auto path = owned(context->createGraphicsPath());
    if (!path)
    {
        context->drawRect(getViewSize(), framed ? kDrawFilledAndStroked : kDrawFilled);
        return;
    }
    CRect r(getViewSize());
    if (framed)
        r.inset(frameWidth / 2., frameWidth / 2.);
    path->addRoundRect(r, roundRectRadius);
    context->drawGraphicsPath(path, CDrawContext::kPathFilled);
    // The same path is filled first and then stroked, so the frame lies over the edge of the fill.
    if (framed)
        context->drawGraphicsPath(path, CDrawContext::kPathStroked);
}

void CParamDisplay::drawPlatformText(CDrawContext* context, UTF8StringPtr string)
{
    drawPlatformText(context, string, getViewSize());
}

void CParamDisplay::drawPlatformText(CDrawContext* context, UTF8StringPtr string, const CRect& area)
{
    // kNoTextStyle, a null string and an empty string each draw nothing.
    if ((style & kNoTextStyle) || !string || !*string)
        return;
    CRect textRect(area);
    textRect.inset(textInset.x, textInset.y);
    context->setFont(font);
    if (style & kShadowText)
    {
        CRect shadowRect(textRect);
        shadowRect.offset(1., 1.);
        context->setFontColor(shadowColor);
        context->drawString(string, shadowRect, horiTxtAlign, antialias);
    }
    context->setFontColor(fontColor);
    context->drawString(string, textRect, horiTxtAlign, antialias);
}

} // namespace VSTGUI
