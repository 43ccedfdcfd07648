#pragma once
// IViewFactory: builds views from attributes (the UI description's view factory).

#include "vstgui/lib/vstguifwd.h"

namespace VSTGUI {

class IViewFactory
{
public:
    virtual ~IViewFactory() noexcept = default;

    // A view of the attributes' "class" (none: "CViewContainer") with the attributes applied;
    // null when no creator of that class exists or it makes no view.
    virtual CView* createView(const UIAttributes& attributes,
                              const IUIDescription* description) const = 0;
    // Applies the attributes through the chain of creators of the view's class.
    virtual bool applyAttributeValues(CView* view, const UIAttributes& attributes,
                                      const IUIDescription* description) const = 0;
    // The same for a view made by a controller, through the chain that starts at baseViewName.
    virtual bool applyCustomViewAttributeValues(CView* customView, IdStringPtr baseViewName,
                                                const UIAttributes& attributes,
                                                const IUIDescription* description) const = 0;
};

} // namespace VSTGUI
