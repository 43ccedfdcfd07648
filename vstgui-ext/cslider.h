#pragma once
// The editor's slider control: CSliderBase (geometry, modes and input), CSlider (drawing) and
// the two orientation shorthands CHorizontalSlider and CVerticalSlider. They take the place of
// VSTGUI's slider classes of the same names and add the mouse mode VQFreeClick, which is also
// the module-wide mode that every slider follows until its own mode is set.
//
// Coordinates: the axis is x for a horizontal slider (style with kHorizontal) and y for any
// other style. Positions "relative" to the view count from its left edge (horizontal) or its
// top edge (vertical). kRight or kBottom mirror the value along the axis: the handle sits at
// 1 - value. The handle's leading edge travels over rangeHandle pixels from minPos plus the
// handle offset; handleMinLimit and handleMaxLimit bound the handle's near and far edge.

#include "vstgui/lib/cbitmap.h"
#include "vstgui/lib/ccolor.h"
#include "vstgui/lib/controls/ccontrol.h"

#include <cstdint>
#include <memory>

namespace VSTGUI {

// How a slider follows the mouse (see CSliderBase::onMouseDown).
enum class CSliderMode : int32_t
{
    Touch = 0,         // only a press on the handle edits
    RelativeTouch = 1, // a press anywhere moves the handle from where it is
    FreeClick = 2,     // the handle's centre jumps to the press and follows the mouse
    VQFreeClick = 3,   // a press on the handle keeps its grip point, elsewhere as FreeClick
    Ramp = 4,          // a press beside the handle moves the value towards it in steps
    UseGlobal = 5      // the module-wide mode (CSliderBase::getGlobalMode)
};

class CSliderBase : public CControl, protected CMouseWheelEditingSupport
{
public:
    struct Impl;

    // Mode UseGlobal, zoom factor 10, style 0, a 1 by 1 handle without offset or travel.
    CSliderBase(const CRect& size, IControlListener* listener, int32_t tag);
    // Copies every setting; a running ramp and an open wheel edit are not carried over.
    CSliderBase(const CSliderBase& slider);

    //--- mouse mode
    void setSliderMode(CSliderMode mode);
    // The slider's own mode, UseGlobal included.
    CSliderMode getSliderMode() const;
    // The global mode for UseGlobal, else the slider's own.
    CSliderMode getEffectiveSliderMode() const;
    // The mode of every slider in UseGlobal; VQFreeClick unless set. UseGlobal is not a valid
    // global mode (asserted; stored anyway).
    static void setGlobalMode(CSliderMode mode);
    static CSliderMode getGlobalMode();

    //--- style: exactly one of kHorizontal and kVertical (asserted; stored anyway), with kLeft,
    // kRight, kTop or kBottom. Setting it leaves the handle limits as they are until the next
    // geometry change.
    void setStyle(int32_t style);
    int32_t getStyle() const;
    bool isStyleHorizontal() const;
    bool isStyleRight() const;
    bool isStyleBottom() const;
    // The value runs against the usual sense: kRight on a horizontal, kTop on a vertical slider.
    // Flips the direction of wheel, key and ramp steps.
    bool isInverseStyle() const;

    //--- fine adjustment and handle offset
    // Divisor of a drag while CControl::kZoomModifier is held.
    void setZoomFactor(float factor);
    float getZoomFactor() const;
    void setOffsetHandle(const CPoint& offset);
    CPoint getOffsetHandle() const;

    //--- CView
    // Also recomputes the handle's travel for the new size, whether or not the size changed.
    void setViewSize(const CRect& rect, bool invalid = true) override;
    CMouseEventResult onMouseDown(CPoint& where, const CButtonState& buttons) override;
    CMouseEventResult onMouseUp(CPoint& where, const CButtonState& buttons) override;
    CMouseEventResult onMouseMoved(CPoint& where, const CButtonState& buttons) override;
    CMouseEventResult onMouseCancel() override;
    bool onWheel(const CPoint& where, const CMouseWheelAxis& axis, const float& distance,
                 const CButtonState& buttons) override;
    int32_t onKeyDown(VstKeyCode& keyCode) override;
    // Stops a running ramp and the wheel edit's timer; the open edit ends (CControl::removed).
    bool removed(CView* parent) override;

    // When set, a drag's fine factor follows the pointer's distance from the slider across its
    // axis. Off; nothing in the module sets it.
    static bool kAlwaysUseZoomFactor;

protected:
    ~CSliderBase() noexcept override;

