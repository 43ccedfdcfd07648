#pragma once
// The controller a UI description builds views for: it names control listeners and tags, may
// make custom views and sub-controllers, and verifies every view built.

#include "vstgui/lib/controls/icontrollistener.h"
#include "vstgui/lib/vstguifwd.h"

namespace VSTGUI {

class IController : public IControlListener
{
public:
    // The tag for a control-tag name; registeredTag is the UI description's own (-1 for none).
    virtual int32_t getTagForName(UTF8StringPtr name, int32_t registeredTag) const
    {
        (void)name;
        return registeredTag;
    }
    // The listener of a control whose control-tag has this name.
    virtual IControlListener* getControlListener(UTF8StringPtr controlTagName)
    {
        (void)controlTagName;
        return this;
    }
    // A view of the controller's own making for attributes naming a custom view; null for none.
    virtual CView* createView(const UIAttributes& attributes, const IUIDescription* description)
    {
        (void)attributes;
        (void)description;
        return nullptr;
    }
    // Called for every view built (after its children); returns the view to use.
    virtual CView* verifyView(CView* view, const UIAttributes& attributes,
                              const IUIDescription* description)
    {
        (void)attributes;
        (void)description;
        return view;
    }
    // A controller for the views inside a view that names it; null for none. The view that
    // named it owns it from then on.
    virtual IController* createSubController(UTF8StringPtr name, const IUIDescription* description)
    {
        (void)name;
        (void)description;
        return nullptr;
    }
};

// The controller a view carries (a sub-controller stored by the UI description), or with deep
// the nearest one of the view's parents; null for none.
IController* getViewController(const CView* view, bool deep = false);

} // namespace VSTGUI
