#pragma once
// The listener of a control: told of value changes, edits and tag changes.

#include "vstgui/lib/cbuttonstate.h"
#include "vstgui/lib/vstguifwd.h"

#include <cstdint>

namespace VSTGUI {

class IControlListener
{
public:
    virtual ~IControlListener() noexcept = default;

    virtual void valueChanged(CControl* control) = 0;
    // A press with a modifier key or the right button; a non-zero answer takes the press.
    virtual int32_t controlModifierClicked(CControl* control, CButtonState button)
    {
        (void)control;
        (void)button;
        return 0;
    }
    virtual void controlBeginEdit(CControl* control) { (void)control; }
    virtual void controlEndEdit(CControl* control) { (void)control; }
    virtual void controlTagWillChange(CControl* control) { (void)control; }
    virtual void controlTagDidChange(CControl* control) { (void)control; }
};

} // namespace VSTGUI