    // The handle's rectangle for a normalised value, in the coordinates of the view size:
    // whole-pixel position, clamped to the handle limits.
    CRect calculateHandleRect(float normValue) const;
    // The press offset: the axis coordinate that maps to position 0 during the drag that
    // starts at where. Fills handleRect, when given, with the handle's unclamped rectangle
    // (not in FreeClick, which needs none).
    float calculateDelta(const CPoint& where, CRect* handleRect = nullptr) const;
    // One tick of a running ramp.
    void rampStep();

    void setHandleSizePrivate(CCoord width, CCoord height);
    CPoint getHandleSizePrivate() const;
    void setHandleRangePrivate(CCoord range);
    void setHandleMinPosPrivate(CCoord pos);
    CCoord getHandleMinPosPrivate() const;
    CPoint getControlSizePrivate() const;
    // handleMinLimit and handleMaxLimit from minPos, the offset, the travel and the handle size.
    void updateInternalHandleValues();

    // The state record, read-only, for derived classes.
    const Impl& getSliderBaseState() const { return *impl; }

    // The component of p along the slider's axis, and across it.
    CCoord alongAxis(const CPoint& p) const;
    CCoord acrossAxis(const CPoint& p) const;
    // The rectangle whose edges along the axis are lo and hi, and across it crossLo and crossHi.
    CRect axisRect(CCoord lo, CCoord hi, CCoord crossLo, CCoord crossHi) const;

private:
    // kRight or kBottom: positions stand for 1 - value.
    bool isMirrored() const;
    // normValue times the handle's travel. A value meant to put the handle on a whole pixel
    // (k / travel) is a float, and the product may land a hair beside k: it counts as k.
    CCoord travelPosition(float normValue) const;
    // The axis coordinate of the handle's leading edge at position 0.
    CCoord handleBase() const;
    // The axis coordinate that puts the handle's middle one unit past the pointer.
    CCoord centredDelta() const;
    // The value of the last press as a normalised value, taken from the value itself.
    float currentNormalizedValue() const;
    // Sets the normalised value of a drag or a ramp tick and tells the listeners of a change.
    void applyDragValue(float normValue);
    // Closes the drag's edit (and a running ramp).
    void endDrag();
    // Steps the value by the wheel increment times d (negated for an inverse style, a tenth of
    // it when fine); true when the value changed.
    bool stepValue(float d, bool fine);

    static CSliderMode globalSliderMode;

    std::unique_ptr<Impl> impl;
};

class CSlider : public CSliderBase
{
public:
    struct Impl;

    // Draw-style bits.
    enum DrawStyle
    {
        kDrawFrame = 1 << 0,           // a frame in the frame colour
        kDrawBack = 1 << 1,            // the view filled with the back colour
        kDrawValue = 1 << 2,           // a bar in the value colour whose length shows the value
        kDrawValueFromCenter = 1 << 3, // the bar runs from the middle of the view
        kDrawInverted = 1 << 4         // the bar's direction is reversed
    };

    // Handle-range form: the handle travels over handleRange pixels (its own length included)
    // from handleOffset.
    CSlider(const CRect& size, IControlListener* listener, int32_t tag, const CPoint& handleOffset,
            int32_t handleRange, CBitmap* handle, CBitmap* backgroundBitmap,
            const CPoint& offset = CPoint(0, 0), int32_t style = kLeft | kHorizontal);
    // Position form: the handle's leading edge travels from minPos to maxPos (in the
    // coordinates of the view size).
    CSlider(const CRect& size, IControlListener* listener, int32_t tag, int32_t minPos,
            int32_t maxPos, CBitmap* handle, CBitmap* backgroundBitmap,
            const CPoint& offset = CPoint(0, 0), int32_t style = kLeft | kHorizontal);
    // Shares the handle bitmap and the background with the source.
    CSlider(const CSlider& slider);

    // Background bitmap, frame and background fill, value bar, handle bitmap; all inside the
    // view.
    void draw(CDrawContext* context) override;
    // Sizes the view to its background bitmap, keeping the top-left corner; false without one.
    bool sizeToFit() override;
    CBaseObject* newCopy() const override;

