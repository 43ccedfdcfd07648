/*
 * Implements the base view: reference-held background bitmaps, repaint requests passed to the
 * parent, mouse and key defaults that decline every event, size changes announced to view
 * listeners, attach and remove bookkeeping, and byte-block attributes keyed by id. One attribute
 * carries a sub-controller, which the view deletes when it is torn down.
 */
#include "vstgui/lib/cview.h"

#include "vstgui/lib/cbitmap.h"
#include "vstgui/lib/cframe.h"
#include "vstgui/lib/iviewlistener.h"
#include "vstgui/uidescription/icontroller.h"

#include <algorithm>
#include <cstring>

namespace VSTGUI {

// Shared by every view; setDirty reads it on each call to choose between invalidating at once and
// only storing the mark.
bool CView::kDirtyCallAlwaysOnMainThread = true;

namespace {

// Keeps one reference per filled slot: the incoming bitmap gains one, the outgoing one loses one,
// and null empties the slot; passing the bitmap already held changes nothing.
void setBitmap(CBitmap*& slot, CBitmap* bitmap)
{
    if (slot == bitmap)
        return;
    if (bitmap)
        bitmap->remember();
    if (slot)
        slot->forget();
    slot = bitmap;
}

} // namespace

CView::CView(const CRect& size_) : size(size_), mouseableArea(size_) {}

CView::CView(const CView& view)
    : CBaseObject(view), size(view.size), mouseableArea(view.mouseableArea),
      mouseableAreaSet(view.mouseableAreaSet), mouseEnabled(view.mouseEnabled),
      transparent(view.transparent), visible(view.visible), focusWanted(view.focusWanted),
      alphaValue(view.alphaValue)
{
    setBitmap(background, view.background);
    setBitmap(disabledBackground, view.disabledBackground);
    // The sub-controller attribute is left out because the view owns that controller and deletes
    // it; copying the pointer would let two views delete one controller.
    for (const auto& a : view.attributes)
        if (a.first != kCViewControllerAttribute)
            attributes.push_back(a);
}

CView::~CView() noexcept
{
    // beforeDelete has released everything for a view that ends by its last forget; this covers
    // a view deleted otherwise.
    setBitmap(background, nullptr);
    setBitmap(disabledBackground, nullptr);
}

void CView::beforeDelete()
{
    // Listeners hear viewWillDelete before the backgrounds and the sub-controller are released, so
    // they can still inspect the view.
    viewListeners.forEach([this](IViewListener* l) { l->viewWillDelete(this); });
    setBitmap(background, nullptr);
    setBitmap(disabledBackground, nullptr);
    deleteViewController(this);
}

void CView::draw(CDrawContext* context)
{
    if (CBitmap* bitmap = getDrawBackground())
        bitmap->draw(context, getViewSize());
    setDirty(false);
}

void CView::drawRect(CDrawContext* context, const CRect& /*updateRect*/)
{
    draw(context);
}

void CView::setDirty(bool val)
{
    // In this mode true becomes an immediate invalidRect of the whole view and the stored mark
    // stays false, so isDirty reports false here.
    if (kDirtyCallAlwaysOnMainThread)
    {
        if (val)
            invalidRect(getViewSize());
        dirty = false;
    }
    else
        dirty = val;
}

void CView::invalidRect(const CRect& rect)
{
    // Nothing is requested while detached, hidden or without a parent; otherwise the rect goes to
    // the parent unchanged.
    if (isAttached() && visible && parentView)
        parentView->invalidRect(rect);
}

void CView::invalid()
{
    setDirty(false);
    invalidRect(getViewSize());
}

void CView::setVisible(bool state)
{
    if (visible == state)
        return;
    // Invalidates while still visible before hiding, and after becoming visible when showing,
    // because invalidRect does nothing for a hidden view; either way the area is repainted.
    if (!state)
        invalid();
    visible = state;
    if (state)
        invalid();
}

CMouseEventResult CView::onMouseDown(CPoint&, const CButtonState&)
{
    return kMouseEventNotImplemented;
}

CMouseEventResult CView::onMouseUp(CPoint&, const CButtonState&)
{
    return kMouseEventNotImplemented;
}

CMouseEventResult CView::onMouseMoved(CPoint&, const CButtonState&)
{
    return kMouseEventNotImplemented;
}

CMouseEventResult CView::onMouseCancel()
{
    return kMouseEventNotImplemented;
}

CMouseEventResult CView::onMouseEntered(CPoint&, const CButtonState&)
{
    return kMouseEventNotImplemented;
}

CMouseEventResult CView::onMouseExited(CPoint&, const CButtonState&)
{
    return kMouseEventNotImplemented;
}

bool CView::onWheel(const CPoint&, const CMouseWheelAxis&, const float&, const CButtonState&)
{
    return false;
}

void CView::setMouseEnabled(bool enable)
{
    // Only a disabled background changes the look with this flag, so only then is a repaint
    // needed.
    if (mouseEnabled != enable)
    {
        mouseEnabled = enable;
        if (disabledBackground)
            invalid();
    }
}

void CView::setMouseableArea(const CRect& rect)
{
    mouseableArea = rect;
    mouseableAreaSet = true;
}

bool CView::hitTest(const CPoint& where, const CButtonState&)
{
    // Tests against the mouseable area in parent coordinates, so where must be in the parent's
    // system too; points on the right and bottom edges miss.
    return getMouseableArea().pointInside(where);
}

int32_t CView::onKeyDown(VstKeyCode&)
{
    return -1;
}

int32_t CView::onKeyUp(VstKeyCode&)
{
    return -1;
}

void CView::looseFocus()
{
    viewListeners.forEach([this](IViewListener* l) { l->viewLostFocus(this); });
}

void CView::takeFocus()
{
    viewListeners.forEach([this](IViewListener* l) { l->viewTookFocus(this); });
}

void CView::setWantsFocus(bool state)
{
    focusWanted = state;
}

void CView::setViewSize(const CRect& rect, bool doInvalid)
{
    // An equal rect returns before the listeners are called, so they hear only real changes.
    if (rect == size)
        return;
    const CRect oldSize = size;
    // Invalidating before and after the store repaints both the area left and the area newly
    // covered, e.g. moving (0,0,10,10) to (20,0,30,10) repaints both squares.
    if (doInvalid)
        invalid();
    size = rect;
    if (doInvalid)
        invalid();
    viewListeners.forEach([&](IViewListener* l) { l->viewSizeChanged(this, oldSize); });
}

CRect CView::getVisibleViewSize() const
{
    // Cut by each parent's own area, moving outwards one coordinate system at a time.
    CRect visibleSize = size;
    CPoint total;
    for (const CView* parent = parentView; parent; parent = parent->getParentView())
    {
        const CRect& parentSize = parent->getViewSize();
        // Each parent's own area, in its local coordinates, starts at 0,0; e.g. a view (5,5,50,50)
        // in a 40x40 parent is cut to (5,5,40,40).
        visibleSize.bound(CRect(0., 0., parentSize.getWidth(), parentSize.getHeight()));
        // Shifts into the next parent's coordinates before the next cut; total keeps the sum so
        // the result can be shifted back at the end.
        visibleSize.offset(parentSize.left, parentSize.top);
        total.offset(parentSize.left, parentSize.top);
    }
    return visibleSize.offset(-total.x, -total.y);
}

CPoint& CView::frameToLocal(CPoint& point) const
{
    return parentView ? parentView->frameToLocal(point) : point;
}

CPoint& CView::localToFrame(CPoint& point) const
{
    return parentView ? parentView->localToFrame(point) : point;
}

bool CView::attached(CView* parent)
{
    if (attachedToParent || !parent)
        return false;
    parentView = parent;
    parentFrame = parent->getFrame();
    attachedToParent = true;
    viewListeners.forEach([this](IViewListener* l) { l->viewAttached(this); });
    if (parentFrame)
        parentFrame->onViewAdded(this);
    return true;
}

bool CView::removed(CView* /*parent*/)
{
    if (!attachedToParent)
        return false;
    viewListeners.forEach([this](IViewListener* l) { l->viewRemoved(this); });
    // The this check keeps a frame from reporting its own removal to itself.
    if (parentFrame && parentFrame != this)
        parentFrame->onViewRemoved(this);
    parentFrame = nullptr;
    attachedToParent = false;
    return true;
}

VSTGUIEditorInterface* CView::getEditor() const
{
    return parentFrame ? parentFrame->getEditor() : nullptr;
}

void CView::setBackground(CBitmap* bitmap)
{
    if (bitmap == background)
        return;
    setBitmap(background, bitmap);
    setDirty(true);
}

void CView::setDisabledBackground(CBitmap* bitmap)
{
    if (bitmap == disabledBackground)
        return;
    setBitmap(disabledBackground, bitmap);
    setDirty(true);
}

CBitmap* CView::getDrawBackground() const
{
    if (disabledBackground && !mouseEnabled)
        return disabledBackground;
    return background;
}

void CView::setTransparency(bool val)
{
    setDirtyProperty(transparent, val);
}

void CView::setAlphaValue(float alpha)
{
    setDirtyProperty(alphaValue, alpha);
}

bool CView::getAttributeSize(CViewAttributeID id, uint32_t& outSize) const
{
    for (const auto& a : attributes)
        if (a.first == id)
        {
            outSize = static_cast<uint32_t>(a.second.size());
            return true;
        }
    return false;
}

bool CView::getAttribute(CViewAttributeID id, uint32_t inSize, void* outData,
                         uint32_t& outSize) const
{
    for (const auto& a : attributes)
        if (a.first == id)
        {
            // A buffer smaller than the stored block fails without copying, and outSize is then
            // left untouched.
            if (inSize < a.second.size())
                return false;
            outSize = static_cast<uint32_t>(a.second.size());
            if (outSize > 0)
                std::memcpy(outData, a.second.data(), outSize);
            return true;
        }
    return false;
}

bool CView::setAttribute(CViewAttributeID id, uint32_t inSize, const void* inData)
{
    // Rejects a non-zero size without data; a zero size stores an empty block under id.
    if (inSize > 0 && !inData)
        return false;
    std::vector<uint8_t> data(inSize);
    if (inSize > 0)
        std::memcpy(data.data(), inData, inSize);
    // An existing id is overwritten in place, keeping one entry per id and its position in the
    // list.
    for (auto& a : attributes)
        if (a.first == id)
        {
            a.second = std::move(data);
            return true;
        }
    attributes.emplace_back(id, std::move(data));
    return true;
}

bool CView::removeAttribute(CViewAttributeID id)
{
    auto it = std::find_if(attributes.begin(), attributes.end(),
                           [id](const auto& a) { return a.first == id; });
    if (it == attributes.end())
        return false;
    attributes.erase(it);
    return true;
}

void CView::registerViewListener(IViewListener* listener)
{
    // Null and duplicate listeners are ignored, so each listener is told once per event.
    if (listener && !viewListeners.contains(listener))
        viewListeners.add(listener);
}

void CView::unregisterViewListener(IViewListener* listener)
{
    viewListeners.remove(listener);
}

void deleteController(IController* controller)
{
    // Reference-counted controllers lose one reference instead of being deleted, since others may
    // still hold them.
    if (auto* reference = dynamic_cast<IReference*>(controller))
        reference->forget();
    else
        delete controller;
}

void deleteViewController(CView* view)
{
    IController* controller = getViewController(view);
    if (!controller)
        return;
    view->removeAttribute(kCViewControllerAttribute);
    deleteController(controller);
}

IController* getViewController(const CView* view, bool deep)
{
    // With deep the search climbs the parents and returns the nearest controller; without it only
    // this view is checked. A stored null pointer counts as no controller.
    for (; view; view = deep ? view->getParentView() : nullptr)
    {
        IController* controller = nullptr;
        if (view->getAttribute(kCViewControllerAttribute, controller) && controller)
            return controller;
    }
    return nullptr;
}

} // namespace VSTGUI
