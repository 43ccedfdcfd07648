/*
 * The root container turns window-layer events into view calls, tracks the focus, mouse-down and
 * mouse-over views, and forwards edits to the editor. open attaches the view tree and registers
 * the platform's timer service. close detaches everything, clears the editor and the observer, and
 * drops a reference. Every platformOn... entry holds the frame for the length of the call, so a
 * view that closes the editor mid-event does not destroy the frame under it. Painting draws the
 * children first and then the focus ring on top, inside a saved state.
 */
#include "vstgui/lib/cframe.h"

#include "vstgui/lib/cdrawcontext.h"
#include "vstgui/lib/cgraphicspath.h"
#include "vstgui/lib/ifocusdrawing.h"
#include "vstgui/lib/platform/iplatformframe.h"
#include "vstgui/lib/platform/itimerservice.h"

namespace VSTGUI {

// Only the width and height are kept: (10,10,310,210) becomes (0,0,300,200). The frame is its own
// parent frame even before open.
CFrame::CFrame(const CRect& size_, VSTGUIEditorInterface* editor_)
    : CViewContainer(CRect(0., 0., size_.getWidth(), size_.getHeight())), editor(editor_)
{
    setParentFrame(this);
}

CFrame::~CFrame() noexcept = default;

// An open frame detaches its views while it is still whole, before the container's own teardown.
void CFrame::beforeDelete()
{
    if (isAttached())
    {
        removeAll(true);
        removed(this);
    }
    CViewContainer::beforeDelete();
}

// A second open returns false without touching the platform. With null no timer service is
// registered, and invalid() has nowhere to go.
bool CFrame::open(IPlatformFrame* platformFrame)
{
    if (isAttached())
        return false;
    platform = platformFrame;
    if (platform)
    {
        registeredTimerService = platform->getTimerService();
        addTimerService(registeredTimerService);
    }
    attached(this);
    invalid();
    return true;
}

// The focus is cleared while views are still attached, so the old view gets looseFocus first.
// forget drops the caller's reference, so the caller's pointer may be the last one.
void CFrame::close()
{
    if (focusView)
        setFocusView(nullptr);
    inactiveFocusView = nullptr;
    setMouseDownView(nullptr);
    removeAll(true);
    removed(this);
    // The editor may go once its frame is closed, while an event still holds the frame.
    editor = nullptr;
    viewObserver = nullptr;
    forget();
}

void CFrame::beginEdit(int32_t index)
{
    if (editor)
        editor->beginEdit(index);
}

void CFrame::endEdit(int32_t index)
{
    if (editor)
        editor->endEdit(index);
}

// Negative sizes are rejected; zero is accepted.
bool CFrame::setSize(CCoord width, CCoord height)
{
    if (width < 0. || height < 0.)
        return false;
    setViewSize(CRect(0., 0., width, height));
    return true;
}

void CFrame::setViewSize(const CRect& rect, bool doInvalid)
{
    // The origin is always forced to 0,0: (5,5,105,55) becomes (0,0,100,50). An unchanged size
    // returns before the platform is told.
    const CRect newSize(0., 0., rect.getWidth(), rect.getHeight());
    if (newSize == getViewSize())
        return;
    CViewContainer::setViewSize(newSize, doInvalid);
    if (platform)
        platform->setSize(newSize);
}

bool CFrame::attached(CView* /*parent*/)
{
    if (isAttached())
        return false;
    setParentView(nullptr);
    setParentFrame(this);
    setAttached(true);
    // Children are attached only after the flag is set, so during their attached calls the frame
    // reports itself as attached.
    forEachChild([this](CView* child) { child->attached(this); });
    return true;
}

bool CFrame::removed(CView* /*parent*/)
{
    if (!isAttached())
        return false;
    // The drag is ended before the children go. The timer service is unregistered only when a
    // platform was set.
    setMouseDownView(nullptr);
    forEachChild([this](CView* child) { child->removed(this); });
    setAttached(false);
    setParentFrame(this);
    mouseOverView = nullptr;
    if (platform)
    {
        removeTimerService(registeredTimerService);
        registeredTimerService = nullptr;
        platform = nullptr;
    }
    return true;
}

void CFrame::onViewAdded(CView* view)
{
    if (viewObserver)
        viewObserver->onViewAdded(this, view);
}

// A leaving view is dropped from every pointer the frame keeps, so none dangles after it is
// removed.
void CFrame::onViewRemoved(CView* view)
{
    if (focusView == view)
        setFocusView(nullptr);
    if (inactiveFocusView == view)
        inactiveFocusView = nullptr;
    if (mouseOverView == view)
        mouseOverView = nullptr;
    if (viewObserver)
        viewObserver->onViewRemoved(this, view);
}

void CFrame::setFocusView(CView* view)
{
    // A view that is unattached or belongs to another frame is ignored silently; null clears the
    // focus.
    if (view && (!view->isAttached() || view->getFrame() != this))
        return;
    // A focus chosen while the window is inactive (a press or Tab between the focus going away
    // and coming back) replaces the view put aside at the deactivation.
    inactiveFocusView = nullptr;
    if (view == focusView)
        return;
    // Invalidating before and after the change repaints both the old and the new focus ring.
    invalidateFocus();
    CView* old = focusView;
    focusView = view;
    if (old)
        old->looseFocus();
    // The old view's looseFocus can itself change the focus. takeFocus goes to the view only if it
    // is still the focus.
    if (focusView && focusView == view)
    {
        focusView->takeFocus();
        if (platform)
            platform->takeFocus();
    }
    invalidateFocus();
}

bool CFrame::advanceNextFocusView(CView* oldFocus, bool reverse)
{
    return CViewContainer::advanceNextFocusView(oldFocus, reverse);
}

// The focus ring is repainted where it was and where it will be.
template <typename T>
void CFrame::changeFocusSetting(T& field, const T& value)
{
    if (field != value)
    {
        invalidateFocus();
        field = value;
        invalidateFocus();
    }
}

void CFrame::setFocusDrawingEnabled(bool state)
{
    changeFocusSetting(focusDrawing, state);
}

void CFrame::setFocusColor(const CColor& color)
{
    changeFocusSetting(focusColor, color);
}

void CFrame::setFocusWidth(CCoord width)
{
    changeFocusSetting(focusWidth, width);
}

void CFrame::invalidateFocus()
{
    if (!focusDrawing || !focusView)
        return;
    CRect r = focusView->getVisibleViewSize();
    // The area grows by focusWidth + 1 (3 with the default width). Its top-left is then mapped
    // through the parent into frame coordinates.
    r.extend(focusWidth + 1., focusWidth + 1.);
    CPoint topLeft = r.getTopLeft();
    if (CView* parent = focusView->getParentView())
        parent->localToFrame(topLeft);
    invalidRect(r.moveTo(topLeft));
}

void CFrame::drawFocus(CDrawContext* context)
{
    // Only views that implement IFocusDrawing get a ring. Their path is in the parent's
    // coordinates, hence the translation by the parent's frame origin.
    auto* focusDrawingView = dynamic_cast<IFocusDrawing*>(focusView);
    if (!focusDrawing || !focusDrawingView)
        return;
    auto path = owned(context->createGraphicsPath());
    if (!path || !focusDrawingView->getFocusPath(*path) || path->isEmpty())
        return;
    CPoint origin;
    if (CView* parent = focusView->getParentView())
        parent->localToFrame(origin);
    CDrawContext::Transform t(*context, CGraphicsTransform().translate(origin.x, origin.y));
    context->setFillColor(focusColor);
    context->setDrawMode(kAntiAliasing);
    // An even-odd fill lets nested outlines in the path form a ring. The colour and mode are not
    // restored here, because drawRect wraps this call in save and restore.
    context->drawGraphicsPath(path, CDrawContext::kPathFilledEvenOdd);
}

void CFrame::drawRect(CDrawContext* context, const CRect& updateRect)
{
    CViewContainer::drawRect(context, updateRect);
    context->saveGlobalState();
    CRect clip(updateRect);
    // The ring is clipped to the update area within the frame.
    clip.bound(getViewSize());
    context->setClipRect(clip);
    drawFocus(context);
    context->restoreGlobalState();
}

void CFrame::platformDrawRect(CDrawContext* context, const CRect& rect)
{
    if (!context)
        return;
    // A null context is ignored. Saving and restoring hands the caller back the context state it
    // passed in.
    context->saveGlobalState();
    drawRect(context, rect);
    context->restoreGlobalState();
}

void CFrame::invalidRect(const CRect& rect)
{
    if (!isAttached() || !isVisible() || !platform)
        return;
    CRect r(rect);
    // Reversed corners are normalised and then clipped to the frame: (50,50,-10,20) becomes
    // (-10,20,50,50), then (0,20,50,50). An empty result is dropped.
    r.normalize();
    r.bound(getViewSize());
    if (!r.isEmpty())
        platform->invalidRect(r);
}

void CFrame::invalid()
{
    // The whole frame is queued for repaint, so the dirty flag is cleared.
    setDirty(false);
    invalidRect(getViewSize());
}

void CFrame::updateMouseOverView(const CPoint& where, const CButtonState& buttons)
{
    CView* view = getViewAt(where, GetViewOptions().deep().mouseEnabled());
    if (view == mouseOverView)
        return;
    // mouseOverView is cleared before onMouseExited, and the shared pointer keeps the view alive
    // through the callback. Exit always comes before enter, with points in each view's own
    // coordinates.
    if (SharedPointer<CView> old = mouseOverView)
    {
        mouseOverView = nullptr;
        CPoint p(where);
        old->frameToLocal(p);
        old->onMouseExited(p, buttons);
    }
    mouseOverView = view;
    if (SharedPointer<CView> entered = view)
    {
        CPoint p(where);
        entered->frameToLocal(p);
        entered->onMouseEntered(p, buttons);
    }
}

CMouseEventResult CFrame::platformOnMouseDown(CPoint& where, const CButtonState& buttons)
{
    SharedPointer<CFrame> guard(this);
    mouseLocation = where;
    mouseButtons = buttons;
    // A leftover mouse-down view is cleared before the new press is routed.
    setMouseDownView(nullptr);
    updateMouseOverView(where, buttons);
    return onMouseDown(where, buttons);
}

CMouseEventResult CFrame::platformOnMouseMoved(CPoint& where, const CButtonState& buttons)
{
    SharedPointer<CFrame> guard(this);
    mouseLocation = where;
    mouseButtons = buttons;
    // While a view holds the press, moves go only to it and the mouse-over view is not updated.
    if (getMouseDownView())
        return onMouseMoved(where, buttons);
    updateMouseOverView(where, buttons);
    return kMouseEventNotHandled;
}

CMouseEventResult CFrame::platformOnMouseUp(CPoint& where, const CButtonState& buttons)
{
    SharedPointer<CFrame> guard(this);
    mouseLocation = where;
    mouseButtons = buttons;
    const CMouseEventResult result = onMouseUp(where, buttons);
    // After the release the mouse-over view is worked out again with no buttons down.
    updateMouseOverView(where, 0);
    return result;
}

CMouseEventResult CFrame::platformOnMouseExited(CPoint& where, const CButtonState& buttons)
{
    SharedPointer<CFrame> guard(this);
    mouseLocation = where;
    // The pointer has left the frame, so whichever view it was over is told it exited. The result
    // is always handled.
    if (SharedPointer<CView> old = mouseOverView)
    {
        mouseOverView = nullptr;
        CPoint p(where);
        old->frameToLocal(p);
        old->onMouseExited(p, buttons);
    }
    return kMouseEventHandled;
}

CMouseEventResult CFrame::platformOnMouseCancel()
{
    SharedPointer<CFrame> guard(this);
    return onMouseCancel();
}

bool CFrame::platformOnMouseWheel(const CPoint& where, const CMouseWheelAxis& axis,
                                  const float& distance, const CButtonState& buttons)
{
    SharedPointer<CFrame> guard(this);
    mouseLocation = where;
    // While a drag is in progress the wheel is not delivered.
    if (getMouseDownView())
        return false;
    return onWheel(where, axis, distance, buttons);
}

bool CFrame::dispatchKey(VstKeyCode& keyCode, bool down)
{
    // Each view is held while it is asked; once the frame was closed during a call (the host
    // closed the editor inside an edit) no other view is asked.
    for (SharedPointer<CView> v = focusView; v && v != this && isAttached(); v = v->getParentView())
    {
        // Only a result of exactly 1 counts as taken. Views that are not mouse-enabled are
        // skipped, but their parents are still asked.
        if (v->getMouseEnabled() && (down ? v->onKeyDown(keyCode) : v->onKeyUp(keyCode)) == 1)
            return true;
    }
    return false;
}

bool CFrame::platformOnKeyDown(VstKeyCode& keyCode)
{
    SharedPointer<CFrame> guard(this);
    if (dispatchKey(keyCode, true))
        return true;
    // A close during dispatch stops the Tab handling.
    if (!isAttached())
        return false;
    // Tab moves the focus forward and Shift+Tab moves it backward. Any other modifier leaves the
    // key untaken.
    if (keyCode.virt == VKEY_TAB && (keyCode.modifier == 0 || keyCode.modifier == MODIFIER_SHIFT))
        return advanceNextFocusView(focusView, keyCode.modifier == MODIFIER_SHIFT);
    return false;
}

bool CFrame::platformOnKeyUp(VstKeyCode& keyCode)
{
    SharedPointer<CFrame> guard(this);
    return dispatchKey(keyCode, false);
}

void CFrame::platformOnActivate(bool state)
{
    if (state)
    {
        if (CView* view = inactiveFocusView)
        {
            // Clearing the stored view first matters, because setFocusView would clear it anyway.
            inactiveFocusView = nullptr;
            setFocusView(view);
        }
    }
    else if (focusView)
    {
        CView* view = focusView;
        // The view is stored only after setFocusView(nullptr), since that call clears
        // inactiveFocusView.
        setFocusView(nullptr);
        inactiveFocusView = view;
    }
}

} // namespace VSTGUI
