#pragma once
// Listeners of a view's life: size changes, attachment, focus, deletion.

#include "vstgui/lib/vstguifwd.h"

namespace VSTGUI {

class IViewListener
{
public:
    virtual ~IViewListener() noexcept = default;

    virtual void viewSizeChanged(CView* view, const CRect& oldSize) = 0;
    virtual void viewAttached(CView* view) = 0;
    virtual void viewRemoved(CView* view) = 0;
    virtual void viewLostFocus(CView* view) = 0;
    virtual void viewTookFocus(CView* view) = 0;
    // The view is about to be deleted; the listener may unregister itself here.
    virtual void viewWillDelete(CView* view) = 0;
};

// Every operation does nothing; derive and override what is wanted.
class ViewListenerAdapter : public IViewListener
{
public:
    void viewSizeChanged(CView*, const CRect&) override {}
    void viewAttached(CView*) override {}
    void viewRemoved(CView*) override {}
    void viewLostFocus(CView*) override {}
    void viewTookFocus(CView*) override {}
    void viewWillDelete(CView*) override {}
};

} // namespace VSTGUI
