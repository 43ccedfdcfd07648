#pragma once
// CViewContainer: a view holding child views. Children's sizes are in the container's own
// coordinates (origin at the container's top-left); later children lie on top.
//
// Mouse: a press goes to the topmost visible, mouse-enabled child whose mouseable area holds the
// point (translated into the container's coordinates); a child answering not handled lets the
// press pass to the children below only when it is transparent. The child that answers
// kMouseEventHandled becomes the mouse-down view and gets the moves and the release; a move
// answered with anything but kMouseEventHandled ends that. After a press a child that wants the
// focus takes it. With a modifier key or the right button held, a control's listener is first
// asked through controlModifierClicked, and a non-zero answer takes the press.

#include "vstgui/lib/ccolor.h"
#include "vstgui/lib/cdrawdefs.h"
#include "vstgui/lib/cview.h"

#include <vector>

namespace VSTGUI {

struct GetViewOptions
{
    enum
    {
        kNone = 0,
        kDeep = 1 << 0,
        kMouseEnabled = 1 << 1,
        kIncludeViewContainer = 1 << 2,
        kIncludeInvisible = 1 << 3
    };
    GetViewOptions& deep(bool state = true) { return set(kDeep, state); }
    GetViewOptions& mouseEnabled(bool state = true) { return set(kMouseEnabled, state); }
    GetViewOptions& includeViewContainer(bool state = true)
    {
        return set(kIncludeViewContainer, state);
    }
    GetViewOptions& includeInvisible(bool state = true) { return set(kIncludeInvisible, state); }
    bool getDeep() const { return flags & kDeep; }
    bool getMouseEnabled() const { return flags & kMouseEnabled; }
    bool getIncludeViewContainer() const { return flags & kIncludeViewContainer; }
    bool getIncludeInvisible() const { return flags & kIncludeInvisible; }

private:
    GetViewOptions& set(int32_t bit, bool state)
    {
        flags = state ? (flags | bit) : (flags & ~bit);
        return *this;
    }
    int32_t flags = kNone;
};

class CViewContainer : public CView
{
public:
    explicit CViewContainer(const CRect& size);
    // Copies the children too (each through its newCopy).
    CViewContainer(const CViewContainer& container);

    //--- children
    // Takes over the caller's reference on view; attaches it when the container is attached.
    // pBefore: insert below that child (null: on top). False when view already has a parent.
    virtual bool addView(CView* view, CView* pBefore = nullptr);
    // Detaches the child; withForget drops the container's reference (may delete it).
    virtual bool removeView(CView* view, bool withForget = true);
    virtual bool removeAll(bool withForget = true);
    virtual bool changeViewZOrder(CView* view, uint32_t newIndex);
    bool isChild(CView* view) const { return isChild(view, false); }
    virtual bool isChild(CView* view, bool deep) const;
    virtual bool hasChildren() const { return !children.empty(); }
    virtual uint32_t getNbViews() const { return static_cast<uint32_t>(children.size()); }
    virtual CView* getView(uint32_t index) const;
    // The topmost child at where (container coordinates; with deep, the innermost view).
    virtual CView* getViewAt(const CPoint& where,
                             const GetViewOptions& options = GetViewOptions()) const;
    template <typename F>
    void forEachChild(F&& f) const
    {
        const auto snapshot = children;
        for (const auto& child : snapshot)
            f(child.get());
    }

    //--- background
    virtual void setBackgroundColor(const CColor& color);
    CColor getBackgroundColor() const { return backgroundColor; }
    virtual void setBackgroundColorDrawStyle(CDrawStyle style);
    CDrawStyle getBackgroundColorDrawStyle() const { return backgroundColorDrawStyle; }
    virtual void setBackgroundOffset(const CPoint& offset);
    const CPoint& getBackgroundOffset() const { return backgroundOffset; }
    // The background bitmap, else (unless transparent) the background colour; parent
    // coordinates.
    virtual void drawBackgroundRect(CDrawContext* context, const CRect& updateRect);

    // Gives the focus to the next (or previous) focusable view after oldFocus, in tree order;
    // false when there is none.
    virtual bool advanceNextFocusView(CView* oldFocus, bool reverse = false);

    CView* getMouseDownView() const { return mouseDownView; }
    void setMouseDownView(CView* view) { mouseDownView = view; }

    //--- CView
    void draw(CDrawContext* context) override;
    void drawRect(CDrawContext* context, const CRect& updateRect) override;
    CMouseEventResult onMouseDown(CPoint& where, const CButtonState& buttons) override;
    CMouseEventResult onMouseUp(CPoint& where, const CButtonState& buttons) override;
    CMouseEventResult onMouseMoved(CPoint& where, const CButtonState& buttons) override;
    CMouseEventResult onMouseCancel() override;
    bool onWheel(const CPoint& where, const CMouseWheelAxis& axis, const float& distance,
                 const CButtonState& buttons) override;
    // rect is in the container's own coordinates (a child's size).
    void invalidRect(const CRect& rect) override;
    void invalid() override;
    bool attached(CView* parent) override;
    bool removed(CView* parent) override;
    CPoint& frameToLocal(CPoint& point) const override;
    CPoint& localToFrame(CPoint& point) const override;
    CBaseObject* newCopy() const override { return new CViewContainer(*this); }
    CViewContainer* asViewContainer() override { return this; }
    const CViewContainer* asViewContainer() const override { return this; }

protected:
    ~CViewContainer() noexcept override;
    // Removes and releases every child first, then does what a view does.
    void beforeDelete() override;
    // Draws the children meeting updateRect (container coordinates).
    void drawChildren(CDrawContext* context, const CRect& updateRect);
    void collectFocusViews(std::vector<CView*>& views) const;

private:
    std::vector<SharedPointer<CView>> children;
    CView* mouseDownView = nullptr;
    CColor backgroundColor = kBlackCColor;
    CDrawStyle backgroundColorDrawStyle = kDrawFilledAndStroked;
    CPoint backgroundOffset;
};

} // namespace VSTGUI
