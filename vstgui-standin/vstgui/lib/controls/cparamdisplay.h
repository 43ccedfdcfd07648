#pragma once
// CParamDisplay: shows a control's value as text (with a given number of decimals, or through a
// conversion function), over a filled background with an optional frame.

#include "vstgui/lib/ccolor.h"
#include "vstgui/lib/cdrawdefs.h"
#include "vstgui/lib/cfont.h"
#include "vstgui/lib/controls/ccontrol.h"

#include <functional>
#include <string>

namespace VSTGUI {

class CParamDisplay : public CControl
{
public:
    // Font kNormalFont in white, centred; back colour black, frame colour black, frame width
    // 1, round-rect radius 6, two decimals, anti-aliased text.
    CParamDisplay(const CRect& size, CBitmap* background = nullptr, int32_t style = 0);
    CParamDisplay(const CParamDisplay& paramDisplay);
    ~CParamDisplay() noexcept override;

    virtual void setFont(CFontRef fontID);
    CFontRef getFont() const { return font; }
    virtual void setFontColor(CColor color);
    CColor getFontColor() const { return fontColor; }
    virtual void setBackColor(CColor color);
    CColor getBackColor() const { return backColor; }
    virtual void setFrameColor(CColor color);
    CColor getFrameColor() const { return frameColor; }
    virtual void setShadowColor(CColor color);
    CColor getShadowColor() const { return shadowColor; }
    virtual void setHoriAlign(CHoriTxtAlign hAlign);
    CHoriTxtAlign getHoriAlign() const { return horiTxtAlign; }
    virtual void setTextInset(const CPoint& p);
    CPoint getTextInset() const { return textInset; }
    virtual void setRoundRectRadius(const CCoord& radius);
    CCoord getRoundRectRadius() const { return roundRectRadius; }
    virtual void setFrameWidth(const CCoord& width);
    CCoord getFrameWidth() const { return frameWidth; }
    virtual void setAntialias(bool state);
    bool getAntialias() const { return antialias; }
    // CControlEnum bits: kNoFrame, kNoTextStyle, kNoDrawStyle, kRoundRectStyle, kShadowText
    // (k3DIn and k3DOut draw no frame).
    virtual void setStyle(int32_t val);
    int32_t getStyle() const { return style; }
    virtual void setPrecision(uint8_t precision);
    uint8_t getPrecision() const { return valuePrecision; }

    // Converts the value to the text shown; answering false falls back to the decimals.
    using ValueToStringFunction2 =
        std::function<bool(float value, std::string& result, CParamDisplay* display)>;
    void setValueToStringFunction2(const ValueToStringFunction2& func);
    void setValueToStringFunction2(ValueToStringFunction2&& func);

    // The text for the current value.
    std::string getValueText();

    void draw(CDrawContext* context) override;
    bool onWheel(const CPoint&, const CMouseWheelAxis&, const float&, const CButtonState&) override
    {
        return false;
    }
    void setValue(float val) override;
    CBaseObject* newCopy() const override { return new CParamDisplay(*this); }

protected:
    // The background bitmap, else (unless transparent) the back colour and the frame.
    virtual void drawBack(CDrawContext* context, CBitmap* newBack = nullptr);
    // The text in the view size less the text inset.
    virtual void drawPlatformText(CDrawContext* context, UTF8StringPtr string);
    void drawPlatformText(CDrawContext* context, UTF8StringPtr string, const CRect& size);

private:
    CFontRef font;
    CColor fontColor = kWhiteCColor;
    CColor backColor = kBlackCColor;
    CColor frameColor = kBlackCColor;
    CColor shadowColor = kRedCColor;
    CHoriTxtAlign horiTxtAlign = kCenterText;
    CPoint textInset;
    CCoord roundRectRadius = 6.;
    CCoord frameWidth = 1.;
    bool antialias = true;
    int32_t style;
    uint8_t valuePrecision = 2;
    ValueToStringFunction2 valueToString;
};

} // namespace VSTGUI
