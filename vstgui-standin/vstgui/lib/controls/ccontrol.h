#pragma once
// CControl: a view with a value. The value lies in [min, max] (0 to 1 unless set); a control
// tells its listener, then every registered sub-listener, of value changes and of edits. Edits
// nest: only the outermost beginEdit / endEdit pair is reported, to the listeners and to the
// frame's editor (with the control's tag).
//
// Dirty: a control is dirty while its value differs from the value it had when last drawn
// (its old value) or while the view's own mark is set.
//
// A listener may end up in the host, which may close the editor inside that call: the control
// then leaves the frame (its edit ended, see removed) and may lose its last outside reference.
// The control keeps itself alive until each call to its listeners returns. An edit that ends
// while its beginning is being reported (the control left the frame inside that call, which
// reports the end to all of them) is not begun for the sub-listeners and the frame not told yet.

#include "vstgui/lib/cbuttonstate.h"
#include "vstgui/lib/cview.h"
#include "vstgui/lib/controls/icontrollistener.h"
#include "vstgui/lib/cvstguitimer.h"
#include "vstgui/lib/dispatchlist.h"
#include "vstgui/lib/ifocusdrawing.h"

#include <functional>

namespace VSTGUI {

// Style bits of controls: orientation and direction (sliders), and the looks of value displays.
enum CControlEnum
{
    kHorizontal = 1 << 0,
    kVertical = 1 << 1,
    kLeft = 1 << 2,
    kRight = 1 << 3,
    kTop = 1 << 4,
    kBottom = 1 << 5,
    kShadowText = 1 << 6,
    k3DIn = 1 << 7,
    k3DOut = 1 << 8,
    kNoTextStyle = 1 << 11,
    kNoDrawStyle = 1 << 12,
    kNoFrame = 1 << 14,
    kRoundRectStyle = 1 << 15
};

class CControl : public CView, public IFocusDrawing
{
public:
    // Opaque, mouse-enabled, not focusable; value 0, range 0 to 1, default value 0.5, wheel
    // increment 0.1, old value 1, no edit open.
    CControl(const CRect& size, IControlListener* listener = nullptr, int32_t tag = 0,
             CBitmap* background = nullptr);
    // Copies listener, tag, value, old value, default value, range and wheel increment; not the
    // sub-listeners, not an open edit.
    CControl(const CControl& c);

    //--- value
    // Clamped into [min, max].
    virtual void setValue(float val);
    virtual float getValue() const { return value; }
    // Clamped into [0, 1], then setValue (range * val + min).
    virtual void setValueNormalized(float val);
    // (value - min) / range; 0 when the range is 0.
    virtual float getValueNormalized() const;
    // The value is moved back into the new range.
    virtual void setMin(float val);
    virtual float getMin() const { return vmin; }
    virtual void setMax(float val);
    virtual float getMax() const { return vmax; }
    float getRange() const { return getMax() - getMin(); }
    virtual void setOldValue(float val) { oldValue = val; }
    virtual float getOldValue() const { return oldValue; }
    virtual void setDefaultValue(float val) { defaultValue = val; }
    virtual float getDefaultValue() const { return defaultValue; }
    virtual void setWheelInc(float val) { wheelInc = val; }
    virtual float getWheelInc() const { return wheelInc; }
    // Clamps the value into [min, max].
    virtual void bounceValue();
    // When CheckDefaultValue answers true for the buttons: sets the default value inside an edit
    // of its own (telling the listeners) unless the value already is the default, and answers
    // true; otherwise false.
    virtual bool checkDefaultValue(CButtonState button);

    //--- listeners and edits
    // Tells the listener, then the sub-listeners.
    virtual void valueChanged();
    virtual void beginEdit();
    // Does nothing when no edit is open.
    virtual void endEdit();
    bool isEditing() const { return editing > 0; }
    virtual void setTag(int32_t val);
    virtual int32_t getTag() const { return tag; }
    IControlListener* getListener() const { return listener; }
    virtual void setListener(IControlListener* l) { listener = l; }
    void registerControlListener(IControlListener* l);
    void unregisterControlListener(IControlListener* l);

    //--- CView
    // A control that leaves its parent with an edit open ends the edit (once, however deeply it
    // was nested), so that whoever was told of its beginning is told of its end.
    bool removed(CView* parent) override;
    bool isDirty() const override;
    void setDirty(bool val = true) override;
    void draw(CDrawContext* context) override = 0;
    CBaseObject* newCopy() const override = 0;

    //--- IFocusDrawing: the visible size and the same extended by the frame's focus width
    bool drawFocusOnTop() override { return false; }
    bool getFocusPath(CGraphicsPath& outPath) override;

    // The fine-adjustment modifier (kShift) and the default-value modifier (kAlt).
    static int32_t kZoomModifier;
    static int32_t kDefaultValueModifier;
    // Whether a press asks for the default value; by default: the left button alone, with
    // kDefaultValueModifier as the only modifier.
    using CheckDefaultValueFunc = std::function<bool(CControl*, CButtonState)>;
    static CheckDefaultValueFunc CheckDefaultValue;

protected:
    ~CControl() noexcept override;

    // VstModifierKey bits to CButton bits: shift to kShift, alternate to kAlt, command to
    // kApple, control to kControl.
    static int32_t mapVstKeyModifier(int32_t vstModifier);
    // A reference on this control for the length of a call that may drop the others (see
    // above); null while the control is being deleted.
    SharedPointer<CControl> keepAlive();

    IControlListener* listener;
    int32_t tag;
    float value = 0.f;

private:
    float oldValue = 1.f;
    float defaultValue = 0.5f;
    float vmin = 0.f;
    float vmax = 1.f;
    float wheelInc = 0.1f;
    int32_t editing = 0;
    DispatchList<IControlListener> subListeners;
};

// Wheel edits of a control: the first wheel event opens an edit, which closes 500 ms after the
// last one (or when invalidMouseWheelEditTimer is called). Not copied with its owner.
class CMouseWheelEditingSupport
{
public:
    CMouseWheelEditingSupport() = default;
    CMouseWheelEditingSupport(const CMouseWheelEditingSupport&) {}
    CMouseWheelEditingSupport& operator=(const CMouseWheelEditingSupport&) { return *this; }

protected:
    ~CMouseWheelEditingSupport() noexcept = default;

    // Opens an edit unless the control is editing, and restarts the 500 ms closing timer.
    void onMouseWheelEditing(CControl* control);
    // Drops the closing timer, then closes one edit level whenever the control is editing.
    void invalidMouseWheelEditTimer(CControl* control);

    SharedPointer<CVSTGUITimer> wheelEditTimer;
};

} // namespace VSTGUI
