#pragma once
// A CFrame shown in the X11 window layer: an XEmbed child of the host's window on its own xcb
// connection (see x11window.h), painted through its cairo back buffer, its input delivered to
// the frame's entry points, and its timers (the frame's timer service, which CVSTGUITimer runs
// on) on the host's run loop.
//
// Input: the pressed or released button with the modifier keys for a press or a release, the
// held buttons for a move; a double click as kDoubleClick; Shift, Control and Alt as kShift,
// kControl and kAlt. Wheel steps on their axis, one notch a distance of 1: the vertical wheel
// positive away from the user, the horizontal one positive to the left. Keys as VstKeyCode: the keys VSTGUI knows by a
// virtual key (arrows, Return, Escape, F-keys, the keypad...) as that key, any other by its
// character; Shift, Control and Alt as MODIFIER_SHIFT, MODIFIER_CONTROL and
// MODIFIER_ALTERNATE. The window's keyboard focus is the frame's activation.
//
// Destroying the Frame closes the window, stops its timers and unregisters every handler from
// the host's run loop (those of a callback that is running at that moment as soon as it
// returns). Everything runs on the host's UI thread.

#include "vstgui/lib/cbuttonstate.h"
#include "vstgui/lib/platform/iplatformframe.h"
#include "vstgui/lib/platform/itimerservice.h"
#include "vstgui/lib/platform/linux/x11events.h"
#include "vstgui/lib/platform/linux/x11window.h"
#include "vstgui/lib/vstkeycode.h"

#include <map>
#include <memory>
#include <string>

namespace Steinberg {
class FUnknown;
}

namespace VSTGUI {

class CFrame;

namespace X11 {

class RunLoop;
class Timer;

class Frame final : public IPlatformFrame, private WindowDelegate, private ITimerService
{
public:
    // Opens a window of the frame's size in the X window `parent` (the XID as a pointer, as
    // IPlugView::attached gives it), on the run loop of `plugFrame`, else of `hostContext`.
    // Null, with `error` telling why, when there is no run loop or the window cannot be made.
    // The frame is not opened here: open it with the result as its platform frame.
    static std::unique_ptr<IPlatformFrame> open(CFrame& frame, void* parent,
                                                Steinberg::FUnknown* plugFrame,
                                                Steinberg::FUnknown* hostContext,
                                                std::string& error);
    ~Frame() override;

    // The X window id (0 once closed).
    uint32_t windowId() const { return window.id(); }

    //--- IPlatformFrame
    void invalidRect(const CRect& rect) override;
    ITimerService* getTimerService() override { return this; }
    void setSize(const CRect& newSize) override;

private:
    explicit Frame(CFrame& shown);

    //--- WindowDelegate
    void onPaint(cairo_t* context, const Rect& dirty) override;
    bool onMouse(const MouseEvent& event) override;
    bool onWheel(const WheelEvent& event) override;
    bool onKey(const KeyEvent& event) override;
    void onFocus(bool focused) override;

    //--- ITimerService
    bool startTimer(ITimerClient* client, uint32_t intervalMs) override;
    void stopTimer(ITimerClient* client) override;

    CFrame& frame;
    Window window;
    std::shared_ptr<RunLoop> runLoop;
    std::map<ITimerClient*, std::unique_ptr<Timer>> timers;
};

// The frame's button state for the window layer's buttons (ButtonBits) and modifiers
// (ModifierBits).
CButtonState buttonState(uint32_t buttons, uint32_t modifiers);
// The frame's key code for a key event.
VstKeyCode keyCodeOf(const KeyEvent& event);

} // namespace X11
} // namespace VSTGUI
