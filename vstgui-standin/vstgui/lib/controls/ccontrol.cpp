/*
 * Implements the value range, the nested edit counter, the listener fan-out and the wheel edit
 * timer of controls. Values pass through setValue's clamp, and setMin and setMax clamp the stored
 * value again. beginEdit and endEdit count nesting in editing and report only the steps from 0 to
 * 1 and from 1 to 0. Each call that reaches listeners first takes a keepAlive reference. Dirtiness
 * is the difference between value and oldValue, which setDirty pulls apart or sets equal.
 */
#include "vstgui/lib/controls/ccontrol.h"

#include "vstgui/lib/cframe.h"
#include "vstgui/lib/cgraphicspath.h"
#include "vstgui/lib/controls/icontrollistener.h"
#include "vstgui/lib/vstguidebug.h"

namespace VSTGUI {

int32_t CControl::kZoomModifier = kShift;
int32_t CControl::kDefaultValueModifier = kAlt;

// Compares the whole modifier state, so Alt plus Shift does not ask for the default.
CControl::CheckDefaultValueFunc CControl::CheckDefaultValue = [](CControl*, CButtonState b) {
    return b.isLeftButton() && b.getModifierState() == CControl::kDefaultValueModifier;
};

CControl::CControl(const CRect& size_, IControlListener* listener_, int32_t tag_,
                   CBitmap* background_)
    : CView(size_), listener(listener_), tag(tag_)
{
    if (background_)
        setBackground(background_);
}

CControl::CControl(const CControl& c)
    : CView(c), IFocusDrawing(c), listener(c.listener), tag(c.tag), value(c.value),
      oldValue(c.oldValue), defaultValue(c.defaultValue), vmin(c.vmin), vmax(c.vmax),
      wheelInc(c.wheelInc)
{
}

CControl::~CControl() noexcept = default;

void CControl::setValue(float val)
{
    if (val < getMin())
        val = getMin();
    else if (val > getMax())
        val = getMax();
    value = val;
}

void CControl::setValueNormalized(float val)
{
    if (val > 1.f)
        val = 1.f;
    else if (val < 0.f)
        val = 0.f;
    // Example: with min 20 and max 100, val 0.25 gives 80 * 0.25 + 20 = 40.
    setValue(getRange() * val + getMin());
}

float CControl::getValueNormalized() const
{
    const float range = getRange();
    if (range == 0.f)
        return 0.f;
    // Example: with min 20 and max 100, value 40 gives 20 / 80 = 0.5; the check above avoids
    // dividing by zero when min equals max.
    return (value - getMin()) / range;
}

void CControl::setMin(float val)
{
    vmin = val;
    // Example: with value 0.8, setMax(0.5) leaves the value at 0.5. No setDirty is needed, because
    // isDirty compares against oldValue.
    bounceValue();
}

void CControl::setMax(float val)
{
    vmax = val;
    bounceValue();
}

void CControl::bounceValue()
{
    if (value > getMax())
        value = getMax();
    else if (value < getMin())
        value = getMin();
}

bool CControl::checkDefaultValue(CButtonState button)
{
    if (!CheckDefaultValue || !CheckDefaultValue(this, button))
        return false;
    const float defValue = getDefaultValue();
    if (defValue != getValue())
    {
        auto keep = keepAlive();
        beginEdit();
        // The press still counts as handled, although the value was not set.
        if (!isEditing())
            return true; // ended inside: the control left the editor
        setValue(defValue);
        valueChanged();
        endEdit();
        setDirty();
    }
    return true;
}

SharedPointer<CControl> CControl::keepAlive()
{
    // A count of zero means the control is being destroyed, so no reference is taken.
    return getNbReference() > 0 ? SharedPointer<CControl>(this) : SharedPointer<CControl>();
}

void CControl::valueChanged()
{
    auto keep = keepAlive();
    if (listener)
        listener->valueChanged(this);
    subListeners.forEach([this](IControlListener* l) { l->valueChanged(this); });
}

void CControl::beginEdit()
{
    // Nested calls only count up; for example, going from 1 to 2 tells nobody.
    if (++editing != 1)
        return;
    auto keep = keepAlive();
    if (listener)
        listener->controlBeginEdit(this);
    // The edit may end inside (the control left the frame, telling everybody of the end): a
    // beginning is then reported to nobody else.
    subListeners.anyOf([this](IControlListener* l) {
        if (editing == 0)
            return true;
        l->controlBeginEdit(this);
        return false;
    });
    if (editing == 0)
        return;
    // The frame is told last, and only when the edit is still open after all the listeners.
    if (CFrame* frame = getFrame(); frame && isAttached())
        frame->beginEdit(tag);
}

void CControl::endEdit()
{
    // The editing == 0 test keeps an unmatched endEdit from taking the counter below zero.
    if (editing == 0 || --editing != 0)
        return;
    auto keep = keepAlive();
    // The end goes to the frame first, then the listener, then the sub-listeners, which is the
    // reverse of beginEdit's order.
    if (CFrame* frame = getFrame(); frame && isAttached())
        frame->endEdit(tag);
    if (listener)
        listener->controlEndEdit(this);
    subListeners.forEach([this](IControlListener* l) { l->controlEndEdit(this); });
}

bool CControl::removed(CView* parent)
{
    if (isAttached() && editing > 0)
    {
        // Example: editing 3 becomes 1, so the single endEdit reaches 0 and reports the end.
        editing = 1;
        endEdit();
    }
    return CView::removed(parent);
}

void CControl::setTag(int32_t val)
{
    // Listeners told of the coming change still see the old tag through getTag; the did-change
    // calls see the new one.
    if (listener)
        listener->controlTagWillChange(this);
    subListeners.forEach([this](IControlListener* l) { l->controlTagWillChange(this); });
    tag = val;
    if (listener)
        listener->controlTagDidChange(this);
    subListeners.forEach([this](IControlListener* l) { l->controlTagDidChange(this); });
}

void CControl::registerControlListener(IControlListener* l)
{
    // The main listener must not also be a sub-listener, or it would hear each event twice; null
    // and repeated registrations are ignored.
    vstgui_assert(l != listener);
    if (l && !subListeners.contains(l))
        subListeners.add(l);
}

void CControl::unregisterControlListener(IControlListener* l)
{
    subListeners.remove(l);
}

bool CControl::isDirty() const
{
    return oldValue != value || CView::isDirty();
}

void CControl::setDirty(bool val)
{
    CView::setDirty(val);
    if (val)
        oldValue = value != -1.f ? -1.f : 0.f;
    else
        oldValue = value;
}

bool CControl::getFocusPath(CGraphicsPath& outPath)
{
    if (wantsFocus())
    {
        const CCoord focusWidth = getFrame() ? getFrame()->getFocusWidth() : 0.;
        CRect r(getVisibleViewSize());
        // An empty visible area adds nothing, yet true is returned either way.
        if (!r.isEmpty())
        {
            // The inner rectangle and the one grown by the focus width bound the focus ring;
            // without a frame the two rectangles are the same.
            outPath.addRect(r);
            r.extend(focusWidth, focusWidth);
            outPath.addRect(r);
        }
    }
    return true;
}

int32_t CControl::mapVstKeyModifier(int32_t vstModifier)
{
    int32_t modifiers = 0;
    if (vstModifier & MODIFIER_SHIFT)
        modifiers |= kShift;
    if (vstModifier & MODIFIER_ALTERNATE)
        modifiers |= kAlt;
    if (vstModifier & MODIFIER_COMMAND)
        modifiers |= kApple;
    if (vstModifier & MODIFIER_CONTROL)
        modifiers |= kControl;
    return modifiers;
}

void CMouseWheelEditingSupport::onMouseWheelEditing(CControl* control)
{
    if (!control->isEditing())
    {
        control->beginEdit();
        // Ended inside (the host closed the editor): no timer for an edit that is over.
        if (!control->isEditing())
        {
            wheelEditTimer = nullptr;
            return;
        }
    }
    // Assigning a new timer replaces the previous wheel event's timer, so the 500 ms count starts
    // over at each event.
    wheelEditTimer = makeOwned<CVSTGUITimer>(
        [this, control](CVSTGUITimer* timer) {
            // The control owns this timer, so it is alive here; the host may close the editor
            // inside the endEdit, which drops the control's last outside reference.
            SharedPointer<CControl> keep(control);
            timer->stop();
            wheelEditTimer = nullptr;
            control->endEdit();
        },
        500);
    // Ended while the timer started (the host closed the editor inside the registration).
    if (!control->isEditing())
        wheelEditTimer = nullptr;
}

void CMouseWheelEditingSupport::invalidMouseWheelEditTimer(CControl* control)
{
    // The timer is dropped first, so a pending timer cannot later close another edit level.
    wheelEditTimer = nullptr;
    if (control->isEditing())
        control->endEdit();
}

} // namespace VSTGUI
