/*
 * Draws a label's own text over its background, repaints only on a real text change, and widens or
 * narrows the view to the text as measured by its platform font.
 */
#include "vstgui/lib/controls/ctextlabel.h"

#include "vstgui/lib/cdrawcontext.h"
#include "vstgui/lib/platform/iplatformfont.h"

#include <cmath>

namespace VSTGUI {

CTextLabel::CTextLabel(const CRect& size_, UTF8StringPtr txt, CBitmap* background_,
                       const int32_t style_)
    : CParamDisplay(size_, background_, style_), text(txt)
{
}

void CTextLabel::setText(const UTF8String& txt)
{
    if (text == txt)
        return;
    text = txt;
    invalid();
}

void CTextLabel::draw(CDrawContext* context)
{
    if (!(getStyle() & kNoDrawStyle))
    {
        drawBack(context);
        drawPlatformText(context, text.data());
    }
    // The dirty mark is cleared even when the no-draw style skips all painting.
    setDirty(false);
}

bool CTextLabel::sizeToFit()
{
    IPlatformFont* platformFont = getFont() ? getFont()->getPlatformFont() : nullptr;
    if (!platformFont)
        return false;
    const CCoord width =
        std::ceil(platformFont->getStringWidth(text.data()) + getTextInset().x * 2.);
    CRect r(getViewSize());
    r.setWidth(width);
    setViewSize(r);
    setMouseableArea(r);
    return true;
}

} // namespace VSTGUI