    // Takes the handle bitmap (one reference) and its size, or a 1 by 1 handle without one.
    virtual void setHandle(CBitmap* handle);
    virtual CBitmap* getHandle() const;
    // These repaint when the stored value changes.
    virtual void setDrawStyle(int32_t style);
    // A width that is not >= 0 draws a hairline; a width that is not a number is ignored.
    virtual void setFrameWidth(CCoord width);
    virtual void setFrameColor(CColor color);
    virtual void setBackColor(CColor color);
    virtual void setValueColor(CColor color);

    // The offset into the background bitmap; shows at the next repaint.
    void setBackgroundOffset(const CPoint& offset);
    CPoint getBackgroundOffset() const;
    int32_t getDrawStyle() const;
    CCoord getFrameWidth() const;
    CColor getFrameColor() const;
    CColor getBackColor() const;
    CColor getValueColor() const;

protected:
    ~CSlider() noexcept override;

    // The state record, read-only, for derived classes.
    const Impl& getSliderState() const { return *impl; }

private:
    // The first steps of both constructors: offset, background, style and handle bitmap.
    void initialize(CBitmap* handle, CBitmap* backgroundBitmap, const CPoint& offset,
                    int32_t style);
    void drawFrameAndBack(CDrawContext* context, CRect& r, CCoord lineWidth) const;
    void drawValueBar(CDrawContext* context, CRect& r, CCoord lineWidth) const;

    std::unique_ptr<Impl> impl;
};

// A CSlider with kHorizontal added to its style.
class CHorizontalSlider : public CSlider
{
public:
    CHorizontalSlider(const CRect& size, IControlListener* listener, int32_t tag,
                      const CPoint& handleOffset, int32_t handleRange, CBitmap* handle,
                      CBitmap* backgroundBitmap, const CPoint& offset = CPoint(0, 0),
                      int32_t style = kLeft);
    CHorizontalSlider(const CRect& size, IControlListener* listener, int32_t tag, int32_t minPos,
                      int32_t maxPos, CBitmap* handle, CBitmap* backgroundBitmap,
                      const CPoint& offset = CPoint(0, 0), int32_t style = kLeft);

protected:
    ~CHorizontalSlider() noexcept override;
};

// A CSlider with kVertical added to its style.
class CVerticalSlider : public CSlider
{
public:
    CVerticalSlider(const CRect& size, IControlListener* listener, int32_t tag,
                    const CPoint& handleOffset, int32_t handleRange, CBitmap* handle,
                    CBitmap* backgroundBitmap, const CPoint& offset = CPoint(0, 0),
                    int32_t style = kBottom);
    CVerticalSlider(const CRect& size, IControlListener* listener, int32_t tag, int32_t minPos,
                    int32_t maxPos, CBitmap* handle, CBitmap* backgroundBitmap,
                    const CPoint& offset = CPoint(0, 0), int32_t style = kBottom);

protected:
    ~CVerticalSlider() noexcept override;
};

// The state of every slider (see the comment at the top for the geometry).
struct CSliderBase::Impl
{
    // The timer of a running ramp (a Ramp press beside the handle), null otherwise.
    SharedPointer<CVSTGUITimer> rampTimer;
    int32_t style = 0;
    float zoomFactor = 10.f;
    CSliderMode mode = CSliderMode::UseGlobal;
    CPoint offsetHandle;
    CPoint handleSize{1., 1.}; // x the width, y the height
    CCoord rangeHandle = 0.;
    CCoord handleMinLimit = 0.;
    CCoord handleMaxLimit = 0.;
    CCoord minPos = 0.;
    // The pointer at the press; while a ramp runs, its latest position (the ramp's target).
    CPoint pressPoint;
    // The normalised value a fine drag is anchored at; min - 1 while not yet taken.
    float zoomAnchorValue = 0.f;
    // The value at the press, put back when the drag is cancelled.
    float pressValue = 0.f;
    CButtonState lastButtons;
    // During a drag the position is (axis coordinate - delta) / rangeHandle.
    CCoord delta = 0.;
};

// The drawing state of a CSlider.
struct CSlider::Impl
{
    CPoint offset; // into the background bitmap
    SharedPointer<CBitmap> handle;
    CCoord frameWidth = 1.;
    int32_t drawStyle = 0;
    CColor frameColor = CColor(127, 127, 127, 255);
    CColor backColor = CColor(0, 0, 0, 255);
    CColor valueColor = CColor(255, 255, 255, 255);
};

} // namespace VSTGUI
