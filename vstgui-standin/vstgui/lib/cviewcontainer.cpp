/*
 * Holds an ordered list of child views, owns one reference to each, and routes drawing, mouse,
 * wheel, focus and attachment through them. A child's size is in the container's own coordinates,
 * so every call into the children first shifts the point or rectangle by the container's top-left.
 * A press picks the child that then gets the moves and the release through mouseDownView;
 * removing, detaching or cancelling clears it. Drawing clips to the update area, paints the
 * background in parent coordinates, then draws the children under a translation, bottom first.
 */
#include "vstgui/lib/cviewcontainer.h"

#include "vstgui/lib/cbitmap.h"
#include "vstgui/lib/cdrawcontext.h"
#include "vstgui/lib/cframe.h"
#include "vstgui/lib/controls/ccontrol.h"
#include "vstgui/lib/controls/icontrollistener.h"

#include <algorithm>

namespace VSTGUI {

CViewContainer::CViewContainer(const CRect& size_) : CView(size_) {}

// mouseDownView is not copied; a child whose newCopy does not give a CView is left out of the
// copy.
CViewContainer::CViewContainer(const CViewContainer& container)
    : CView(container), backgroundColor(container.backgroundColor),
      backgroundColorDrawStyle(container.backgroundColorDrawStyle),
      backgroundOffset(container.backgroundOffset)
{
    for (const auto& child : container.children)
    {
        if (auto* copy = dynamic_cast<CView*>(child->newCopy()))
            addView(copy);
    }
}

CViewContainer::~CViewContainer() noexcept = default;

void CViewContainer::beforeDelete()
{
    // Children are released before the base class tears the view down, so each child detaches
    // while this container still exists as its parent.
    removeAll(true);
    CView::beforeDelete();
}

bool CViewContainer::addView(CView* view, CView* pBefore)
{
    // Null, a view that already has a parent, and the container itself are refused; the caller
    // keeps its reference in those cases.
    if (!view || view->getParentView() || view == this)
        return false;
    // When pBefore is null or not a child, the iterator stays at end and the view goes on top.
    auto it = children.end();
    if (pBefore)
        it = std::find_if(children.begin(), children.end(),
                          [&](const auto& c) { return c.get() == pBefore; });
    children.insert(it, owned(view));
    view->setParentView(this);
    // A view added to a detached container is attached later, when attached runs for the whole
    // container.
    if (isAttached())
    {
        view->attached(this);
        view->invalid();
    }
    return true;
}

bool CViewContainer::removeView(CView* view, bool withForget)
{
    auto it = std::find_if(children.begin(), children.end(),
                           [&](const auto& c) { return c.get() == view; });
    if (it == children.end())
        return false;
    SharedPointer<CView> child = *it; // keeps it alive until the end of this call
    // Without this, a later move or release would reach a view that is no longer a child.
    if (mouseDownView == view)
        mouseDownView = nullptr;
    // The child's area is invalidated while it still has this container as parent, so the area it
    // covered is repainted.
    if (isAttached())
        view->invalid();
    children.erase(it);
    if (view->isAttached())
        view->removed(this);
    view->setParentView(nullptr);
    if (!withForget)
        view->remember(); // the caller gets the container's reference
    return true;
}

bool CViewContainer::removeAll(bool withForget)
{
    // Each pass removes the current front child, which is always found, so the loop ends once the
    // list is empty.
    while (!children.empty())
        removeView(children.front().get(), withForget);
    return true;
}

bool CViewContainer::changeViewZOrder(CView* view, uint32_t newIndex)
{
    auto it = std::find_if(children.begin(), children.end(),
                           [&](const auto& c) { return c.get() == view; });
    // newIndex counts from the bottom and must name an existing slot: with three children, 2 puts
    // the view on top and 3 is refused.
    if (it == children.end() || newIndex >= children.size())
        return false;
    SharedPointer<CView> child = *it;
    children.erase(it);
    children.insert(children.begin() + newIndex, child);
    invalidRect(view->getViewSize());
    return true;
}

bool CViewContainer::isChild(CView* view, bool deep) const
{
    for (const auto& child : children)
    {
        if (child.get() == view)
            return true;
        // With deep, nested containers are searched too, depth first, in z-order.
        if (deep)
            if (auto* container = child->asViewContainer();
                container && container->isChild(view, true))
                return true;
    }
    return false;
}

CView* CViewContainer::getView(uint32_t index) const
{
    return index < children.size() ? children[index].get() : nullptr;
}

CView* CViewContainer::getViewAt(const CPoint& where, const GetViewOptions& options) const
{
    // Walks from the top child down, so the first match is the one drawn on top.
    for (auto it = children.rbegin(); it != children.rend(); ++it)
    {
        CView* child = it->get();
        if (!options.getIncludeInvisible() && !child->isVisible())
            continue;
        if (options.getMouseEnabled() && !child->getMouseEnabled())
            continue;
        if (!child->getMouseableArea().pointInside(where))
            continue;
        if (options.getDeep())
        {
            if (auto* container = child->asViewContainer())
            {
                // The point moves into the child's coordinates: (30, 40) over a child at left 10,
                // top 20 becomes (20, 20).
                CPoint local(where);
                local.offset(-child->getViewSize().left, -child->getViewSize().top);
                if (CView* inner = container->getViewAt(local, options))
                    return inner;
                // An empty nested container is skipped unless containers themselves may be
                // answered, in which case it is returned itself.
                if (!options.getIncludeViewContainer())
                    continue;
            }
        }
        else if (child->asViewContainer() && !options.getIncludeViewContainer())
            continue;
        return child;
    }
    return nullptr;
}

void CViewContainer::setBackgroundColor(const CColor& color)
{
    setDirtyProperty(backgroundColor, color);
}

void CViewContainer::setBackgroundColorDrawStyle(CDrawStyle style)
{
    setDirtyProperty(backgroundColorDrawStyle, style);
}

void CViewContainer::setBackgroundOffset(const CPoint& offset)
{
    backgroundOffset = offset;
}

void CViewContainer::drawBackgroundRect(CDrawContext* context, const CRect& /*updateRect*/)
{
    // A bitmap wins over the colour; a transparent container without a bitmap paints nothing.
    if (CBitmap* bitmap = getDrawBackground())
        bitmap->draw(context, getViewSize(), backgroundOffset);
    else if (!getTransparency())
    {
        context->setFillColor(backgroundColor);
        context->setFrameColor(backgroundColor);
        context->setLineWidth(1.);
        context->setLineStyle(kLineSolid);
        context->setDrawMode(kAliasing);
        context->drawRect(getViewSize(), backgroundColorDrawStyle);
    }
}

void CViewContainer::draw(CDrawContext* context)
{
    drawRect(context, getViewSize());
}

void CViewContainer::drawRect(CDrawContext* context, const CRect& updateRect)
{
    // The area drawn is the update rectangle cut to the current clip and to the container's size,
    // all in parent coordinates.
    CRect oldClip;
    context->getClipRect(oldClip);
    CRect area(updateRect);
    area.bound(oldClip);
    area.bound(getViewSize());
    if (!area.isEmpty())
    {
        context->setClipRect(area);
        context->saveGlobalState();
        drawBackgroundRect(context, area);
        context->restoreGlobalState();
        {
            const CRect& own = getViewSize();
            // The translation lets children draw in container coordinates: at left 10, top 20, an
            // update area (15, 25, 50, 60) reaches them as (5, 5, 40, 40).
            CDrawContext::Transform t(*context, CGraphicsTransform().translate(own.left, own.top));
            drawChildren(context, CRect(area).offset(-own.left, -own.top));
        }
        context->setClipRect(oldClip);
    }
    // The container counts as clean afterwards even when nothing fell inside the clip.
    setDirty(false);
}

void CViewContainer::drawChildren(CDrawContext* context, const CRect& updateRect)
{
    for (size_t i = 0; i < children.size(); ++i)
    {
        // Holding a reference keeps the child alive if its drawing removes it; the size is reread
        // every pass.
        SharedPointer<CView> child = children[i];
        if (!child->isVisible() || !child->checkUpdate(updateRect))
            continue;
        CRect childArea(child->getViewSize());
        childArea.bound(updateRect);
        if (childArea.isEmpty())
            continue;
        context->saveGlobalState();
        context->setClipRect(childArea);
        // A child's alpha multiplies the current global alpha, so nested translucent views fade
        // together.
        if (child->getAlphaValue() != 1.f)
            context->setGlobalAlpha(context->getGlobalAlpha() * child->getAlphaValue());
        child->drawRect(context, childArea);
        context->restoreGlobalState();
    }
}

CMouseEventResult CViewContainer::onMouseDown(CPoint& where, const CButtonState& buttons)
{
    CPoint local(where);
    local.offset(-getViewSize().left, -getViewSize().top);
    // The copy keeps every child alive and the walk valid when a handler adds or removes children.
    const auto snapshot = children;
    for (auto it = snapshot.rbegin(); it != snapshot.rend(); ++it)
    {
        CView* child = it->get();
        if (!child->isVisible() || !child->getMouseEnabled() || !child->hitTest(local, buttons))
            continue;
        if (auto* control = dynamic_cast<CControl*>(child))
        {
            // Any modifier key or the right button makes the press a modifier click.
            constexpr int32_t kModifierClick = kAlt | kShift | kControl | kApple | kRButton;
            if (control->getListener() && (buttons & kModifierClick) &&
                control->getListener()->controlModifierClicked(control, buttons) != 0)
                return kMouseDownEventHandledButDontNeedMovedOrUpEvents;
        }
        CPoint childWhere(local);
        const CMouseEventResult result = child->onMouseDown(childWhere, buttons);
        if (result != kMouseEventNotHandled && result != kMouseEventNotImplemented)
        {
            // Only a plain handled press that leaves the child still in the list makes it the
            // receiver of moves and the release.
            if (result == kMouseEventHandled && isChild(child))
                mouseDownView = child;
            if (child->wantsFocus() && child->isAttached())
                if (CFrame* frame = getFrame())
                    frame->setFocusView(child);
            return result;
        }
        // An opaque child under the point ends the search even when it did not handle the press.
        if (!child->getTransparency())
            return kMouseEventNotHandled;
    }
    return kMouseEventNotHandled;
}

CMouseEventResult CViewContainer::onMouseMoved(CPoint& where, const CButtonState& buttons)
{
    if (!mouseDownView)
        return kMouseEventNotHandled;
    SharedPointer<CView> view(mouseDownView);
    CPoint local(where);
    local.offset(-getViewSize().left, -getViewSize().top);
    const CMouseEventResult result = view->onMouseMoved(local, buttons);
    // Any answer other than handled ends the tracking; later moves and the release are then not
    // handled here.
    if (result != kMouseEventHandled)
        mouseDownView = nullptr;
    return result;
}

CMouseEventResult CViewContainer::onMouseUp(CPoint& where, const CButtonState& buttons)
{
    if (!mouseDownView)
        return kMouseEventNotHandled;
    SharedPointer<CView> view(mouseDownView);
    // Cleared before the call, so a press started inside the release handler is not wiped out
    // afterwards.
    mouseDownView = nullptr;
    CPoint local(where);
    local.offset(-getViewSize().left, -getViewSize().top);
    return view->onMouseUp(local, buttons);
}

CMouseEventResult CViewContainer::onMouseCancel()
{
    if (!mouseDownView)
        return kMouseEventNotHandled;
    SharedPointer<CView> view(mouseDownView);
    mouseDownView = nullptr;
    return view->onMouseCancel();
}

bool CViewContainer::onWheel(const CPoint& where, const CMouseWheelAxis& axis,
                             const float& distance, const CButtonState& buttons)
{
    CPoint local(where);
    local.offset(-getViewSize().left, -getViewSize().top);
    const auto snapshot = children;
    for (auto it = snapshot.rbegin(); it != snapshot.rend(); ++it)
    {
        CView* child = it->get();
        if (!child->isVisible() || !child->getMouseEnabled() ||
            !child->getMouseableArea().pointInside(local))
            continue;
        if (child->onWheel(local, axis, distance, buttons))
            return true;
        // As with presses, an opaque child under the point stops the wheel event from reaching
        // lower children.
        if (!child->getTransparency())
            return false;
    }
    return false;
}

void CViewContainer::invalidRect(const CRect& rect)
{
    CRect r(rect);
    // The rectangle goes into parent coordinates and is cut to the container's own area; an empty
    // result asks for nothing.
    r.offset(getViewSize().left, getViewSize().top);
    r.bound(getViewSize());
    if (!r.isEmpty())
        CView::invalidRect(r);
}

void CViewContainer::invalid()
{
    setDirty(false);
    // A rectangle from the origin covers the whole container in its own coordinates.
    invalidRect(CRect(0., 0., getViewSize().getWidth(), getViewSize().getHeight()));
}

bool CViewContainer::attached(CView* parent)
{
    if (!CView::attached(parent))
        return false;
    for (const auto& child : std::vector<SharedPointer<CView>>(children))
        child->attached(this);
    return true;
}

bool CViewContainer::removed(CView* parent)
{
    if (!isAttached())
        return false;
    // Tracking ends before the children detach, so no detached view keeps receiving mouse events.
    mouseDownView = nullptr;
    for (const auto& child : std::vector<SharedPointer<CView>>(children))
        child->removed(this);
    return CView::removed(parent);
}

CPoint& CViewContainer::frameToLocal(CPoint& point) const
{
    // The parents' offsets are removed first, from the top down, then this container's own.
    if (CView* parent = getParentView())
        parent->frameToLocal(point);
    return point.offset(-getViewSize().left, -getViewSize().top);
}

CPoint& CViewContainer::localToFrame(CPoint& point) const
{
    point.offset(getViewSize().left, getViewSize().top);
    if (CView* parent = getParentView())
        parent->localToFrame(point);
    return point;
}

void CViewContainer::collectFocusViews(std::vector<CView*>& views) const
{
    for (const auto& child : children)
    {
        // A hidden or mouse-disabled child is skipped together with everything inside it.
        if (!child->isVisible() || !child->getMouseEnabled())
            continue;
        if (child->wantsFocus())
            views.push_back(child.get());
        if (auto* container = child->asViewContainer())
            container->collectFocusViews(views);
    }
}

bool CViewContainer::advanceNextFocusView(CView* oldFocus, bool reverse)
{
    CFrame* frame = getFrame();
    if (!frame)
        return false;
    std::vector<CView*> views;
    collectFocusViews(views);
    if (views.empty())
        return false;
    auto it = std::find(views.begin(), views.end(), oldFocus);
    size_t next;
    // Without a known old focus, forward starts at the first view and reverse at the last.
    if (it == views.end())
        next = reverse ? views.size() - 1 : 0;
    else
    {
        const size_t index = static_cast<size_t>(it - views.begin());
        // The index wraps: with three views, forward from index 2 gives 0 and reverse from 0 gives
        // 2.
        next = reverse ? (index + views.size() - 1) % views.size() : (index + 1) % views.size();
    }
    frame->setFocusView(views[next]);
    return true;
}

} // namespace VSTGUI
