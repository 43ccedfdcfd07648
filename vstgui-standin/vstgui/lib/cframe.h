#pragma once
// CFrame: the root container of an editor's views. A window layer opens it with its platform
// frame (IPlatformFrame), delivers events through the platformOn... entry points (points in
// frame coordinates) and paints dirty areas through platformDrawRect. Without a platform (open
// with null) events and painting work the same; invalid areas then go nowhere.
//
// Routing: a press goes through the container rules (see CViewContainer), then moves and the
// release go to the view that answered kMouseEventHandled. While such a view exists wheel
// events are ignored; otherwise the wheel goes to the views under the pointer. Keys go to the
// focus view (when mouse-enabled), then to its parents, until one answers 1; an untaken Tab
// (alone or with Shift) moves the focus.

#include "vstgui/lib/ccolor.h"
#include "vstgui/lib/cviewcontainer.h"

namespace VSTGUI {

// The editor that owns a frame: controls report their edits to it.
class VSTGUIEditorInterface
{
public:
    virtual ~VSTGUIEditorInterface() noexcept = default;

    virtual void doIdleStuff() {}
    virtual int32_t getKnobMode() const { return -1; }
    // The outermost edit of a control with this tag begins / ends.
    virtual void beginEdit(int32_t index) { (void)index; }
    virtual void endEdit(int32_t index) { (void)index; }
    virtual CFrame* getFrame() const { return frame; }

protected:
    CFrame* frame = nullptr;
};

// Told of every view attached to or removed from the frame (containers' children included).
class IViewAddedRemovedObserver
{
public:
    virtual ~IViewAddedRemovedObserver() noexcept = default;
    virtual void onViewAdded(CFrame* frame, CView* view) = 0;
    virtual void onViewRemoved(CFrame* frame, CView* view) = 0;
};

class CFrame : public CViewContainer
{
public:
    CFrame(const CRect& size, VSTGUIEditorInterface* editor);

    // Attaches the frame and its views and registers the platform's timer service. The
    // platform frame is not owned and must outlive the open frame. False when already open.
    bool open(IPlatformFrame* platformFrame = nullptr);
    // Removes every view, lets go of the platform, the editor and the view observer (an event
    // may still hold the frame when the editor is gone) and drops the caller's reference.
    void close();
    bool isOpen() const { return isAttached(); }
    IPlatformFrame* getPlatformFrame() const { return platform; }

    VSTGUIEditorInterface* getEditor() const { return editor; }
    // Forwarded to the editor.
    void beginEdit(int32_t index);
    void endEdit(int32_t index);

    // Resizes the frame (and tells the platform).
    bool setSize(CCoord width, CCoord height);

    //--- focus
    // The old focus view gets looseFocus, the new one takeFocus; the platform is asked for the
    // keyboard focus when a view takes it. The view put aside by a deactivation is forgotten:
    // the activation that follows keeps the focus set here.
    void setFocusView(CView* view);
    CView* getFocusView() const { return focusView; }
    bool advanceNextFocusView(CView* oldFocus, bool reverse = false) override;
    void setFocusDrawingEnabled(bool state);
    bool focusDrawingEnabled() const { return focusDrawing; }
    void setFocusColor(const CColor& color);
    CColor getFocusColor() const { return focusColor; }
    void setFocusWidth(CCoord width);
    CCoord getFocusWidth() const { return focusWidth; }

    void setViewAddedRemovedObserver(IViewAddedRemovedObserver* observer)
    {
        viewObserver = observer;
    }
    // Called by views as they are attached / removed.
    void onViewAdded(CView* view);
    void onViewRemoved(CView* view);

    // The pointer's last position and buttons as the events told them.
    CPoint getCurrentMouseLocation() const { return mouseLocation; }
    CButtonState getCurrentMouseButtons() const { return mouseButtons; }
    // The innermost view under the pointer that takes mouse events, as last seen.
    CView* getMouseOverView() const { return mouseOverView; }

    //--- entry points of the window layer (frame coordinates)
    CMouseEventResult platformOnMouseDown(CPoint& where, const CButtonState& buttons);
    CMouseEventResult platformOnMouseMoved(CPoint& where, const CButtonState& buttons);
    CMouseEventResult platformOnMouseUp(CPoint& where, const CButtonState& buttons);
    CMouseEventResult platformOnMouseExited(CPoint& where, const CButtonState& buttons);
    // A drag ends without a release (the pointer grab was lost, Escape in the window layer).
    CMouseEventResult platformOnMouseCancel();
    bool platformOnMouseWheel(const CPoint& where, const CMouseWheelAxis& axis,
                              const float& distance, const CButtonState& buttons);
    // True when a view took the key.
    bool platformOnKeyDown(VstKeyCode& keyCode);
    bool platformOnKeyUp(VstKeyCode& keyCode);
    // The window gained (true) or lost the keyboard focus: the focus view is taken away and put
    // aside, and given back unless another focus was set in between (setFocusView).
    void platformOnActivate(bool state);
    // Paints rect (frame coordinates) into context; the context's state is left as it was.
    void platformDrawRect(CDrawContext* context, const CRect& rect);

    //--- CView
    void drawRect(CDrawContext* context, const CRect& updateRect) override;
    void invalidRect(const CRect& rect) override;
    void invalid() override;
    bool attached(CView* parent) override;
    bool removed(CView* parent) override;
    CPoint& frameToLocal(CPoint& point) const override { return point; }
    CPoint& localToFrame(CPoint& point) const override { return point; }
    void setViewSize(const CRect& rect, bool invalid = true) override;
    CBaseObject* newCopy() const override { return nullptr; }

protected:
    ~CFrame() noexcept override;
    void beforeDelete() override;

private:
    void updateMouseOverView(const CPoint& where, const CButtonState& buttons);
    void drawFocus(CDrawContext* context);
    void invalidateFocus();
    template <typename T>
    void changeFocusSetting(T& field, const T& value);
    // Offers the key to the focus view, then to its parents, until one answers 1.
    bool dispatchKey(VstKeyCode& keyCode, bool down);

    VSTGUIEditorInterface* editor;
    IPlatformFrame* platform = nullptr;
    ITimerService* registeredTimerService = nullptr;
    IViewAddedRemovedObserver* viewObserver = nullptr;
    CView* focusView = nullptr;
    CView* inactiveFocusView = nullptr;
    CView* mouseOverView = nullptr;
    CPoint mouseLocation;
    CButtonState mouseButtons;
    bool focusDrawing = false;
    CColor focusColor = CColor(100, 100, 255, 200);
    CCoord focusWidth = 2.;
};

} // namespace VSTGUI
