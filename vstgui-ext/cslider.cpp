/*
 * Implements a slider control that maps a normalised value to a handle position along one axis and
 * turns mouse, wheel and key input back into values. CSliderBase holds the geometry in its Impl:
 * every geometry setter ends in updateInternalHandleValues, which recomputes the limits that
 * calculateHandleRect clamps the handle to. A drag runs onMouseDown (computes delta and opens the
 * edit), then onMouseMoved (pointer minus delta over rangeHandle, optionally scaled by the zoom
 * factor around an anchor), then onMouseUp or onMouseCancel, both closing through endDrag. In Ramp
 * mode a timer calls rampStep instead, stepping the value toward the pointer. CSlider paints
 * background, frame, value bar and handle on top, and the horizontal and vertical classes only add
 * an orientation bit.
 */
#include "vstgui-ext/cslider.h"

#include "vstgui/lib/cdrawcontext.h"
#include "vstgui/lib/cgraphicspath.h"
#include "vstgui/lib/cvstguitimer.h"
#include "vstgui/lib/vstguidebug.h"

#include <cmath>

namespace VSTGUI {

namespace {

// The ramp timer's period: 16 ms gives about 62 ticks a second.
constexpr uint32_t kRampIntervalMs = 16;
// A ramp tick moves the value by this many wheel increments.
constexpr float kRampStep = 0.1f;
// The share of a wheel or key step taken while the fine modifier is held.
constexpr float kFineStep = 0.1f;
// Relative rounding error of a position computed from a single-precision value (with margin).
constexpr double kValueRoundingError = 1. / (1 << 20);

// True only when exactly one orientation bit is set: kHorizontal | kVertical together, or neither,
// fails.
bool hasOneOrientation(int32_t style)
{
    const int32_t orientation = style & (kHorizontal | kVertical);
    return orientation == kHorizontal || orientation == kVertical;
}

// Draws the rectangle through a graphics path: filled first, then stroked, the stroke's
// rectangle inset by strokeInset (r is left inset). Without a path, through drawRect on r as
// it is.
void drawRectShape(CDrawContext* context, CRect& r, bool fill, bool stroke, CCoord strokeInset)
{
    if (CGraphicsPath* path = context->createGraphicsPath())
    {
        if (stroke)
            r.inset(strokeInset, strokeInset);
        path->addRect(r);
        if (fill)
            context->drawGraphicsPath(path, CDrawContext::kPathFilled);
        if (stroke)
            context->drawGraphicsPath(path, CDrawContext::kPathStroked);
        // Releases the path that createGraphicsPath handed over, on the path route only.
        path->forget();
        return;
    }
    // Without a path r keeps its size, and with neither flag set the rectangle is stroked.
    context->drawRect(r, fill && stroke ? kDrawFilledAndStroked
                         : fill         ? kDrawFilled
                                        : kDrawStroked);
}

// Stores newValue and reports true only when it differs, so the callers below repaint only on a
// real change.
template <typename T>
bool assignIfChanged(T& field, const T& newValue)
{
    if (field == newValue)
        return false;
    field = newValue;
    return true;
}

} // namespace

//------------------------------------------------------------------------------------------------
// CSliderBase: construction, modes and properties

CSliderMode CSliderBase::globalSliderMode = CSliderMode::VQFreeClick;
bool CSliderBase::kAlwaysUseZoomFactor = false;

CSliderBase::CSliderBase(const CRect& viewSize, IControlListener* controlListener,
                         int32_t controlTag)
    : CControl(viewSize, controlListener, controlTag), impl(std::make_unique<Impl>())
{
}

CSliderBase::CSliderBase(const CSliderBase& slider)
    : CControl(slider), CMouseWheelEditingSupport(), impl(std::make_unique<Impl>(*slider.impl))
{
    // The ramp timer drives the source; a copy starts without one.
    impl->rampTimer = nullptr;
}

CSliderBase::~CSliderBase() noexcept = default;

void CSliderBase::setSliderMode(CSliderMode mode)
{
    impl->mode = mode;
}

CSliderMode CSliderBase::getSliderMode() const
{
    return impl->mode;
}

CSliderMode CSliderBase::getEffectiveSliderMode() const
{
    return impl->mode == CSliderMode::UseGlobal ? globalSliderMode : impl->mode;
}

void CSliderBase::setGlobalMode(CSliderMode mode)
{
    vstgui_assert(mode != CSliderMode::UseGlobal, "do not set the global mode to use global");
    globalSliderMode = mode;
}

CSliderMode CSliderBase::getGlobalMode()
{
    return globalSliderMode;
}

void CSliderBase::setStyle(int32_t style)
{
    vstgui_assert(hasOneOrientation(style));
    impl->style = style;
}

int32_t CSliderBase::getStyle() const
{
    return impl->style;
}

bool CSliderBase::isStyleHorizontal() const
{
    return (impl->style & kHorizontal) != 0;
}

bool CSliderBase::isStyleRight() const
{
    return (impl->style & kRight) != 0;
}

bool CSliderBase::isStyleBottom() const
{
    return (impl->style & kBottom) != 0;
}

bool CSliderBase::isInverseStyle() const
{
    return (impl->style & (isStyleHorizontal() ? kRight : kTop)) != 0;
}

bool CSliderBase::isMirrored() const
{
    // Checks kRight and kBottom whatever the orientation, so a horizontal slider with kBottom is
    // mirrored too.
    return (impl->style & (kRight | kBottom)) != 0;
}

void CSliderBase::setZoomFactor(float factor)
{
    impl->zoomFactor = factor;
}

float CSliderBase::getZoomFactor() const
{
    return impl->zoomFactor;
}

void CSliderBase::setOffsetHandle(const CPoint& offset)
{
    impl->offsetHandle = offset;
    // Only the limits follow the offset: rangeHandle is derived from the offset in setViewSize
    // alone.
    updateInternalHandleValues();
}

CPoint CSliderBase::getOffsetHandle() const
{
    return impl->offsetHandle;
}

//------------------------------------------------------------------------------------------------
// CSliderBase: geometry

CCoord CSliderBase::alongAxis(const CPoint& p) const
{
    return isStyleHorizontal() ? p.x : p.y;
}

CCoord CSliderBase::acrossAxis(const CPoint& p) const
{
    return isStyleHorizontal() ? p.y : p.x;
}

CRect CSliderBase::axisRect(CCoord lo, CCoord hi, CCoord crossLo, CCoord crossHi) const
{
    return isStyleHorizontal() ? CRect(lo, crossLo, hi, crossHi) : CRect(crossLo, lo, crossHi, hi);
}

void CSliderBase::setHandleSizePrivate(CCoord width, CCoord height)
{
    impl->handleSize = CPoint(width, height);
    updateInternalHandleValues();
}

CPoint CSliderBase::getHandleSizePrivate() const
{
    return impl->handleSize;
}

void CSliderBase::setHandleRangePrivate(CCoord range)
{
    impl->rangeHandle = range;
    updateInternalHandleValues();
}

void CSliderBase::setHandleMinPosPrivate(CCoord pos)
{
    impl->minPos = pos;
    updateInternalHandleValues();
}

CCoord CSliderBase::getHandleMinPosPrivate() const
{
    return impl->minPos;
}

CPoint CSliderBase::getControlSizePrivate() const
{
    return getViewSize().getSize();
}

// Example: minPos 0, offset 2 along the axis, travel 100 and a handle 10 long give limits 2 and
// 112.
void CSliderBase::updateInternalHandleValues()
{
    impl->handleMinLimit = impl->minPos + alongAxis(impl->offsetHandle);
    impl->handleMaxLimit = impl->handleMinLimit + impl->rangeHandle + alongAxis(impl->handleSize);
}

void CSliderBase::setViewSize(const CRect& rect, bool doInvalid)
{
    CControl::setViewSize(rect, doInvalid);
    impl->minPos = alongAxis(rect.getTopLeft()) - alongAxis(getViewSize().getTopLeft());
    // The travel is the view's length less the handle and the offset at both ends: a view 120
    // long, offset 5 and handle 10 give 100.
    impl->rangeHandle = alongAxis(rect.getSize()) -
                        (2. * alongAxis(impl->offsetHandle) + alongAxis(impl->handleSize));
    updateInternalHandleValues();
}

CCoord CSliderBase::travelPosition(float normValue) const
{
    // Example: travel 100 and the float 0.29f give 28.999999..., which lies within 100 * 2^-20 of
    // 29 and so returns 29; without this the floor in calculateHandleRect would draw the handle at
    // 28.
    const CCoord pos = normValue * impl->rangeHandle;
    const CCoord whole = std::round(pos);
    const bool nearWhole =
        std::abs(pos - whole) <= std::abs(impl->rangeHandle) * kValueRoundingError;
    return nearWhole ? whole : pos;
}

CRect CSliderBase::calculateHandleRect(float normValue) const
{
    if (isMirrored())
        normValue = 1.f - normValue;
    // Positions are whole pixels, taken relative to the view and moved into view coordinates at
    // the end.
    const CCoord pos = std::floor(travelPosition(normValue));
    CCoord lo = pos + alongAxis(impl->offsetHandle);
    // Written as a negation so that a NaN position also falls back to the limit; the far edge
    // below does the same.
    if (!(lo > impl->handleMinLimit))
        lo = impl->handleMinLimit;
    CCoord hi = lo + alongAxis(impl->handleSize);
    if (!(hi < impl->handleMaxLimit))
        hi = impl->handleMaxLimit;
    const CCoord crossLo = acrossAxis(impl->offsetHandle);
    CRect r = axisRect(lo, hi, crossLo, crossLo + acrossAxis(impl->handleSize));
    // Example: travel 100, value 0.5, offset 5 and minPos 0 give axis edges 55 and 65 before the
    // offset by the view's corner.
    return r.offset(getViewSize().left, getViewSize().top);
}

//------------------------------------------------------------------------------------------------
// CSliderBase: input

CCoord CSliderBase::handleBase() const
{
    // Absolute coordinate, unlike the view-relative limits.
    return alongAxis(getViewSize().getTopLeft()) + alongAxis(impl->offsetHandle);
}

CCoord CSliderBase::centredDelta() const
{
    // Example: view at 0, offset 5 and handle 10 give 9; a pointer at 59 then yields (59 - 9) /
    // 100 = 0.5, whose handle spans 55 to 65 with its middle at 60.
    return handleBase() + alongAxis(impl->handleSize) * 0.5 - 1.;
}

float CSliderBase::calculateDelta(const CPoint& where, CRect* handleRect) const
{
    const CSliderMode mode = getEffectiveSliderMode();
    // FreeClick needs no handle rectangle, so handleRect is left as the caller made it.
    if (mode == CSliderMode::FreeClick)
        return static_cast<float>(centredDelta());

    float pos = getValueNormalized();
    if (isMirrored())
        pos = 1.f - pos;
    const CCoord base = handleBase();
    // Whole pixels, cut toward zero (in floating point: no overflow for any travel).
    const CCoord handlePos = base + std::trunc(travelPosition(pos));
    const CCoord crossLo = acrossAxis(getViewSize().getTopLeft()) + acrossAxis(impl->offsetHandle);
    const CRect r = axisRect(handlePos, handlePos + alongAxis(impl->handleSize), crossLo,
                             crossLo + acrossAxis(impl->handleSize));
    if (handleRect)
        *handleRect = r;
    // Only VQFreeClick falls back to the centred delta off the handle; Touch, RelativeTouch and
    // Ramp keep the grip computed below.
    if (mode == CSliderMode::VQFreeClick && !r.pointInside(where))
        return static_cast<float>(centredDelta());
    // Keeps the grip point: handle at 55 (base 5 plus 50) and a press at 58 give delta 8, so a
    // move to 68 gives (68 - 8) / 100 = 0.6 and the handle moves with the pointer.
    return static_cast<float>(base + (alongAxis(where) - handlePos));
}

float CSliderBase::currentNormalizedValue() const
{
    return (value - getMin()) / getRange();
}

void CSliderBase::applyDragValue(float normValue)
{
    // A position over a handle without travel (0 / 0) has no value: keep the one there is.
    if (std::isnan(normValue))
        return;
    setValueNormalized(normValue);
    // Listeners hear of the drag only when the value really moved.
    if (isDirty())
    {
        valueChanged();
        invalid();
    }
}

CMouseEventResult CSliderBase::onMouseDown(CPoint& where, const CButtonState& buttons)
{
    if (!(buttons & kLButton))
        return kMouseEventNotHandled;
    // A wheel edit still waiting on its timer is closed before the press opens an edit of its own.
    invalidMouseWheelEditTimer(this);

    const CSliderMode mode = getEffectiveSliderMode();
    CRect handleRect;
    // In FreeClick the rectangle stays empty, so onHandle below is false for every press.
    impl->delta = calculateDelta(where, mode != CSliderMode::FreeClick ? &handleRect : nullptr);
    const bool onHandle = handleRect.pointInside(where);
    // Touch beside the handle: the press is taken but nothing changes and no drag follows.
    if (mode == CSliderMode::Touch && !onHandle)
        return kMouseDownEventHandledButDontNeedMovedOrUpEvents;

    // min - 1 marks the fine anchor as not yet taken; the first move replaces it with the value.
    impl->zoomAnchorValue = getMin() - 1.f;
    impl->lastButtons = buttons;
    const bool relativeOffHandle = mode == CSliderMode::RelativeTouch && !onHandle;
    // A default-value press sets the value at once and needs no drag; RelativeTouch beside the
    // handle skips this check.
    if (!relativeOffHandle && checkDefaultValue(buttons))
        return kMouseDownEventHandledButDontNeedMovedOrUpEvents;
    // A drag follows the left button alone (see onMouseMoved): with another button down as
    // well, no edit is opened that no move or release would close.
    if (!buttons.isLeftButton())
        return kMouseEventNotHandled;

    // A Ramp press beside the handle does not jump; the timer moves the value toward the pointer
    // in steps instead.
    if (mode == CSliderMode::Ramp && !onHandle)
        impl->rampTimer = makeOwned<CVSTGUITimer>(
            [this](CVSTGUITimer*) {
                // Held across the step: the host may close the editor inside the edit it sends.
                auto keep = keepAlive();
                rampStep();
            },
            kRampIntervalMs);
    // Kept so that onMouseCancel can put the value back.
    impl->pressValue = getValue();
    beginEdit();
    impl->pressPoint = where;
    // A fine press changes nothing until the pointer moves.
    if (buttons & kZoomModifier)
        return kMouseEventHandled;
    // Other presses apply the pointer at once, which is where FreeClick's jump to the press
    // happens.
    return onMouseMoved(where, buttons);
}

CMouseEventResult CSliderBase::onMouseMoved(CPoint& where, const CButtonState& buttons)
{
    // Moves outside an edit, such as those after a Touch press beside the handle, are ignored.
    if (!isEditing())
        return kMouseEventNotHandled;
    if (!buttons.isLeftButton())
    {
        // The frame routes nothing more to a view that refuses a move, so no release follows:
        // the drag ends here as it would at the release (a wheel edit is left to its timer).
        if (!wheelEditTimer)
            endDrag();
        return kMouseEventNotHandled;
    }
    // A copy, so that adding the zoom bit leaves the caller's state untouched.
    CButtonState b(buttons);
    if (kAlwaysUseZoomFactor)
        b |= kZoomModifier;

    // While a ramp runs, moves only retarget it.
    if (impl->rampTimer)
    {
        impl->pressPoint = where;
        return kMouseEventHandled;
    }

    if (kAlwaysUseZoomFactor)
    {
        const CCoord distance = std::abs(acrossAxis(where) - acrossAxis(impl->pressPoint));
        const CCoord span = acrossAxis(getViewSize().getSize());
        float zoom = 1.f;
        // Example: span 20 and distance 50 give trunc(2.5 * 10) * 0.1 = 2.5; within the span the
        // factor stays 1.
        if (distance > span)
            zoom = std::trunc(static_cast<float>(distance / span) * 10.f) * 0.1f;
        if (zoom != impl->zoomFactor)
        {
            impl->zoomFactor = zoom;
            // Re-anchoring and a new delta on each factor change keep the value from jumping when
            // the scale changes.
            impl->zoomAnchorValue = currentNormalizedValue();
            impl->delta = calculateDelta(where);
        }
    }

    if (impl->zoomAnchorValue == getMin() - 1.f)
        impl->zoomAnchorValue = currentNormalizedValue();
    const bool fine = (b & kZoomModifier) != 0;
    // Outside fine mode the anchor follows the value, so pressing the modifier mid-drag starts
    // fine moves from where the value is.
    if (!fine)
        impl->zoomAnchorValue = currentNormalizedValue();
    else if (b != impl->lastButtons)
    {
        // A change of buttons during a fine drag re-anchors at the current value.
        impl->zoomAnchorValue = currentNormalizedValue();
        impl->lastButtons = b;
    }

    float pos =
        static_cast<float>(alongAxis(where) - impl->delta) / static_cast<float>(impl->rangeHandle);
    if (isMirrored())
        pos = 1.f - pos;
    if (fine)
        pos = impl->zoomAnchorValue + (pos - impl->zoomAnchorValue) / impl->zoomFactor;
    applyDragValue(pos);
    return kMouseEventHandled;
}

void CSliderBase::endDrag()
{
    // Clearing the buttons makes the next fine drag anchor afresh.
    impl->lastButtons = 0;
    impl->rampTimer = nullptr;
    endEdit();
}

CMouseEventResult CSliderBase::onMouseUp(CPoint&, const CButtonState&)
{
    // A release without an open edit, such as after a Touch press beside the handle, is still
    // reported handled.
    if (isEditing())
        endDrag();
    return kMouseEventHandled;
}

CMouseEventResult CSliderBase::onMouseCancel()
{
    if (!isEditing())
        return kMouseEventHandled;
    if (wheelEditTimer)
    {
        // The open edit is the wheel's, not a drag's: there is no press value to put back.
        invalidMouseWheelEditTimer(this);
        return kMouseEventHandled;
    }
    // The stored value is put back directly, then reported only if it differs.
    value = impl->pressValue;
    if (isDirty())
    {
        valueChanged();
        invalid();
    }
    endDrag();
    return kMouseEventHandled;
}

void CSliderBase::rampStep()
{
    const float current = getValueNormalized();
    const CRect r = calculateHandleRect(current);
    const CCoord centre = alongAxis(r.getTopLeft()) + alongAxis(r.getSize()) * 0.5;
    const bool beyondPointer = centre > alongAxis(impl->pressPoint);
    // Towards the pointer: a horizontal value grows to the right, a vertical one upwards.
    float step = beyondPointer == isStyleHorizontal() ? -kRampStep : kRampStep;
    if (isInverseStyle())
        step = -step;

    const CCoord centred = centredDelta();
    // The value a FreeClick drag would give for the pointer, where the ramp ends.
    float target = static_cast<float>(alongAxis(impl->pressPoint) - centred) /
                   static_cast<float>(impl->rangeHandle);
    if (isMirrored())
        target = 1.f - target;

    float next = current + getWheelInc() * step;
    // Overshooting the target ends the ramp exactly there; with the centred delta, later moves
    // continue as a FreeClick drag from the pointer without a jump.
    if ((step > 0.f && next > target) || (step < 0.f && next < target))
    {
        next = target;
        impl->rampTimer = nullptr; // the timer keeps itself alive until this call returns
        impl->delta = centred;
    }
    applyDragValue(next);
}

bool CSliderBase::stepValue(float d, bool fine)
{
    if (isInverseStyle())
        d = -d;
    if (fine)
        d *= kFineStep;
    setValueNormalized(getValueNormalized() + getWheelInc() * d);
    return isDirty();
}

bool CSliderBase::onWheel(const CPoint&, const CMouseWheelAxis& axis, const float& distance,
                          const CButtonState& buttons)
{
    const CMouseWheelAxis sliderAxis = isStyleHorizontal() ? kMouseWheelAxisX : kMouseWheelAxisY;
    // Wheel turns on the other axis, or on a disabled slider, return false and are left to other
    // views.
    if (!getMouseEnabled() || axis != sliderAxis)
        return false;
    onMouseWheelEditing(this);
    if (!isEditing())
        return true; // the edit ended as it began: the host closed the editor
    // Horizontal distances are negated so both orientations step the value the same way for the
    // same turn.
    if (stepValue(isStyleHorizontal() ? -distance : distance, (buttons & kZoomModifier) != 0))
    {
        invalid();
        valueChanged();
    }
    return true;
}

int32_t CSliderBase::onKeyDown(VstKeyCode& keyCode)
{
    float d = 0.f;
    // Escape cancels an open drag and restores its press value; without an edit the key is not
    // handled (-1).
    switch (keyCode.virt)
    {
        case VKEY_ESCAPE:
            if (!isEditing())
                return -1;
            onMouseCancel();
            return 1;
        case VKEY_UP:
        case VKEY_RIGHT:
            d = 1.f;
            break;
        case VKEY_DOWN:
        case VKEY_LEFT:
            d = -1.f;
            break;
        default:
            return -1;
    }
    // Each key step that changes the value is its own complete edit, begun and ended around a
    // single notification.
    if (stepValue(d, (mapVstKeyModifier(keyCode.modifier) & kZoomModifier) != 0))
    {
        invalid();
        beginEdit();
        valueChanged();
        endEdit();
    }
    return 1;
}

bool CSliderBase::removed(CView* parent)
{
    // Ramp, fine buttons and wheel timer are dropped before the base class ends the open edit.
    impl->rampTimer = nullptr;
    impl->lastButtons = 0;
    wheelEditTimer = nullptr;
    return CControl::removed(parent);
}

//------------------------------------------------------------------------------------------------
// CSlider

CSlider::CSlider(const CRect& viewSize, IControlListener* controlListener, int32_t controlTag,
                 const CPoint& handleOffset, int32_t handleRange, CBitmap* handle,
                 CBitmap* backgroundBitmap, const CPoint& offset, int32_t style)
    : CSliderBase(viewSize, controlListener, controlTag), impl(std::make_unique<Impl>())
{
    initialize(handle, backgroundBitmap, offset, style);
    // The range counts the handle's own length.
    setHandleRangePrivate(handleRange - alongAxis(getHandleSizePrivate()));
    // Set after the range, so it moves the limits only and leaves the travel as set above.
    setOffsetHandle(handleOffset);
    setWantsFocus(true);
}

CSlider::CSlider(const CRect& viewSize, IControlListener* controlListener, int32_t controlTag,
                 int32_t minPos, int32_t maxPos, CBitmap* handle, CBitmap* backgroundBitmap,
                 const CPoint& offset, int32_t style)
    : CSliderBase(viewSize, controlListener, controlTag), impl(std::make_unique<Impl>())
{
    initialize(handle, backgroundBitmap, offset, style);
    // Stored relative to the view: a view at 20 with minPos 30 and maxPos 130 gives minPos 10 and
    // a travel of 100.
    setHandleMinPosPrivate(minPos - alongAxis(getViewSize().getTopLeft()));
    setHandleRangePrivate(static_cast<CCoord>(maxPos) - static_cast<CCoord>(minPos));
    setWantsFocus(true);
}

CSlider::CSlider(const CSlider& slider)
    : CSliderBase(slider), impl(std::make_unique<Impl>(*slider.impl))
{
}

CSlider::~CSlider() noexcept = default;

void CSlider::initialize(CBitmap* handle, CBitmap* backgroundBitmap, const CPoint& offset,
                         int32_t style)
{
    impl->offset = offset;
    setBackground(backgroundBitmap);
    setStyle(style);
    // Called with its class so this constructor stores the handle and derives the handle size and
    // travel from it.
    CSlider::setHandle(handle);
}

CBaseObject* CSlider::newCopy() const
{
    return new CSlider(*this);
}

void CSlider::draw(CDrawContext* context)
{
    const CRect& viewSize = getViewSize();
    CRect oldClip;
    context->getClipRect(oldClip);
    CRect clip(viewSize);
    // Drawing is confined to the view and the previous clip, which is restored at the end.
    context->setClipRect(clip.bound(oldClip));

    if (CBitmap* drawBackground = getDrawBackground())
        drawBackground->draw(context, viewSize, impl->offset);
    if (impl->drawStyle != 0)
    {
        const CCoord lineWidth =
            impl->frameWidth >= 0. ? impl->frameWidth : context->getHairlineSize();
        CRect r(viewSize);
        // On the path route a drawn frame leaves r inset by half a line, which drawValueBar
        // continues.
        drawFrameAndBack(context, r, lineWidth);
        if (impl->drawStyle & kDrawValue)
            drawValueBar(context, r, lineWidth);
    }
    if (impl->handle)
        impl->handle->draw(context, calculateHandleRect(getValueNormalized()));

    context->setClipRect(oldClip);
    // Marks the painted state as current.
    setDirty(false);
}

void CSlider::drawFrameAndBack(CDrawContext* context, CRect& r, CCoord lineWidth) const
{
    context->setDrawMode(kAntiAliasing);
    context->setLineStyle(kLineSolid);
    context->setLineWidth(lineWidth);
    const bool frame = (impl->drawStyle & kDrawFrame) != 0;
    const bool back = (impl->drawStyle & kDrawBack) != 0;
    if (!frame && !back)
        return;
    context->setFrameColor(impl->frameColor);
    context->setFillColor(impl->backColor);
    drawRectShape(context, r, back, frame, lineWidth / 2.);
}

void CSlider::drawValueBar(CDrawContext* context, CRect& r, CCoord lineWidth) const
{
    context->setDrawMode(kAliasing);
    if (impl->drawStyle & kDrawFrame)
        r.inset(lineWidth / 2., lineWidth / 2.);

    const float v = getValueNormalized();
    const bool horizontal = isStyleHorizontal();
    const bool inverted = (impl->drawStyle & kDrawInverted) != 0;
    CCoord& lo = horizontal ? r.left : r.top;
    CCoord& hi = horizontal ? r.right : r.bottom;
    const CCoord length = hi - lo;
    // Example: length 100 and value 0.8 give a bar from 50 to 80; value 0.2 gives hi 20 and lo 50,
    // swapped by normalize into 20 to 50.
    if (impl->drawStyle & kDrawValueFromCenter)
    {
        const float fromCentre = inverted ? 1.f - v : v;
        hi = lo + fromCentre * length;
        lo = lo + 0.5 * length;
    }
    // From the start the bar grows rightwards, or upwards from the bottom; inverted the other way.
    else if (inverted == horizontal)
        lo = hi - v * length;
    else
        hi = lo + v * length;
    r.normalize();

    // Bars under half a pixel either way, such as at value 0, are not drawn.
    if (r.getWidth() >= 0.5 && r.getHeight() >= 0.5)
    {
        context->setFillColor(impl->valueColor);
        drawRectShape(context, r, true, false, 0.);
    }
}

bool CSlider::sizeToFit()
{
    CBitmap* drawBackground = getDrawBackground();
    if (!drawBackground)
        return false;
    CRect r(getViewSize());
    r.setWidth(drawBackground->getWidth());
    r.setHeight(drawBackground->getHeight());
    setViewSize(r, true);
    // The mouse area follows the new size.
    setMouseableArea(r);
    return true;
}

void CSlider::setHandle(CBitmap* handle)
{
    impl->handle = handle;
    if (impl->handle)
    {
        setHandleSizePrivate(impl->handle->getWidth(), impl->handle->getHeight());
        // Setting the same size recomputes the travel and limits for the new handle length.
        setViewSize(getViewSize(), true);
    }
    else
        setHandleSizePrivate(1., 1.);
}

CBitmap* CSlider::getHandle() const
{
    return impl->handle;
}

void CSlider::setDrawStyle(int32_t style)
{
    if (assignIfChanged(impl->drawStyle, style))
        invalid();
}

void CSlider::setFrameWidth(CCoord width)
{
    // NaN is rejected here because it never compares equal, so assignIfChanged would store it and
    // repaint on each call.
    if (!std::isnan(width) && assignIfChanged(impl->frameWidth, width))
        invalid();
}

void CSlider::setFrameColor(CColor color)
{
    if (assignIfChanged(impl->frameColor, color))
        invalid();
}

void CSlider::setBackColor(CColor color)
{
    if (assignIfChanged(impl->backColor, color))
        invalid();
}

void CSlider::setValueColor(CColor color)
{
    if (assignIfChanged(impl->valueColor, color))
        invalid();
}

void CSlider::setBackgroundOffset(const CPoint& offset)
{
    impl->offset = offset;
}

CPoint CSlider::getBackgroundOffset() const
{
    return impl->offset;
}

int32_t CSlider::getDrawStyle() const
{
    return impl->drawStyle;
}

CCoord CSlider::getFrameWidth() const
{
    return impl->frameWidth;
}

CColor CSlider::getFrameColor() const
{
    return impl->frameColor;
}

CColor CSlider::getBackColor() const
{
    return impl->backColor;
}

CColor CSlider::getValueColor() const
{
    return impl->valueColor;
}

//------------------------------------------------------------------------------------------------
// CHorizontalSlider, CVerticalSlider

CHorizontalSlider::CHorizontalSlider(const CRect& viewSize, IControlListener* controlListener,
                                     int32_t controlTag, const CPoint& handleOffset,
                                     int32_t handleRange, CBitmap* handle,
                                     CBitmap* backgroundBitmap, const CPoint& offset, int32_t style)
    : CSlider(viewSize, controlListener, controlTag, handleOffset, handleRange, handle,
              backgroundBitmap, offset, style | kHorizontal)
{
}

// The kHorizontal bit is added to the given style; a style that already holds kVertical ends up
// with both bits and fails the orientation check in setStyle.
CHorizontalSlider::CHorizontalSlider(const CRect& viewSize, IControlListener* controlListener,
                                     int32_t controlTag, int32_t minPos, int32_t maxPos,
                                     CBitmap* handle, CBitmap* backgroundBitmap,
                                     const CPoint& offset, int32_t style)
    : CSlider(viewSize, controlListener, controlTag, minPos, maxPos, handle, backgroundBitmap,
              offset, style | kHorizontal)
{
}

CHorizontalSlider::~CHorizontalSlider() noexcept = default;

CVerticalSlider::CVerticalSlider(const CRect& viewSize, IControlListener* controlListener,
                                 int32_t controlTag, const CPoint& handleOffset,
                                 int32_t handleRange, CBitmap* handle, CBitmap* backgroundBitmap,
                                 const CPoint& offset, int32_t style)
    : CSlider(viewSize, controlListener, controlTag, handleOffset, handleRange, handle,
              backgroundBitmap, offset, style | kVertical)
{
}

// As for the horizontal form, kVertical is added, and a style already holding kHorizontal fails
// the orientation check.
CVerticalSlider::CVerticalSlider(const CRect& viewSize, IControlListener* controlListener,
                                 int32_t controlTag, int32_t minPos, int32_t maxPos,
                                 CBitmap* handle, CBitmap* backgroundBitmap, const CPoint& offset,
                                 int32_t style)
    : CSlider(viewSize, controlListener, controlTag, minPos, maxPos, handle, backgroundBitmap,
              offset, style | kVertical)
{
}

CVerticalSlider::~CVerticalSlider() noexcept = default;

} // namespace VSTGUI
