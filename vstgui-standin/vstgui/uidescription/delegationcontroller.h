/*
 * Forwards every IController call to the wrapped controller and returns its answer unchanged, so a
 * subclass can override single calls and leave the rest to the controller it wraps.
 */
#pragma once
// DelegationController: a controller that hands every question to another one.

#include "vstgui/uidescription/icontroller.h"

namespace VSTGUI {

class DelegationController : public IController
{
public:
    // The controller must not be null: every method uses it without a check. Nothing in this class
    // deletes it.
    explicit DelegationController(IController* controller) : controller(controller) {}

    void valueChanged(CControl* control) override { controller->valueChanged(control); }
    int32_t controlModifierClicked(CControl* control, CButtonState button) override
    {
        return controller->controlModifierClicked(control, button);
    }
    void controlBeginEdit(CControl* control) override { controller->controlBeginEdit(control); }
    void controlEndEdit(CControl* control) override { controller->controlEndEdit(control); }
    void controlTagWillChange(CControl* control) override
    {
        controller->controlTagWillChange(control);
    }
    void controlTagDidChange(CControl* control) override
    {
        controller->controlTagDidChange(control);
    }
    int32_t getTagForName(UTF8StringPtr name, int32_t registeredTag) const override
    {
        return controller->getTagForName(name, registeredTag);
    }
    IControlListener* getControlListener(UTF8StringPtr name) override
    {
        return controller->getControlListener(name);
    }
    CView* createView(const UIAttributes& attributes, const IUIDescription* description) override
    {
        return controller->createView(attributes, description);
    }
    CView* verifyView(CView* view, const UIAttributes& attributes,
                      const IUIDescription* description) override
    {
        return controller->verifyView(view, attributes, description);
    }
    // A sub-controller made here comes from the wrapped controller; under IController's rule the
    // view that named it owns it, not this object.
    IController* createSubController(UTF8StringPtr name, const IUIDescription* description) override
    {
        return controller->createSubController(name, description);
    }

protected:
    // Protected so a subclass can call the wrapped controller itself, such as after its own work
    // in an override.
    IController* controller;
};

} // namespace VSTGUI
