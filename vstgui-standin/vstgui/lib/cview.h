#pragma once
// CView: the base of every view. A view's size is given in its parent's coordinates, and so are
// the points of the mouse events it receives. Views are reference counted: a new view holds one
// reference (its creator's), a container that takes a view takes over that reference.
//
// Dirty marking: with kDirtyCallAlwaysOnMainThread (on, the only mode the editor uses)
// setDirty (true) on an attached view invalidates its area at once and leaves the mark clear.

#include "vstgui/lib/cbuttonstate.h"
#include "vstgui/lib/crect.h"
#include "vstgui/lib/dispatchlist.h"
#include "vstgui/lib/vstguibase.h"
#include "vstgui/lib/vstguifwd.h"
#include "vstgui/lib/vstkeycode.h"

#include <cstdint>
#include <utility>
#include <vector>

namespace VSTGUI {

using CViewAttributeID = uint32_t;

constexpr CViewAttributeID makeViewAttributeID(char a, char b, char c, char d)
{
    return (static_cast<uint32_t>(static_cast<unsigned char>(a)) << 24) |
           (static_cast<uint32_t>(static_cast<unsigned char>(b)) << 16) |
           (static_cast<uint32_t>(static_cast<unsigned char>(c)) << 8) |
           static_cast<uint32_t>(static_cast<unsigned char>(d));
}

// The sub-controller a view carries (an IController*, owned by the view).
constexpr CViewAttributeID kCViewControllerAttribute = makeViewAttributeID('i', 'c', 't', 'r');

class CView : public CBaseObject
{
public:
    // A new view is visible, mouse-enabled, opaque, not focusable and detached.
    explicit CView(const CRect& size);
    // Copies size, mouseable area, flags, alpha, backgrounds (one more reference each) and
    // attributes other than a sub-controller; not the listeners, not the parent.
    CView(const CView& view);

    //--- drawing
    // Draws the background bitmap into the view size, then clears the dirty mark.
    virtual void draw(CDrawContext* context);
    // updateRect is in the parent's coordinates; the default calls draw.
    virtual void drawRect(CDrawContext* context, const CRect& updateRect);
    virtual bool checkUpdate(const CRect& updateRect) const
    {
        return updateRect.rectOverlap(getViewSize());
    }
    virtual bool isDirty() const { return dirty; }
    virtual void setDirty(bool val = true);
    // Asks for a repaint of rect (parent coordinates) while the view is attached and visible.
    virtual void invalidRect(const CRect& rect);
    // setDirty (false), then invalidRect (getViewSize ()).
    virtual void invalid();
    virtual void setVisible(bool state);
    bool isVisible() const { return visible; }

    //--- mouse
    virtual CMouseEventResult onMouseDown(CPoint& where, const CButtonState& buttons);
    virtual CMouseEventResult onMouseUp(CPoint& where, const CButtonState& buttons);
    virtual CMouseEventResult onMouseMoved(CPoint& where, const CButtonState& buttons);
    virtual CMouseEventResult onMouseCancel();
    virtual CMouseEventResult onMouseEntered(CPoint& where, const CButtonState& buttons);
    virtual CMouseEventResult onMouseExited(CPoint& where, const CButtonState& buttons);
    virtual bool onWheel(const CPoint& where, const CMouseWheelAxis& axis, const float& distance,
                         const CButtonState& buttons);
    virtual void setMouseEnabled(bool enable = true);
    bool getMouseEnabled() const { return mouseEnabled; }
    // The area that takes mouse events: the view size until set.
    virtual void setMouseableArea(const CRect& rect);
    CRect getMouseableArea() const { return mouseableAreaSet ? mouseableArea : size; }
    virtual bool hitTest(const CPoint& where, const CButtonState& buttons = -1);

    //--- keys: 1 taken, -1 not taken
    virtual int32_t onKeyDown(VstKeyCode& keyCode);
    virtual int32_t onKeyUp(VstKeyCode& keyCode);

    //--- focus
    virtual void looseFocus();
    virtual void takeFocus();
    virtual bool wantsFocus() const { return focusWanted; }
    virtual void setWantsFocus(bool state);

