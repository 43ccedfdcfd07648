#pragma once
// What a frame needs of the window system it is shown in. A window layer implements it and
// hands it to CFrame::open; it delivers its events to the frame through the frame's
// platformOn... entry points and paints through platformDrawRect.

#include "vstgui/lib/crect.h"

namespace VSTGUI {

class ITimerService;

class IPlatformFrame
{
public:
    virtual ~IPlatformFrame() noexcept = default;

    // The rectangle (frame coordinates) needs painting: the window layer calls
    // CFrame::platformDrawRect for it soon, on the UI thread.
    virtual void invalidRect(const CRect& rect) = 0;
    // The service timers run on while the frame is open; may be null.
    virtual ITimerService* getTimerService() = 0;
    // The frame asks for the keyboard focus (a press gave a view the focus).
    virtual void takeFocus() {}
    // The frame's size changed (CFrame::setSize).
    virtual void setSize(const CRect& newSize) { (void)newSize; }
};

} // namespace VSTGUI
