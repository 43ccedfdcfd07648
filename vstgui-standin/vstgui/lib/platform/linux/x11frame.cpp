#include "vstgui/lib/platform/linux/x11frame.h"

#include "vstgui/lib/cframe.h"
#include "vstgui/lib/platform/cairo/cairoframe.h"
#include "vstgui/lib/platform/linux/x11runloop.h"

#include <xkbcommon/xkbcommon-keysyms.h>

#include <cmath>
#include <cstdint>

namespace VSTGUI::X11 {

namespace {

struct KeyMapping
{
    uint32_t keysym;
    unsigned char virt;
};

// The keys the frame knows by a virtual key.
constexpr KeyMapping kVirtualKeys[] = {
    {XKB_KEY_BackSpace, VKEY_BACK},
    {XKB_KEY_Tab, VKEY_TAB},
    {XKB_KEY_ISO_Left_Tab, VKEY_TAB}, // Shift+Tab
    {XKB_KEY_Clear, VKEY_CLEAR},
    {XKB_KEY_Return, VKEY_RETURN},
    {XKB_KEY_Pause, VKEY_PAUSE},
    {XKB_KEY_Escape, VKEY_ESCAPE},
    {XKB_KEY_space, VKEY_SPACE},
    {XKB_KEY_End, VKEY_END},
    {XKB_KEY_Home, VKEY_HOME},
    {XKB_KEY_Left, VKEY_LEFT},
    {XKB_KEY_Up, VKEY_UP},
    {XKB_KEY_Right, VKEY_RIGHT},
    {XKB_KEY_Down, VKEY_DOWN},
    {XKB_KEY_Page_Up, VKEY_PAGEUP},
    {XKB_KEY_Page_Down, VKEY_PAGEDOWN},
    {XKB_KEY_Select, VKEY_SELECT},
    {XKB_KEY_Print, VKEY_PRINT},
    {XKB_KEY_KP_Enter, VKEY_ENTER},
    {XKB_KEY_Insert, VKEY_INSERT},
    {XKB_KEY_Delete, VKEY_DELETE},
    {XKB_KEY_Help, VKEY_HELP},
    {XKB_KEY_KP_Multiply, VKEY_MULTIPLY},
    {XKB_KEY_KP_Add, VKEY_ADD},
    {XKB_KEY_KP_Separator, VKEY_SEPARATOR},
    {XKB_KEY_KP_Subtract, VKEY_SUBTRACT},
    {XKB_KEY_KP_Decimal, VKEY_DECIMAL},
    {XKB_KEY_KP_Divide, VKEY_DIVIDE},
    {XKB_KEY_KP_Equal, VKEY_EQUALS},
    // The keypad's own keys with Num Lock off.
    {XKB_KEY_KP_Home, VKEY_HOME},
    {XKB_KEY_KP_End, VKEY_END},
    {XKB_KEY_KP_Left, VKEY_LEFT},
    {XKB_KEY_KP_Up, VKEY_UP},
    {XKB_KEY_KP_Right, VKEY_RIGHT},
    {XKB_KEY_KP_Down, VKEY_DOWN},
    {XKB_KEY_KP_Page_Up, VKEY_PAGEUP},
    {XKB_KEY_KP_Page_Down, VKEY_PAGEDOWN},
    {XKB_KEY_KP_Insert, VKEY_INSERT},
    {XKB_KEY_KP_Delete, VKEY_DELETE},
    {XKB_KEY_Num_Lock, VKEY_NUMLOCK},
    {XKB_KEY_Scroll_Lock, VKEY_SCROLL},
    {XKB_KEY_Shift_L, VKEY_SHIFT},
    {XKB_KEY_Shift_R, VKEY_SHIFT},
    {XKB_KEY_Control_L, VKEY_CONTROL},
    {XKB_KEY_Control_R, VKEY_CONTROL},
    {XKB_KEY_Alt_L, VKEY_ALT},
    {XKB_KEY_Alt_R, VKEY_ALT},
};

unsigned char virtualKey(uint32_t keysym)
{
    // Runs of consecutive keysyms: the keypad's digits and the F-keys.
    if (keysym >= XKB_KEY_KP_0 && keysym <= XKB_KEY_KP_9)
        return static_cast<unsigned char>(VKEY_NUMPAD0 + (keysym - XKB_KEY_KP_0));
    if (keysym >= XKB_KEY_F1 && keysym <= XKB_KEY_F12)
        return static_cast<unsigned char>(VKEY_F1 + (keysym - XKB_KEY_F1));
    for (const auto& k : kVirtualKeys)
        if (k.keysym == keysym)
            return k.virt;
    return 0;
}

CPoint pointOf(double x, double y)
{
    return CPoint(x, y);
}

} // namespace

CButtonState buttonState(uint32_t buttons, uint32_t modifiers)
{
    int32_t state = 0;
    if (buttons & kButtonLeft)
        state |= kLButton;
    if (buttons & kButtonMiddle)
        state |= kMButton;
    if (buttons & kButtonRight)
        state |= kRButton;
    if (modifiers & kModShift)
        state |= kShift;
    if (modifiers & kModControl)
        state |= kControl;
    if (modifiers & kModAlt)
        state |= kAlt;
    return CButtonState(state);
}

VstKeyCode keyCodeOf(const KeyEvent& event)
{
    VstKeyCode code;
    code.virt = virtualKey(event.keysym);
    if (code.virt == 0)
        code.character = static_cast<int32_t>(event.character);
    if (event.modifiers & kModShift)
        code.modifier |= MODIFIER_SHIFT;
    if (event.modifiers & kModControl)
        code.modifier |= MODIFIER_CONTROL;
    if (event.modifiers & kModAlt)
        code.modifier |= MODIFIER_ALTERNATE;
    return code;
}

std::unique_ptr<IPlatformFrame> Frame::open(CFrame& frame, void* parent,
                                            Steinberg::FUnknown* plugFrame,
                                            Steinberg::FUnknown* hostContext, std::string& error)
{
    auto loop = RunLoop::create(findRunLoop(plugFrame, hostContext));
    if (!loop)
    {
        error = "the host offers no run loop (Steinberg::Linux::IRunLoop) through its plug frame "
                "or its host context";
        return nullptr;
    }
    const CRect size = frame.getViewSize();
    std::unique_ptr<Frame> platform(new Frame(frame));
    platform->runLoop = loop;
    if (!platform->window.open(static_cast<uint32_t>(reinterpret_cast<uintptr_t>(parent)),
                               static_cast<int>(std::lround(size.getWidth())),
                               static_cast<int>(std::lround(size.getHeight())), loop))
    {
        error = platform->window.error();
        return nullptr;
    }
    return platform;
}

Frame::Frame(CFrame& shown) : frame(shown), window(*this) {}

Frame::~Frame()
{
    window.close();
    timers.clear();
    if (runLoop)
        runLoop->shutdown();
    runLoop.reset();
}

void Frame::invalidRect(const CRect& rect)
{
    window.invalidate(Rect{rect.left, rect.top, rect.right, rect.bottom});
}

void Frame::setSize(const CRect& newSize)
{
    window.setSize(static_cast<int>(std::lround(newSize.getWidth())),
                   static_cast<int>(std::lround(newSize.getHeight())));
}

void Frame::onPaint(cairo_t* context, const Rect& dirty)
{
    paintFrame(frame, context, CRect(dirty.left, dirty.top, dirty.right, dirty.bottom));
}

bool Frame::onMouse(const MouseEvent& event)
{
    CPoint where = pointOf(event.x, event.y);
    CMouseEventResult result = kMouseEventNotHandled;
    switch (event.type)
    {
        case MouseEventType::Down: {
            CButtonState buttons = buttonState(event.button, event.modifiers);
            if (event.doubleClick)
                buttons |= kDoubleClick;
            result = frame.platformOnMouseDown(where, buttons);
            break;
        }
        case MouseEventType::Up:
            result = frame.platformOnMouseUp(where, buttonState(event.button, event.modifiers));
            break;
        case MouseEventType::Move:
            result = frame.platformOnMouseMoved(where, buttonState(event.buttons, event.modifiers));
            break;
        case MouseEventType::Leave:
            result =
                frame.platformOnMouseExited(where, buttonState(event.buttons, event.modifiers));
            break;
        case MouseEventType::Enter: // the first move follows
            break;
    }
    return result == kMouseEventHandled ||
           result == kMouseDownEventHandledButDontNeedMovedOrUpEvents ||
           result == kMouseMoveEventHandledButDontNeedMoreEvents;
}

bool Frame::onWheel(const WheelEvent& event)
{
    const CButtonState buttons = buttonState(event.buttons, event.modifiers);
    const CPoint where = pointOf(event.x, event.y);
    // The host may close the editor inside the first axis's edit, which destroys this platform
    // frame: the second axis goes to the (then closed) frame held here, not through `this`.
    SharedPointer<CFrame> shown(&frame);
    bool handled = false;
    if (event.deltaY != 0.)
    {
        const float distance = static_cast<float>(event.deltaY);
        handled = shown->platformOnMouseWheel(where, kMouseWheelAxisY, distance, buttons);
    }
    if (event.deltaX != 0.)
    {
        // The frame's horizontal wheel is positive to the left.
        const float distance = static_cast<float>(-event.deltaX);
        handled =
            shown->platformOnMouseWheel(where, kMouseWheelAxisX, distance, buttons) || handled;
    }
    return handled;
}

bool Frame::onKey(const KeyEvent& event)
{
    VstKeyCode code = keyCodeOf(event);
    if (code.virt == 0 && code.character == 0)
        return false;
    return event.type == KeyEventType::Down ? frame.platformOnKeyDown(code)
                                            : frame.platformOnKeyUp(code);
}

void Frame::onFocus(bool focused)
{
    frame.platformOnActivate(focused);
}

// Starting and stopping a timer call the host (outside callbacks at once, see RunLoop), which may
// close the editor inside and so destroy this frame: the timer concerned and the run loop are
// held here across the call, the frame's map is not in use during it, and once the run loop is
// shut down (the frame is gone) nothing of the frame is touched.
bool Frame::startTimer(ITimerClient* client, uint32_t intervalMs)
{
    if (!client || !runLoop)
        return false;
    const std::shared_ptr<RunLoop> loop = runLoop;
    stopTimer(client);
    if (loop->isShutDown())
        return false;
    auto timer = std::make_unique<Timer>(loop);
    // The run loop refuses a registration the host answers after closing the editor.
    if (!timer->start(intervalMs, [client] { client->onTimer(); }))
        return false;
    timers[client] = std::move(timer);
    return true;
}

void Frame::stopTimer(ITimerClient* client)
{
    // Safe inside the timer's own callback: the run loop keeps what it is calling.
    const auto it = timers.find(client);
    if (it == timers.end())
        return;
    const std::unique_ptr<Timer> timer = std::move(it->second);
    timers.erase(it);
    // `timer` stops as it goes, after the last use of the frame.
}

} // namespace VSTGUI::X11
