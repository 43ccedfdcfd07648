/*
 * Draws the on/off button from one half of its background bitmap. A left-button click released
 * inside the button, or Return, flips the value between min and max, and each flip is wrapped in
 * an edit.
 */
#include "vstgui/lib/controls/cbuttons.h"

#include "vstgui/lib/cbitmap.h"

namespace VSTGUI {

COnOffButton::COnOffButton(const CRect& size_, IControlListener* listener_, int32_t tag_,
                           CBitmap* background_, int32_t style_)
    : CControl(size_, listener_, tag_, background_), style(style_)
{
    setWantsFocus(true);
}

void COnOffButton::draw(CDrawContext* context)
{
    if (CBitmap* bitmap = getDrawBackground())
    {
        // Only a value exactly at max selects the lower half: for a 40-high bitmap the source
        // offset is 20, and any other value reads from offset 0.
        const CCoord offset = getValue() == getMax() ? bitmap->getHeight() / 2. : 0.;
        bitmap->draw(context, getViewSize(), CPoint(0., offset));
    }
    // Records the drawn value as the old value, so isDirty turns false.
    setDirty(false);
}

void COnOffButton::flip()
{
    // Any value other than max becomes max, so a value between min and max turns the button on.
    value = value == getMax() ? getMin() : getMax();
    invalid();
}

CMouseEventResult COnOffButton::onMouseDown(CPoint&, const CButtonState& buttons)
{
    if (!(buttons & kLButton))
        return kMouseEventNotHandled;
    beginEdit();
    return kMouseEventHandled;
}

CMouseEventResult COnOffButton::onMouseUp(CPoint& where, const CButtonState&)
{
    if (isEditing())
    {
        if (getViewSize().pointInside(where))
        {
            flip();
            valueChanged();
        }
        endEdit();
    }
    return kMouseEventHandled;
}

CMouseEventResult COnOffButton::onMouseCancel()
{
    if (isEditing())
        endEdit();
    return kMouseEventHandled;
}

int32_t COnOffButton::onKeyDown(VstKeyCode& keyCode)
{
    if (keyCode.modifier == 0 && keyCode.virt == VKEY_RETURN)
    {
        flip();
        // The value is flipped before the edit opens; the listeners hear of the change inside the
        // edit.
        beginEdit();
        valueChanged();
        endEdit();
        return 1;
    }
    return -1;
}

bool COnOffButton::sizeToFit()
{
    CBitmap* bitmap = getDrawBackground();
    if (!bitmap)
        return false;
    CRect r(getViewSize());
    // A 30 by 40 bitmap gives a 30 by 20 view, one state high, and the mouse area follows it.
    r.setWidth(bitmap->getWidth());
    r.setHeight(bitmap->getHeight() / 2.);
    setViewSize(r);
    setMouseableArea(r);
    return true;
}

} // namespace VSTGUI
