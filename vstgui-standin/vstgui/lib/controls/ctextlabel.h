#pragma once
// CTextLabel: a value display that shows a text of its own instead of the value.

#include "vstgui/lib/controls/cparamdisplay.h"
#include "vstgui/lib/cstring.h"

namespace VSTGUI {

class CTextLabel : public CParamDisplay
{
public:
    CTextLabel(const CRect& size, UTF8StringPtr txt = nullptr, CBitmap* background = nullptr,
               const int32_t style = 0);
    CTextLabel(const CTextLabel& textLabel) = default;

    // Stores the text and repaints when it changed.
    virtual void setText(const UTF8String& txt);
    virtual const UTF8String& getText() const { return text; }

    void draw(CDrawContext* context) override;
    // Width to the text (plus the text inset on both sides), keeping the top-left corner.
    bool sizeToFit() override;
    CBaseObject* newCopy() const override { return new CTextLabel(*this); }

private:
    UTF8String text;
};

} // namespace VSTGUI