    //--- size
    const CRect& getViewSize() const { return size; }
    // No effect when rect equals the view size; otherwise stores it (invalidating the old and
    // new areas when asked) and tells the view listeners.
    virtual void setViewSize(const CRect& rect, bool invalid = true);
    CCoord getWidth() const { return size.getWidth(); }
    CCoord getHeight() const { return size.getHeight(); }
    virtual bool sizeToFit() { return false; }
    // The part of the view size that its parents do not cut away (parent coordinates).
    virtual CRect getVisibleViewSize() const;
    // Frame coordinates to the coordinates of this view's size, and back.
    virtual CPoint& frameToLocal(CPoint& point) const;
    virtual CPoint& localToFrame(CPoint& point) const;

    //--- hierarchy
    virtual bool attached(CView* parent);
    virtual bool removed(CView* parent);
    bool isAttached() const { return attachedToParent; }
    // The container holding the view (also while that container is detached), or null.
    CView* getParentView() const { return parentView; }
    CFrame* getFrame() const { return parentFrame; }
    VSTGUIEditorInterface* getEditor() const;
    virtual CViewContainer* asViewContainer() { return nullptr; }
    virtual const CViewContainer* asViewContainer() const { return nullptr; }

    //--- look
    virtual void setBackground(CBitmap* background);
    CBitmap* getBackground() const { return background; }
    virtual void setDisabledBackground(CBitmap* background);
    CBitmap* getDisabledBackground() const { return disabledBackground; }
    // The disabled background while one is set and the view takes no mouse input, otherwise
    // the background; may be null.
    CBitmap* getDrawBackground() const;
    virtual void setTransparency(bool val);
    bool getTransparency() const { return transparent; }
    virtual void setAlphaValue(float alpha);
    float getAlphaValue() const { return alphaValue; }

    //--- attributes: small data blocks stored on the view under four-character ids
    bool getAttributeSize(CViewAttributeID id, uint32_t& outSize) const;
    bool getAttribute(CViewAttributeID id, uint32_t inSize, void* outData, uint32_t& outSize) const;
    bool setAttribute(CViewAttributeID id, uint32_t inSize, const void* inData);
    bool removeAttribute(CViewAttributeID id);
    template <typename T>
    bool setAttribute(CViewAttributeID id, const T& data)
    {
        return setAttribute(id, sizeof(T), &data);
    }
    template <typename T>
    bool getAttribute(CViewAttributeID id, T& data) const
    {
        uint32_t outSize = 0;
        return getAttribute(id, sizeof(T), &data, outSize) && outSize == sizeof(T);
    }

    //--- listeners (may register and unregister during a notification)
    void registerViewListener(IViewListener* listener);
    void unregisterViewListener(IViewListener* listener);

    static bool kDirtyCallAlwaysOnMainThread;

protected:
    ~CView() noexcept override;
    // Tells the listeners viewWillDelete, releases the backgrounds and deletes a carried
    // sub-controller (forget when it is reference counted, else delete).
    void beforeDelete() override;

    friend class CViewContainer; // sets the parent when it takes or gives up a view
    void setParentView(CView* parent) { parentView = parent; }
    // Stores value in field when it differs, then repaints (setDirty); answers whether it did.
    template <typename T>
    bool setDirtyProperty(T& field, const T& value)
    {
        if (field == value)
            return false;
        field = value;
        setDirty(true);
        return true;
    }
    void setParentFrame(CFrame* frame) { parentFrame = frame; }
    void setAttached(bool state) { attachedToParent = state; }
    template <typename F>
    void forEachViewListener(F&& f)
    {
        viewListeners.forEach(std::forward<F>(f));
    }

private:
    CRect size;
    CRect mouseableArea;
    bool mouseableAreaSet = false;
    bool mouseEnabled = true;
    bool transparent = false;
    bool visible = true;
    bool focusWanted = false;
    bool attachedToParent = false;
    bool dirty = false;
    float alphaValue = 1.f;
    CView* parentView = nullptr;
    CFrame* parentFrame = nullptr;
    CBitmap* background = nullptr;
    CBitmap* disabledBackground = nullptr;
    std::vector<std::pair<CViewAttributeID, std::vector<uint8_t>>> attributes;
    DispatchList<IViewListener> viewListeners;
};

} // namespace VSTGUI
