#pragma once
// COnOffButton: a two-state button drawn from a bitmap holding both states stacked vertically
// (off on top, on below). A press and a release inside the button flip the value between min
// and max; without a bitmap it draws nothing.

#include "vstgui/lib/controls/ccontrol.h"

namespace VSTGUI {

class COnOffButton : public CControl
{
public:
    // Wants the focus.
    COnOffButton(const CRect& size, IControlListener* listener = nullptr, int32_t tag = -1,
                 CBitmap* background = nullptr, int32_t style = 0);
    COnOffButton(const COnOffButton& onOffButton) = default;

    int32_t getStyle() const { return style; }
    virtual void setStyle(int32_t newStyle) { style = newStyle; }

    // The bitmap's upper half while off, its lower half while the value is max.
    void draw(CDrawContext* context) override;
    // A press with the left button opens an edit; the release inside the button flips the
    // value (and tells the listeners); any release or a cancel closes the edit.
    CMouseEventResult onMouseDown(CPoint& where, const CButtonState& buttons) override;
    CMouseEventResult onMouseUp(CPoint& where, const CButtonState& buttons) override;
    CMouseEventResult onMouseCancel() override;
    // Return without modifiers flips the value within an edit of its own.
    int32_t onKeyDown(VstKeyCode& keyCode) override;
    // One state of the background bitmap.
    bool sizeToFit() override;
    CBaseObject* newCopy() const override { return new COnOffButton(*this); }

private:
    void flip();

    int32_t style;
};

} // namespace VSTGUI
